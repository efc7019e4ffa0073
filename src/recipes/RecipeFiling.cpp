// Filing: recipe photos written as picture and recipe text file into category folders.
#include "recipes/RecipeBook.h"

#include "core/FolderSizes.h"
#include "core/PaneWait.h"
#include "platform/Background.h"
#include "platform/FileTree.h"
#include "platform/FileWrite.h"
#include "platform/Graphemes.h"
#include "platform/NewFile.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPromise>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

// A photo's own text shorter than this is read again from its picture.
constexpr qsizetype kEnoughText = 80;

QString progressText(qsizetype position, qsizetype count)
{
    return QStringLiteral("Rezept %1 von %2 wird gelesen …").arg(position).arg(count);
}

QString recipeID(const MediaItem& item)
{
    if (item.assetID())
        return RecipeBook::shortHash(*item.assetID());
    if (item.url())
        return RecipeBook::shortHash(*item.url());
    return RecipeBook::shortHash(item.id());
}

// The first base name in the folder free for both the picture and the text file: a text
// file whose picture was removed must never be replaced.
QString freeBaseName(const QString& folder, const QString& base)
{
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? base : Paths::numbered(base, n);
        if (!FileTree::exists(Paths::appending(folder, name + QStringLiteral(".jpg")))
            && !FileTree::exists(Paths::appending(folder, name + QStringLiteral(".md"))))
            return name;
    }
}

// Writes the data to a new file at path: first to a work file beside it, then moved
// into place without replacing anything, so a reader never sees half a file.
Expected<void> writeNewFile(const QString& path, const QByteArray& data, WorkLocks::Patience* patience)
{
    return NewFile::write(
        path,
        [&data](int fd, const QString&) -> Expected<void> {
            if (Expected<void> written = FileWrite::all(fd, data); !written)
                return written;
            if (::fsync(fd) != 0)
                return Error::system(errno);
            return {};
        },
        NewFile::Existing::keep, 0644, patience);
}

void setModified(const QString& path, const QDateTime& when)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, FileTree::fileTime(when)};
    ::utimensat(AT_FDCWD, Paths::encode(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

// Files one photo; true when picture and text file are both written.
bool fileOne(const MediaItem& item, const QString& id, const std::optional<QString>& pictureID, const QString& folder,
             QSet<QString>& cleaned, WorkLocks::Patience& patience)
{
    const QImage image = RecipeBook::largeImage(item);
    if (image.isNull())
        return false;
    QString text = item.text.value_or(QString());
    if (Graphemes::count(text) < kEnoughText)
        text = RecipeBook::readText(image);
    if (text.isEmpty())
        return false;
    const RecipeBook::Parsed recipe = RecipeBook::storable(RecipeBook::describe(text));
    const QString categoryFolder = Paths::appending(folder, RecipeBook::safe(recipe.category));
    (void)FileTree::makePath(categoryFolder);
    // What a filing killed in this folder left: hidden work files, never a half picture.
    if (!cleaned.contains(categoryFolder)) {
        cleaned.insert(categoryFolder);
        NewFile::removeLeftovers(categoryFolder);
    }
    const QString base = freeBaseName(categoryFolder, RecipeBook::safe(recipe.title));
    const QString picture = Paths::appending(categoryFolder, base + QStringLiteral(".jpg"));
    if (!RecipeBook::writeJPEG(image, picture, &patience))
        return false;
    const std::optional<QDate> saved = item.date() ? std::optional<QDate>(item.date()->date()) : std::nullopt;
    const QString content =
        RecipeBook::recipeText(recipe, saved, Paths::fileName(picture), id, text, pictureID);
    if (!writeNewFile(Paths::appending(categoryFolder, base + QStringLiteral(".md")), content.toUtf8(), &patience)) {
        // A picture without its text would be filed again by every later run.
        ::unlink(Paths::encode(picture).constData());
        return false;
    }
    // Linux keeps no settable creation date; the modification date carries the photo's.
    if (item.date())
        setModified(picture, *item.date());
    return true;
}

} // namespace

Expected<void> RecipeBook::writeJPEG(const QImage& image, const QString& path, WorkLocks::Patience* patience)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(88);
    if (!writer.write(image))
        return Error::message(QStringLiteral("Das Bild konnte nicht als JPEG gespeichert werden."));
    // The picture gets its name only once all of it is written.
    return writeNewFile(path, data, patience);
}

QFuture<int> RecipeBook::file(const QList<MediaItem>& items, const QString& folder, Progress progress,
                              std::shared_ptr<WorkLocks::Patience> patience,
                              std::shared_ptr<const std::atomic_bool> stop)
{
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    if (!patience)
        patience = std::make_shared<WorkLocks::Patience>([cancelled] { return cancelled->load(); });
    auto promise = std::make_shared<QPromise<int>>();
    QFuture<int> future = promise->future();
    promise->start();
    QPointer<RecipeBook> book(this);
    // On a share that stops answering the filing waits where quitting leaves it.
    QStringList touched{folder};
    for (const MediaItem& item : items)
        touched.append(item.url().value_or(QString()));
    const bool mayHang = PaneWait::mayHang(touched);
    // Registered until the book has the outcome; the book lets it go with itself.
    const quint64 filing = ++m_nextFiling;
    m_filings.emplace(filing, RunningWork::shared().begin(u"Rezepte ablegen in „" + Paths::fileName(folder) + u"“",
                                                          [cancelled] { cancelled->store(true); }));
    // The book does other work too: only this stream is the filing's.
    const RunningWork::Serving serving(m_filings.at(filing));
    Background::stream(this, [items, folder, progress = std::move(progress), promise, book, patience, cancelled, stop,
                              filing](Background::Handback& back) {
        const QSet<QString> known = existingIDs(folder);
        QSet<QString> cleaned;
        int filed = 0;
        for (qsizetype i = 0; i < items.size(); ++i) {
            // Once the program quits, or the filing is stopped, no more photo is filed,
            // also after a long wait.
            if (Shutdown::requested() || cancelled->load() || (stop && stop->load()))
                break;
            back.post([progress, text = progressText(i + 1, items.size())] {
                if (progress)
                    progress(text);
            });
            const MediaItem& item = items.at(i);
            const QString id = recipeID(item);
            if (known.contains(id))
                continue;
            // The same picture from another place (a folder's photo that is now in the
            // Photos library too) is the recipe already filed.
            const std::optional<QString> pictureID = RecipeBook::pictureID(item);
            if (pictureID && known.contains(*pictureID))
                continue;
            if (fileOne(item, id, pictureID, folder, cleaned, *patience))
                ++filed;
            else if (patience->exhausted())
                break; // a folder held by another process past the one wait
        }
        writeOverview(folder);
        // The category folders filled and the folder holding the overview.
        const QStringList changed = QStringList(cleaned.cbegin(), cleaned.cend()) << folder;
        const bool posted = back.post([book, promise, filed, changed, filing] {
            // The sizes shown for them are computed again.
            FolderSizes::shared().contentsChanged(changed);
            if (book) {
                book->load();
                book->m_filings.erase(filing);
            }
            promise->addResult(filed);
            promise->finish();
        });
        if (!posted) {
            promise->addResult(filed);
            promise->finish();
        }
    }, mayHang ? Background::volumePool() : Background::pool());
    return future;
}
