#include "platform/DesktopApps.h"

#include "platform/DesktopEntry.h"
#include "platform/Spawn.h"

#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

namespace DesktopApps {

namespace {

// The keys of the [Desktop Entry] group; the unlocalised ones are what is asked for.
QHash<QString, QString> readEntry(const QString& path)
{
    return DesktopEntry::keys(path);
}

bool programExists(const QString& program)
{
    if (program.contains(u'/'))
        return QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

bool isFieldCode(QChar c)
{
    return QStringLiteral("fFuUdDnNickvm").contains(c);
}

} // namespace

QString find(const QString& desktopId)
{
    if (desktopId.isEmpty() || desktopId.contains(u'/') || !desktopId.endsWith(u".desktop"))
        return {};
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId);
    if (path.isEmpty())
        return {};
    const QHash<QString, QString> keys = readEntry(path);
    if (keys.value(QStringLiteral("Type")) != u"Application" || keys.value(QStringLiteral("Hidden")) == u"true")
        return {};
    const QString tryExec = keys.value(QStringLiteral("TryExec"));
    if (!tryExec.isEmpty() && !programExists(tryExec))
        return {};
    if (execArguments(keys.value(QStringLiteral("Exec"))).isEmpty())
        return {};
    return path;
}

QStringList execArguments(const QString& exec)
{
    QStringList arguments;
    QString current;
    // Whether the argument in hand holds more than field codes (an empty quoted
    // argument counts); one made only of field codes is dropped.
    bool literal = false;
    bool quoted = false;
    const auto finish = [&] {
        if (literal)
            arguments.append(current);
        current.clear();
        literal = false;
    };
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == u'"')
                quoted = false;
            else if (c == u'\\' && i + 1 < exec.size() && QStringLiteral("\"`$\\").contains(exec.at(i + 1)))
                current.append(exec.at(++i));
            else
                current.append(c);
            continue;
        }
        if (c == u' ' || c == u'\t') {
            finish();
        } else if (c == u'"') {
            quoted = true;
            literal = true;
        } else if (c == u'%' && i + 1 < exec.size() && (exec.at(i + 1) == u'%' || isFieldCode(exec.at(i + 1)))) {
            if (exec.at(++i) == u'%') {
                current.append(u'%');
                literal = true;
            }
        } else {
            current.append(c);
            literal = true;
        }
    }
    if (quoted)
        return {};
    finish();
    return arguments;
}

bool launch(const QString& entryPath)
{
    return start(entryPath).ok();
}

Expected<void> start(const QString& entryPath)
{
    const QStringList arguments = execArguments(readEntry(entryPath).value(QStringLiteral("Exec")));
    if (arguments.isEmpty())
        return Error::message(QStringLiteral("Der Programmeintrag nennt kein Programm, das sich starten lässt."));
    const QString& program = arguments.first();
    if (!programExists(program))
        return Error::message(QStringLiteral("Das Programm „") + program + QStringLiteral("“ ist nicht installiert."));
    if (!Spawn::detached(program, arguments.mid(1)))
        return Error::message(QStringLiteral("Das Programm „") + program + QStringLiteral("“ ließ sich nicht starten."));
    return {};
}

} // namespace DesktopApps
