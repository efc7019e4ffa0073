#include "platform/DesktopApps.h"

#include "platform/DesktopEntryEditor.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>

namespace DesktopApps {

namespace {

// The general escapes of a value: \s, \n, \t, \r and \\.
QString unescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case u's': out.append(u' '); break;
        case u'n': out.append(u'\n'); break;
        case u't': out.append(u'\t'); break;
        case u'r': out.append(u'\r'); break;
        case u'\\': out.append(u'\\'); break;
        default:
            out.append(c);
            out.append(next);
        }
    }
    return out;
}

// The keys of the [Desktop Entry] group, values unescaped; localised keys are left out.
QHash<QString, QString> readEntry(const QString& path)
{
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    const DesktopEntryEditor entry(file.readAll());
    for (const auto& [rawKey, value] : entry.entries("Desktop Entry")) {
        const QString key = QString::fromUtf8(rawKey);
        if (!key.contains(u'[') && !keys.contains(key))
            keys.insert(key, unescapeValue(QString::fromUtf8(value)));
    }
    return keys;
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
    const QStringList arguments = execArguments(readEntry(entryPath).value(QStringLiteral("Exec")));
    if (arguments.isEmpty())
        return false;
    return QProcess::startDetached(arguments.first(), arguments.mid(1));
}

} // namespace DesktopApps
