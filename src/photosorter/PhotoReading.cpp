/*
 * Walks a folder for picture and video files, turns one file into a MediaItem with its date and
 * place, and judges a picture by its labels and text. mediaFiles collects the paths through the
 * recursive walk, and readItem takes one path at a time. classifyPicture has the classifier
 * observe the thumbnail and passes labels and character count on to classify, which holds the
 * thresholds. Nothing is kept between calls but two constant label tables, so the functions need
 * no fixed order.
 */
#include "photosorter/PhotoReading.h"

#include "agent/AgentFiles.h"
#include "core/KnownFolders.h"
#include "platform/FileTypes.h"
#include "platform/FileTree.h"
#include "platform/ImageMetadata.h"
#include "platform/Paths.h"
#include "platform/VideoMetadata.h"

#include <QDir>

namespace PhotoReading {

namespace {

bool isPictureOrVideo(const QString& path)
{
    if (!AgentFiles::isMedia(path))
        return false;
    using FileTypes::Conformance;
    // Takes audio back out of what isMedia let through. The extension is lowercased first, so MP3
    // and mp3 are treated alike here.
    return !FileTypes::conformances(Paths::extension(Paths::fileName(path)).toLower())
                .testFlag(Conformance::Audio);
}

// Walks one folder into files; false once the list is full.
bool walk(const QString& folder, QStringList& files)
{
    const QDir dir(folder);
    // Hidden entries are left out by the filter; no sorting keeps the listing order.
    const QFileInfoList entries
        = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.filePath();
        // Links go first because isDir() and isFile() follow them: a link to a parent folder would
        // otherwise send the walk round in circles.
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            if (AgentFiles::shouldSkipDir(path) || KnownFolders::isPhotoLibrary(path))
                continue;
            // The false of a full list is handed straight up through the levels, so no further
            // entry is looked at.
            if (!walk(path, files))
                return false;
            continue;
        }
        // QDir::System lets sockets, devices and the like into the listing; isFile() drops them.
        if (!entry.isFile() || !isPictureOrVideo(path))
            continue;
        files.append(path);
        // Tested after the append, so the 5,000th file is still in the list and the walk ends
        // before a 5,001st.
        if (files.size() >= maxFiles)
            return false;
    }
    return true;
}

} // namespace

QStringList mediaFiles(const QString& folder)
{
    QStringList files;
    walk(folder, files);
    return files;
}

MediaItem readItem(const QString& path)
{
    const bool isVideo = FileTypes::conformances(Paths::extension(Paths::fileName(path)).toLower())
                             .testFlag(FileTypes::Conformance::Movie);
    std::optional<QDateTime> date;
    std::optional<GeoPosition> location;
    if (!isVideo) {
        if (const std::optional<ImageMetadata::Facts> facts = ImageMetadata::read(path)) {
            date = facts->captured;
            location = facts->position;
        }
    } else if (const std::optional<VideoMetadata::Facts> facts = VideoMetadata::read(path)) {
        date = facts->created;
        if (facts->location)
            location = VideoMetadata::parseISO6709(*facts->location);
    }
    // Comes last, so the birth time fills in both when no metadata could be read and when the
    // metadata has no date.
    if (!date)
        date = FileTree::creationTime(path);
    return MediaItem::file(path, date, location, isVideo);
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

Classification classifyPicture(const QImage& thumbnail, const std::optional<ImageMetadata::Facts>& file,
                               const ImageClassifier::Closer& closer)
{
    const ImageClassifier::Observation seen = ImageClassifier::observe(thumbnail, file, closer);
    return classify(seen.labels, seen.characters);
}

Classification classify(const QList<Label>& labels, qsizetype characters)
{
    // The first label of that name counts. An absent one gives 0, which passes none of the
    // thresholds below.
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
    // Decided apart from the kind: a document at 0.45 has its text read but stays short of the 0.5
    // the kind asks for. Food needs 11 characters where other pictures need 41.
    result.needsText = screenshot > 0.5f || document > 0.4f || characters > 40 || (food && characters > 10);
    // The first match wins, so a screenshot that also shows a receipt stays a screenshot. Food at
    // 0.35 with 20 characters becomes a product, with 12 it stays normal, and needsText is set for
    // both.
    if (screenshot > 0.5f)
        result.kind = MediaItem::Kind::screenshot;
    else if (conf(QStringLiteral("receipt")) > 0.4f || (document > 0.5f && characters > 150))
        result.kind = MediaItem::Kind::document;
    else if (anyAbove(productLabels(), 0.3f))
        result.kind = characters >= 15 ? MediaItem::Kind::product : MediaItem::Kind::normal;
    return result;
}

} // namespace PhotoReading
