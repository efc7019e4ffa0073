#pragma once

#include "core/MediaItem.h"
#include "photos/PhotoLibrary.h"
#include "photosorter/PhotoReading.h"

#include <QImage>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

class PhotoSorter;

// The end of every analysis (PhotoSorter::finish): drops the ignored items, judges
// the first pictures from their thumbnails on every core at once, reads the text of
// those worth it for the recipe test, groups the kept items and publishes the groups
// with the summary status. The pictures are started in reading order and the status
// line counts them as they start; the share done moves the sorter's analysis
// progress. The run belongs to the sorter: it goes with it, and then hands back
// nothing.
class ClassificationRun final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassificationRun)

public:
    // What a picture shows (PhotoSorter::Classifier), run on a worker.
    using Classifier = std::function<PhotoReading::Classification(
        const QImage& thumbnail, const std::optional<ImageMetadata::Facts>& file, const ImageClassifier::Closer& closer)>;

    // A run over the items for the sorter (a child of it); start() begins it, done
    // runs on the main thread once the groups are published, and the run then deletes
    // itself.
    ClassificationRun(PhotoSorter& sorter, const QList<MediaItem>& items, Classifier classifier,
                      std::function<void()> done);
    ~ClassificationRun() override;

    void start();

    // How many pictures are judged at once: one per core (and as many wait queued).
    static int parallel();
    // How often the process has handed back to the system what runs used: once after
    // the last of overlapping runs, when the runs' threads and their text engines
    // have ended.
    static int memoryHandBacks();

private:
    struct Outcome {
        std::optional<MediaItem::Kind> kind;
        std::optional<QString> recipeText;
        // The large picture whose text the recipe test reads, when the judgement asks for it.
        QImage large;
    };

    void startMore();
    void startPicture(qsizetype i);
    void judge(qsizetype i, const QImage& thumbnail);
    // A picture judged: done, or its text still to be read for the recipe test.
    void arrived(qsizetype i, Outcome outcome);
    void finished(qsizetype i, const Outcome& outcome);
    void publish();

    PhotoSorter& m_sorter;
    Classifier m_classifier;
    std::function<void()> m_done;
    // Where the library's pictures lie, read once for the run.
    PhotoLibrary::FileLookup m_originals;
    QList<MediaItem> m_kept;
    qsizetype m_dropped = 0;
    // Positions in m_kept of the pictures to judge, and how far the run got.
    QList<qsizetype> m_pictures;
    qsizetype m_started = 0;
    qsizetype m_finished = 0;
    int m_inFlight = 0;
    // Pictures whose text is being read for the recipe test.
    int m_reading = 0;
    bool m_published = false;
    // Whether this run holds the process to keeping freed memory.
    bool m_keepsMemory = false;
};
