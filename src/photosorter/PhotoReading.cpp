#include "photosorter/PhotoReading.h"

#include "agent/AgentFiles.h"
#include "platform/FileTypes.h"
#include "platform/Paths.h"
#include "platform/PhotoMetadata.h"

#include <QDir>
#include <QRegularExpression>

namespace PhotoReading {

namespace {

bool isPictureOrVideo(const QString& path)
{
    if (!AgentFiles::isMedia(path))
        return false;
    using FileTypes::Conformance;
    return !FileTypes::conformances(Paths::extension(Paths::fileName(path)).toLower())
                .testFlag(Conformance::Audio);
}

// Walks one folder into files; false once the list is full.
bool walk(const QString& folder, const QStringList& excluded, QStringList& files)
{
    const QDir dir(folder);
    // Hidden entries are left out by the filter; no sorting keeps the listing order.
    const QFileInfoList entries
        = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.filePath();
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            if (AgentFiles::shouldSkipDir(path) || excluded.contains(QDir::cleanPath(path)))
                continue;
            if (!walk(path, excluded, files))
                return false;
            continue;
        }
        if (!entry.isFile() || !isPictureOrVideo(path))
            continue;
        files.append(path);
        if (files.size() >= maxFiles)
            return false;
    }
    return true;
}

} // namespace

QStringList mediaFiles(const QString& folder, const QStringList& excluded)
{
    QStringList cleaned;
    for (const QString& path : excluded)
        cleaned.append(QDir::cleanPath(path));
    QStringList files;
    walk(folder, cleaned, files);
    return files;
}

MediaItem readItem(const QString& path)
{
    const bool isVideo = FileTypes::conformances(Paths::extension(Paths::fileName(path)).toLower())
                             .testFlag(FileTypes::Conformance::Movie);
    std::optional<QDateTime> date;
    std::optional<GeoPosition> location;
    if (!isVideo) {
        if (const std::optional<PhotoMetadata::Exif> exif = PhotoMetadata::readExif(path)) {
            if (exif->dateTimeOriginal) {
                // The camera's clock: taken as local time.
                const QDateTime taken = QDateTime::fromString(*exif->dateTimeOriginal, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
                if (taken.isValid())
                    date = taken;
            }
            if (exif->latitude && exif->longitude) {
                // Only the exact upper-case references turn the sign.
                const double latitude = exif->latitudeRef == QStringLiteral("S") ? -*exif->latitude : *exif->latitude;
                const double longitude = exif->longitudeRef == QStringLiteral("W") ? -*exif->longitude : *exif->longitude;
                location = GeoPosition{latitude, longitude};
            }
        }
    } else if (const std::optional<PhotoMetadata::Video> video = PhotoMetadata::readVideo(path)) {
        date = video->creationTime;
        if (video->location)
            location = parseISO6709(*video->location);
    }
    if (!date)
        date = PhotoMetadata::birthTime(path);
    return MediaItem::file(path, date, location, isVideo);
}

std::optional<GeoPosition> parseISO6709(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("([+-][0-9.]+)([+-][0-9.]+)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool latitudeRead = false;
    bool longitudeRead = false;
    // The C locale reads "." as the decimal point whatever the user's locale.
    const double latitude = match.captured(1).toDouble(&latitudeRead);
    const double longitude = match.captured(2).toDouble(&longitudeRead);
    if (!latitudeRead || !longitudeRead)
        return std::nullopt;
    return GeoPosition{latitude, longitude};
}

const QStringList& foodLabels()
{
    static const QStringList labels{
        QStringLiteral("food"),  QStringLiteral("baked_goods"), QStringLiteral("dessert"), QStringLiteral("dish"),
        QStringLiteral("meal"),  QStringLiteral("cake"),        QStringLiteral("bread"),   QStringLiteral("salad"),
        QStringLiteral("pasta"), QStringLiteral("soup"),
    };
    return labels;
}

const QSet<QString>& productLabels()
{
    static const QSet<QString> labels{
        QStringLiteral("bottle"),     QStringLiteral("carton"),           QStringLiteral("cardboard_box"),
        QStringLiteral("cereal"),     QStringLiteral("jar"),              QStringLiteral("container"),
        QStringLiteral("basket_container"), QStringLiteral("yogurt"),     QStringLiteral("cheese"),
        QStringLiteral("chocolate"),  QStringLiteral("candy"),            QStringLiteral("candy_other"),
        QStringLiteral("wine_bottle"), QStringLiteral("drink"),           QStringLiteral("food"),
    };
    return labels;
}

Classification classify(const QList<Label>& labels, qsizetype characters)
{
    const auto conf = [&labels](const QString& identifier) {
        for (const Label& label : labels) {
            if (label.identifier == identifier)
                return label.confidence;
        }
        return 0.0f;
    };
    const auto anyAbove = [&labels](const auto& identifiers, float threshold) {
        for (const Label& label : labels) {
            if (label.confidence > threshold && identifiers.contains(label.identifier))
                return true;
        }
        return false;
    };
    const float screenshot = conf(QStringLiteral("screenshot"));
    const float document = conf(QStringLiteral("document"));
    const bool food = anyAbove(foodLabels(), 0.3f);

    Classification result;
    result.needsText = screenshot > 0.5f || document > 0.4f || characters > 40 || (food && characters > 10);
    if (screenshot > 0.5f)
        result.kind = MediaItem::Kind::screenshot;
    else if (conf(QStringLiteral("receipt")) > 0.4f || (document > 0.5f && characters > 150))
        result.kind = MediaItem::Kind::document;
    else if (anyAbove(productLabels(), 0.3f))
        result.kind = characters >= 15 ? MediaItem::Kind::product : MediaItem::Kind::normal;
    return result;
}

} // namespace PhotoReading
