#pragma once

#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QString>

namespace TestSupport {

// A script that writes its arguments into marker and exits with code. The marker
// appears whole or not at all: the script writes a hidden file beside it and renames
// that, so a test that sees the marker reads all of it.
inline QString recordingScript(const QString& folder, const QString& name, const QString& marker, int code = 0)
{
    const QByteArray target = Paths::encode(marker);
    const QByteArray partial =
        Paths::encode(Paths::appending(Paths::parent(marker), u'.' + Paths::fileName(marker) + QStringLiteral(".teil")));
    const QString script = writeFile(Paths::appending(folder, name),
                                     "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + partial + "\" && mv -f \"" + partial
                                         + "\" \"" + target + "\"\nexit " + QByteArray::number(code) + "\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

// A stand-in for the desktop's xdg-open, first on the PATH while it lives: it records
// what it was asked to open in `marker` and ends with the exit code given (3: no
// program is set up for the type).
struct FakeXdgOpen {
    QString marker;
    QByteArray path = qgetenv("PATH");

    explicit FakeXdgOpen(int code)
    {
        const QString tools = makeFolder(QStringLiteral("werkzeuge"));
        marker = tools + QStringLiteral("/gefragt");
        recordingScript(tools, QStringLiteral("xdg-open"), marker, code);
        qputenv("PATH", Paths::encode(tools) + ':' + path);
    }
    ~FakeXdgOpen() { qputenv("PATH", path); }
    FakeXdgOpen(const FakeXdgOpen&) = delete;
    FakeXdgOpen& operator=(const FakeXdgOpen&) = delete;
};

} // namespace TestSupport
