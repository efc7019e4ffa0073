#include "platform/Paths.h"

#include <QFile>
#include <QStringList>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace Paths {

QString standardized(const QString& path)
{
    if (path.isEmpty())
        return path;
    const bool absolute = path.startsWith(u'/');
    QStringList parts;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            if (!parts.isEmpty() && parts.last() != u"..")
                parts.removeLast();
            else if (!absolute)
                parts.append(part);
            continue;
        }
        parts.append(part);
    }
    const QString joined = parts.join(u'/');
    if (absolute)
        return u'/' + joined;
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

QString fileName(const QString& path)
{
    QStringView view(path);
    while (view.size() > 1 && view.endsWith(u'/'))
        view.chop(1);
    if (view == u"/")
        return {};
    const qsizetype slash = view.lastIndexOf(u'/');
    return view.mid(slash + 1).toString();
}

QString parent(const QString& path)
{
    QStringView view(path);
    while (view.size() > 1 && view.endsWith(u'/'))
        view.chop(1);
    const qsizetype slash = view.lastIndexOf(u'/');
    if (slash <= 0)
        return QStringLiteral("/");
    return view.left(slash).toString();
}

QString appending(const QString& folder, const QString& name)
{
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

bool isInside(const QString& path, const QString& folder, bool orSame)
{
    if (path == folder)
        return orSame;
    if (folder == u"/")
        return path.startsWith(u'/');
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == u'/';
}

QString extension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

QString baseName(const QString& name)
{
    const QString ext = extension(name);
    return ext.isEmpty() ? name : name.left(name.size() - ext.size() - 1);
}

QString numbered(const QString& name, int n)
{
    const QString ext = extension(name);
    const QString numberedBase = baseName(name) + QStringLiteral(" (") + QString::number(n) + u')';
    return ext.isEmpty() ? numberedBase : numberedBase + u'.' + ext;
}

QString fitName(const QString& name, int maxBytes)
{
    const auto bytes = [](const QString& text) { return QFile::encodeName(text).size(); };
    if (bytes(name) <= maxBytes)
        return name;
    QString suffix = extension(name).isEmpty() ? QString() : u'.' + extension(name);
    QString base = baseName(name);
    if (bytes(suffix) > maxBytes / 2) {
        suffix.clear();
        base = name;
    }
    while (!base.isEmpty() && bytes(base + suffix) > maxBytes)
        base.chop(base.size() >= 2 && base.back().isLowSurrogate() ? 2 : 1);
    return base + suffix;
}

namespace {

// The home folder of a user account by its name; empty when there is no such account.
QString accountHome(const QString& name)
{
    const QByteArray user = name.toLocal8Bit();
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwnam_r(user.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return QFile::decodeName(found->pw_dir);
}

} // namespace

QString expandUser(const QString& text, const QString& base, const QString& home)
{
    QString path = text.trimmed();
    if (path == u"~") {
        path = home;
    } else if (path.startsWith(QStringLiteral("~/"))) {
        path = home + path.mid(1);
    } else if (path.startsWith(u'~')) {
        // "~name" or "~name/rest": that account's home; an unknown name stays as typed.
        const qsizetype slash = path.indexOf(u'/');
        const QString name = path.mid(1, slash < 0 ? -1 : slash - 1);
        const QString account = accountHome(name);
        if (!account.isEmpty())
            path = account + (slash < 0 ? QString() : path.mid(slash));
    }
    if (!path.startsWith(u'/'))
        path = appending(base, path);
    return standardized(path);
}

QString abbreviatingHome(const QString& path, const QString& home)
{
    // Only a leading home folder, ending at a component boundary, is written as "~".
    const QString homePath = standardized(home);
    if (homePath.isEmpty() || homePath == u"/")
        return path;
    if (path == homePath)
        return QStringLiteral("~");
    if (path.startsWith(homePath) && path.size() > homePath.size() && path.at(homePath.size()) == u'/')
        return u'~' + path.mid(homePath.size());
    return path;
}

QString shortenedHome(const QString& text, const QString& home)
{
    const QString homePath = standardized(home);
    if (homePath.isEmpty() || homePath == u"/")
        return text;
    QString shortened;
    qsizetype copied = 0;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(homePath); at >= 0; at = text.indexOf(homePath, from)) {
        const qsizetype end = at + homePath.size();
        if (end < text.size() && text.at(end) != u'/') {
            from = at + 1; // "/home/al" inside "/home/alice": not a folder of its own
            continue;
        }
        shortened += QStringView(text).mid(copied, at - copied);
        shortened += u'~';
        copied = from = end;
    }
    shortened += QStringView(text).mid(copied);
    return shortened;
}

} // namespace Paths
