#include "photosorter/ClassificationRun.h"

#include "photosorter/PhotoSorter.h"
#include "platform/Background.h"
#include "platform/ImageClassifier.h"
#include "platform/MediaLibrary.h"
#include "platform/PlatformModule.h"
#include "platform/Thumbnailer.h"
#include "recipes/RecipeBook.h"

#include <QThread>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// The judging threads give way to the window: at a lower scheduling priority the main
// thread runs as soon as it has something to do, also while every core judges a
// picture. Only the threads of the run's own pool are lowered, and they stay so.
void giveWayToTheWindow()
{
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5);
}

// A pool of the runs. Its threads keep their text engines while runs go on, also
// when they wait longer for a picture (they never expire by themselves); when the
// last run ends they are let go at once (see handBack), so that an analysis leaves
// nothing of them behind.
QThreadPool& runPool(int maxThreads)
{
    // Judging reads the pictures, which may lie on a share or a card, and changes
    // nothing: quitting leaves what still runs.
    QThreadPool& made = Background::ownPool(maxThreads, Background::AtQuit::leave);
    made.setExpiryTimeout(-1);
    return made;
}

// The pool the pictures are judged on. Each of its threads keeps a quick text engine
// once it has read a picture.
QThreadPool& judgingPool()
{
    static QThreadPool& pool = runPool(ClassificationRun::parallel());
    return pool;
}

// The pool the papers' texts are read on for the recipe test, beside the judging. Few
// pictures are read so, and each of its threads keeps the careful engines of some
// 40 MB: a few threads start them once for the run instead of once on every core.
QThreadPool& readingPool()
{
    static QThreadPool& pool = runPool(std::max(1, (ClassificationRun::parallel() + 1) / 3));
    return pool;
}

// Every picture judged takes and frees megabytes (the decoded picture, the reader's
// buffers); by default the C library hands them back to the system at once and each
// core faults them in again for the next picture, while the system flushes every
// core's address tables for each hand-back. While runs judge, freed memory is kept for
// reuse instead (up to 64 MB per thread's heap, pictures up to 32 MB taken from it):
// a pass then needs about a quarter less processor time for some 50 MB more. When the
// last run ends, the process returns to handing memory back (the worker pools' own
// setting, see Background), lets the run's threads go with their text engines, and
// then gives back what the runs kept and the engines held. Each of the run's threads
// hands back the free end of its heap as it ends (a thread's heap is trimmed by
// nothing else), and the trim after them the free blocks inside every heap. The run's
// threads never end while runs go on: one that ended then would keep the free end of
// its heap under the run's setting for good.
std::mutex keepingMutex;
int keepingRuns = 0;
std::atomic<int> handBacks = 0;

// The run's threads still alive, counted by an object of each that goes last as the
// thread ends, after its engines and the trim of its heap.
std::mutex threadsMutex;
std::condition_variable threadsEnded;
int threadsAlive = 0;

struct RunThread {
    RunThread()
    {
        std::lock_guard lock(threadsMutex);
        ++threadsAlive;
    }
    ~RunThread()
    {
        {
            std::lock_guard lock(threadsMutex);
            --threadsAlive;
        }
        threadsEnded.notify_all();
    }
};

// Called first in every piece of a run's work.
void joinRun()
{
    thread_local RunThread counted;
    (void)counted;
    Background::trimHeapWhenThreadEnds();
    giveWayToTheWindow();
}

void handBack()
{
    // Waiting for the pools ends their idle threads now; each thread's engines go
    // as it ends, a moment after the wait returns.
    judgingPool().waitForDone();
    readingPool().waitForDone();
    {
        std::unique_lock lock(threadsMutex);
        threadsEnded.wait(lock, [] { return threadsAlive == 0; });
    }
    {
        std::lock_guard lock(keepingMutex);
        // A run begun meanwhile keeps its memory; its end gives it back.
        if (keepingRuns > 0)
            return;
    }
    // The dictionaries that judged the words read are loaded again by the next run;
    // they lie in the heaps of the run's threads, which trim once more after them.
    ImageClassifier::releaseDictionaries();
    Background::trimHeapsOfEndedThreads();
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the C library's heaps hold nothing of ours and were never
    // set up: several hand-backs trimming at once would each set them up, racing.
    ::malloc_trim(0);
#endif
    ++handBacks;
}

void keepFreedMemory(bool keep)
{
    std::lock_guard lock(keepingMutex);
    keepingRuns += keep ? 1 : -1;
    if (keep && keepingRuns == 1) {
        ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        ::mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    } else if (!keep && keepingRuns == 0) {
        ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        ::mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        // Waiting for threads and walking every heap take a moment: not on the
        // window's thread, and beside the pools it waits for.
        Background::start(handBack, Background::volumePool());
    }
}

// Whether a picture made for a square of the given edge is the file's whole picture,
// undiminished, and also what a square of the other edge gives: a picture is made
// smaller only to fill its square's edge exactly, so one short of its edge is whole.
bool wholePicture(const std::pair<int, QImage>& made, int otherEdge)
{
    const auto& [edge, image] = made;
    if (image.isNull())
        return false;
    const int longest = std::max(image.width(), image.height());
    return edge == otherEdge || (longest < edge && longest <= otherEdge);
}

} // namespace

ClassificationRun::ClassificationRun(PhotoSorter& sorter, const QList<MediaItem>& items, Classifier classifier,
                                     std::function<void()> done)
    : QObject(&sorter)
    , m_sorter(sorter)
    , m_classifier(std::move(classifier))
    , m_done(std::move(done))
    , m_originals(sorter.library().originalFiles(PhotoLibrary::LookupSpan::oneRun))
{
    for (const MediaItem& item : items)
        if (!sorter.ignored().contains(item.id()))
            m_kept.append(item);
    m_dropped = items.size() - m_kept.size();
    for (qsizetype i = 0; i < m_kept.size() && m_pictures.size() < PhotoSorter::maxClassified; ++i)
        if (!m_kept.at(i).isVideo())
            m_pictures.append(i);
}

int ClassificationRun::memoryHandBacks()
{
    return handBacks;
}

int ClassificationRun::parallel()
{
    return std::max(1, QThread::idealThreadCount());
}

ClassificationRun::~ClassificationRun()
{
    if (m_keepsMemory)
        keepFreedMemory(false);
}

void ClassificationRun::start()
{
    keepFreedMemory(true);
    m_keepsMemory = true;
    startMore();
}

void ClassificationRun::startMore()
{
    // A second picture waits queued behind each one judged: a worker that ends its
    // picture takes the next at once instead of waiting for the window's thread to
    // hand it one, however busy that thread is drawing.
    while (m_inFlight < 2 * parallel() && m_started < m_pictures.size())
        startPicture(m_started++);
    if (m_started == m_pictures.size() && m_inFlight == 0 && m_reading == 0)
        publish();
}

void ClassificationRun::startPicture(qsizetype i)
{
    if (i % 10 == 0)
        m_sorter.setStatus(QStringLiteral("Erkenne Bildinhalte %1 von %2 …").arg(i + 1).arg(m_pictures.size()));
    ++m_inFlight;
    const MediaItem& item = m_kept.at(m_pictures.at(i));
    if (item.url()) {
        // A file's thumbnail is made on the worker that judges it.
        judge(i, QImage());
    } else if (item.assetID()) {
        // The library's quick picture; the judgement waits for its one delivery.
        m_sorter.library().requestImage(*item.assetID(), PhotoSorter::thumbnailEdge, PhotoLibrary::DeliveryMode::once,
                                        this, [this, i](const QImage& thumbnail, bool final) {
                                            if (!final)
                                                return;
                                            if (thumbnail.isNull())
                                                arrived(i, Outcome{});
                                            else
                                                judge(i, thumbnail);
                                        });
    } else {
        arrived(i, Outcome{});
    }
}

void ClassificationRun::judge(qsizetype i, const QImage& thumbnail)
{
    // Every core judges a picture of its own; the classifier reads text with the engine
    // on the judging thread alone, without thread teams that would only wait for each
    // other then.
    QThreadPool& pool = judgingPool();
    Background::run(
        this,
        [item = m_kept.at(m_pictures.at(i)), thumbnail, classifier = m_classifier, originals = m_originals] {
            joinRun();
            Outcome outcome;
            const std::optional<QString> file
                = item.url() ? item.url() : (item.assetID() && originals ? originals(*item.assetID()) : std::nullopt);
            const QImage picture = thumbnail.isNull() && item.url()
                                       ? Thumbnailer::picture(*item.url(), PhotoSorter::thumbnailEdge)
                                       : thumbnail;
            if (picture.isNull())
                return outcome;
            const std::optional<ImageMetadata::Facts> facts = file ? ImageMetadata::read(*file) : std::nullopt;
            // The picture of the closer look stays at hand: where it is the whole picture,
            // undiminished, it is also the large picture of the recipe reading, which then
            // need not decode the file again.
            auto closest = std::make_shared<std::pair<int, QImage>>();
            ImageClassifier::Closer closer;
            if (file)
                closer = [path = *file, closest](int edge) {
                    QImage image = Thumbnailer::picture(path, edge);
                    *closest = {edge, image};
                    return image;
                };
            const PhotoReading::Classification decision = classifier(picture, facts, closer);
            outcome.kind = decision.kind;
            if (!decision.needsText)
                return outcome;
            outcome.large = wholePicture(*closest, RecipeBook::kLargeSide)
                                ? std::exchange(closest->second, QImage())
                                : RecipeBook::largeImage(file ? MediaItem::file(*file) : item);
            return outcome;
        },
        [this, i](Outcome outcome) { arrived(i, std::move(outcome)); }, pool);
}

void ClassificationRun::arrived(qsizetype i, Outcome outcome)
{
    --m_inFlight;
    if (outcome.large.isNull()) {
        finished(i, outcome);
        return;
    }
    // The judging pool takes the next picture while this one's text is read.
    ++m_reading;
    QThreadPool& pool = readingPool();
    Background::run(
        this,
        [outcome = std::move(outcome)]() mutable {
            joinRun();
            const QString text = RecipeBook::readText(std::exchange(outcome.large, QImage()));
            // A receipt lists food by weight, but it is a document, never a recipe (a
            // screenshot stays one, as in the judgement).
            const RecipeBook::TextKind kind = RecipeBook::kindOfText(text);
            if (kind == RecipeBook::TextKind::receipt) {
                if (outcome.kind != MediaItem::Kind::screenshot)
                    outcome.kind = MediaItem::Kind::document;
            } else if (kind == RecipeBook::TextKind::recipe) {
                outcome.recipeText = text;
            }
            return outcome;
        },
        [this, i](const Outcome& read) {
            --m_reading;
            finished(i, read);
        },
        pool);
    startMore();
}

void ClassificationRun::finished(qsizetype i, const Outcome& outcome)
{
    MediaItem& picture = m_kept[m_pictures.at(i)];
    if (outcome.kind)
        picture.kind = *outcome.kind;
    if (outcome.recipeText) {
        picture.kind = MediaItem::Kind::recipe;
        picture.text = outcome.recipeText;
    }
    ++m_finished;
    m_sorter.setAnalysisProgress(PhotoSorter::readingShare
                                 + (1.0 - PhotoSorter::readingShare) * double(m_finished) / double(m_pictures.size()));
    startMore();
}

void ClassificationRun::publish()
{
    if (m_published)
        return;
    m_published = true;
    m_sorter.setStatus(QStringLiteral("Fasse Ereignisse zusammen …"));
    m_sorter.lastItems = m_kept;
    m_sorter.buildGroups(m_kept, [this](QList<PhotoGroup> groups) {
        qsizetype total = 0;
        for (const PhotoGroup& group : groups)
            total += group.items.size();
        const qsizetype count = groups.size();
        m_sorter.setGroups(groups);
        m_sorter.setRunning(false);
        m_sorter.setAnalysisProgress(std::nullopt);
        if (total == 0) {
            m_sorter.setStatus(QStringLiteral("Keine Fotos oder Videos gefunden."));
        } else {
            QString status = QString::number(total)
                             + (total == 1 ? QStringLiteral(" Foto/Video in ") : QStringLiteral(" Fotos/Videos in "))
                             + QString::number(count) + (count == 1 ? QStringLiteral(" Gruppe. ") : QStringLiteral(" Gruppen. "))
                             + QStringLiteral("Haken setzen, Ziele prüfen, dann „Übernehmen“.");
            if (m_dropped > 0)
                status += QStringLiteral(" (%1 auf dem Gerät gelassene/übertragene ausgeblendet)").arg(m_dropped);
            // Without the readers' module no photo's metadata or text was read: say why.
            if (!MediaLibrary::get())
                status += QStringLiteral(" ")
                          + PlatformModule::unavailable(QStringLiteral("Das Lesen von Aufnahmedaten und Text in Bildern"),
                                                        MediaLibrary::failure());
            m_sorter.setStatus(status);
        }
        const std::function<void()> done = std::move(m_done);
        deleteLater();
        if (done)
            done();
    });
}
