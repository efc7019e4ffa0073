#include "platform/FileTypes.h"

#include <QHash>
#include <QMimeDatabase>
#include <QReadWriteLock>

namespace FileTypes {

namespace {

struct TypeInfo {
    QString mime;
    QString kind;
};

// Names with the same last two suffixes share a type ("a.tar.gz", "b.tar.gz"), so the
// cache holds one entry per such ending; names without a dot are looked up whole.
QString cacheKey(const QString& fileName)
{
    const qsizetype last = fileName.lastIndexOf(u'.');
    if (last <= 0)
        return u'/' + fileName;
    const qsizetype previous = fileName.lastIndexOf(u'.', last - 1);
    return fileName.mid(previous > 0 ? previous : last);
}

TypeInfo lookup(const QString& fileName)
{
    static QReadWriteLock lock;
    static QHash<QString, TypeInfo> cache;
    const QString key = cacheKey(fileName);
    {
        QReadLocker reader(&lock);
        const auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return *it;
    }
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    TypeInfo info;
    info.mime = type.name();
    info.kind = type.isDefault() || type.comment().isEmpty() ? QStringLiteral("Datei") : type.comment();
    QWriteLocker writer(&lock);
    cache.insert(key, info);
    return info;
}

} // namespace

QString kind(const QString& fileName)
{
    return lookup(fileName).kind;
}

QString mimeName(const QString& fileName)
{
    return lookup(fileName).mime;
}

} // namespace FileTypes
