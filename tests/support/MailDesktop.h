#pragma once

#include "platform/Paths.h"
#include "support/FakeXdgOpen.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStandardPaths>
#include <QString>

#include <optional>
#include <utility>

namespace TestSupport {

// The test home as a desktop session sees it when it looks for the program that takes
// "mailto:" links, as xdg-email and "Öffnen mit" look for programs: only the home's own
// applications and configuration folders (the system's are out of sight, the MIME
// database kept), a display, no desktop named, no MAILER, and no web browser to fall
// back on. setUpProgram() installs a mail program there; without one, none is set up.
// Everything is put back when it goes.
class MailDesktop {
public:
    // How the program is made the one for "mailto:" links.
    enum class Way {
        named,  // its desktop entry names x-scheme-handler/mailto
        chosen, // the user's mimeapps.list makes it the default; the entry names no type
        mailer, // the MAILER variable names it, with no desktop entry
    };

    MailDesktop()
    {
        const QString root = makeFolder(QStringLiteral("sitzung"));
        QDir().mkpath(root + QStringLiteral("/daten"));
        QDir().mkpath(root + QStringLiteral("/konfiguration"));
        QFile::link(QStringLiteral("/usr/share/mime"), root + QStringLiteral("/daten/mime"));
        set("XDG_DATA_DIRS", Paths::encode(root + QStringLiteral("/daten")));
        set("XDG_CONFIG_DIRS", Paths::encode(root + QStringLiteral("/konfiguration")));
        // xdg-open asks the desktop's defaults for a link's program only with a display.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            set("DISPLAY", ":99");
        set("BROWSER", "false");
        for (const char* name : {"MAILER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG"})
            set(name, std::nullopt);
        m_tools = makeFolder(QStringLiteral("post"));
    }
    ~MailDesktop()
    {
        removeProgram();
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
    MailDesktop(const MailDesktop&) = delete;
    MailDesktop& operator=(const MailDesktop&) = delete;

    // Installs the mail program; returns the file in which it writes the link it is
    // started with.
    QString setUpProgram(Way way)
    {
        const QString marker = m_tools + QStringLiteral("/geschrieben");
        const QString program = recordingScript(m_tools, QStringLiteral("post"), marker);
        if (way == Way::mailer) {
            qputenv("MAILER", Paths::encode(program));
            return marker;
        }
        const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        QByteArray entry = "[Desktop Entry]\nType=Application\nName=Post\nExec=" + Paths::encode(program) + " %u\n";
        if (way == Way::named)
            entry += "MimeType=x-scheme-handler/mailto;\n";
        m_entry = writeFile(applications + QStringLiteral("/testpost.desktop"), entry);
        if (way == Way::chosen) {
            // Whatever the user's list held stays, and comes back afterwards.
            m_list = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                + QStringLiteral("/mimeapps.list");
            m_listBefore = QFile::exists(m_list) ? std::optional(readFile(m_list)) : std::nullopt;
            writeFile(m_list, "[Default Applications]\nx-scheme-handler/mailto=testpost.desktop\n"
                                  + m_listBefore.value_or(QByteArray()));
        }
        return marker;
    }

    // Takes the mail program away again.
    void removeProgram()
    {
        qunsetenv("MAILER");
        if (!m_entry.isEmpty())
            QFile::remove(std::exchange(m_entry, QString()));
        if (m_list.isEmpty())
            return;
        if (m_listBefore)
            writeFile(m_list, *m_listBefore);
        else
            QFile::remove(m_list);
        m_list.clear();
    }

private:
    void set(const char* name, const std::optional<QByteArray>& value)
    {
        m_saved.append({QByteArray(name), qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
    QString m_tools;
    QString m_entry;
    QString m_list;
    std::optional<QByteArray> m_listBefore;
};

} // namespace TestSupport
