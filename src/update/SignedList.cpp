/*
 * Judges the links of a folder by their text alone, without touching the disk, and builds the
 * paths of the list and its signature. linkStaysInside looks at one link by itself;
 * linkThroughLink needs the complete set, since a single target does not show which of its parts
 * are links too.
 */
#include "update/SignedList.h"

#include <QSet>
#include <QStringList>

namespace SignedList {

bool linkStaysInside(const QString& at, const QByteArray& target)
{
    if (target.isEmpty() || target.startsWith('/'))
        return false;
    // The target is read from the folder holding the link. For "a/b" the place starts as "a":
    // "../c" ends at "c" and passes, while "../../c" climbs once more from the empty place and
    // fails.
    QStringList place = at.split(QLatin1Char('/'));
    place.removeLast();
    for (const QByteArray& part : target.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (place.isEmpty())
                return false;
            place.removeLast();
        } else {
            place.append(QString::fromUtf8(part));
        }
    }
    return true;
}

std::optional<QString> linkThroughLink(const QList<std::pair<QString, QByteArray>>& links)
{
    // All places are gathered first, so the order of the links does not matter.
    QSet<QString> places;
    for (const auto& [at, target] : links)
        places.insert(at);
    for (const auto& [at, target] : links) {
        QStringList place = at.split(QLatin1Char('/'));
        place.removeLast();
        const QList<QByteArray> parts = target.split('/');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QByteArray& part = parts.at(i);
            if (part.isEmpty() || part == ".")
                continue;
            if (part == "..") {
                if (!place.isEmpty())
                    place.removeLast();
                continue;
            }
            place.append(QString::fromUtf8(part));
            // A link on the way is followed by what comes after it, wherever it leads.
            if (i + 1 < parts.size() && places.contains(place.join(QLatin1Char('/'))))
                return at;
        }
    }
    return std::nullopt;
}

QString folderName()
{
    return QStringLiteral(".signatur");
}

QString listPath(const QString& programFolder)
{
    return programFolder + QLatin1Char('/') + folderName() + QStringLiteral("/dateien.json");
}

QString signaturePath(const QString& programFolder)
{
    return programFolder + QLatin1Char('/') + folderName() + QStringLiteral("/dateien.sig");
}

} // namespace SignedList
