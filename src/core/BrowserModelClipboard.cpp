// How files reach a pane from outside its own operations: copy, cut and paste through
// the clipboard, duplicating, and drops. Everything but pictures and videos without a
// file ends in transfer(), which copies and moves with progress, questions and a queue.
#include "core/BrowserModel.h"

#include "core/CopyTree.h"
#include "core/TransferState.h"
#include "platform/Clipboard.h"
#include "platform/FileTree.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/VolumeId.h"

#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>

#include <cerrno>

namespace {

// The cut marker, one for the whole process: what was cut last, and the clipboard's
// change count right after that write. A paste moves only while the count still
// matches, that is, while the clipboard holds exactly our own cut.
QSet<QString> cutURLs;
qint64 cutChangeCount = -1;

void writeToClipboard(const QStringList& urls, bool cut)
{
    if (urls.isEmpty())
        return;
    Clipboard& clipboard = Clipboard::shared();
    clipboard.writeFiles(urls);
    cutURLs = cut ? QSet<QString>(urls.cbegin(), urls.cend()) : QSet<QString>();
    cutChangeCount = clipboard.changeCount();
}

// A picture or video handed over as data, without a file.
struct MediaDrop {
    QByteArray bytes; // the encoded data; empty when image holds it
    QImage image;     // a picture the drag source had only in memory
    QString extension;
    QString fallbackName; // the base name when the source suggests none
    QString suggestedName;
};

std::optional<MediaDrop> mediaOf(const QMimeData* data)
{
    static const QMimeDatabase database;
    const auto isKind = [](const QMimeType& type, QStringView prefix) {
        if (type.name().startsWith(prefix))
            return true;
        const QStringList ancestors = type.allAncestors();
        return std::any_of(ancestors.cbegin(), ancestors.cend(),
                           [prefix](const QString& name) { return name.startsWith(prefix); });
    };
    MediaDrop drop;
    drop.suggestedName = QString::fromUtf8(data->data(QStringLiteral("application/x-kde-suggestedfilename")));
    for (const QString& format : data->formats()) {
        const QMimeType type = database.mimeTypeForName(format);
        if (!type.isValid())
            continue;
        const bool image = isKind(type, u"image/");
        if (!image && !isKind(type, u"video/"))
            continue;
        drop.bytes = data->data(format);
        if (drop.bytes.isEmpty())
            continue;
        drop.extension = type.preferredSuffix().isEmpty() ? QStringLiteral("dat") : type.preferredSuffix();
        drop.fallbackName = image ? QStringLiteral("Bild") : QStringLiteral("Video");
        return drop;
    }
    if (data->hasImage()) {
        drop.image = qvariant_cast<QImage>(data->imageData());
        if (!drop.image.isNull()) {
            drop.extension = QStringLiteral("png");
            drop.fallbackName = QStringLiteral("Bild");
            return drop;
        }
    }
    return std::nullopt;
}

// The name a dropped picture takes: the source's suggestion used as one file name
// only, else the temporary file's; without an extension it gets the temporary one's.
QString mediaName(const QString& suggested, const QString& tempName)
{
    QString name = Paths::fileName(Paths::standardized(QStringLiteral("/") + suggested));
    if (name.isEmpty() || name == u"." || name == u"..")
        name = Paths::baseName(tempName);
    if (Paths::extension(name).isEmpty())
        name += u'.' + Paths::extension(tempName);
    return name;
}

struct MediaResult {
    QString dest; // empty when nothing was copied
    QString error;
};

// Writes the data to a temporary file, then copies it into folder under a free name.
// Worker thread.
MediaResult takeMedia(const MediaDrop& drop, const QString& folder)
{
    MediaResult result;
    QTemporaryDir temp;
    if (!temp.isValid()) {
        result.error = SystemError::text(EIO);
        return result;
    }
    const QString tempFile = temp.filePath(drop.fallbackName + u'.' + drop.extension);
    QFile file(tempFile);
    const bool written = file.open(QIODevice::WriteOnly)
        && (drop.image.isNull() ? file.write(drop.bytes) == drop.bytes.size() : drop.image.save(&file, "PNG"))
        && file.flush();
    file.close();
    if (!written) {
        result.error = SystemError::text(ENOSPC);
        return result;
    }
    const QString name = mediaName(drop.suggestedName, Paths::fileName(tempFile));
    // The free name may be taken between the check and the copy: then the next one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const Expected<QString> place = BrowserModel::uniqueURL(name, folder);
        if (!place.ok()) {
            result.error = place.errorText();
            return result;
        }
        TransferState state;
        const int error = CopyTree::copy(tempFile, *place, state);
        if (error == 0) {
            result.dest = *place;
            return result;
        }
        if (error != EEXIST) {
            (void)FileTree::remove(*place);
            result.error = SystemError::text(error);
            return result;
        }
    }
    result.error = SystemError::text(EEXIST);
    return result;
}

} // namespace

// ---- Clipboard -----------------------------------------------------------------------

void BrowserModel::copy(const QStringList& urls)
{
    writeToClipboard(urls, false);
}

void BrowserModel::cut(const QStringList& urls)
{
    writeToClipboard(urls, true);
}

void BrowserModel::copySelection()
{
    copy(m_selection.values());
}

void BrowserModel::cutSelection()
{
    cut(m_selection.values());
}

bool BrowserModel::canPaste() const
{
    return Clipboard::shared().hasFiles();
}

void BrowserModel::paste(const QString& into)
{
    const QString target = into.isEmpty() ? m_current : into;
    Clipboard& clipboard = Clipboard::shared();
    const QStringList urls = clipboard.files();
    if (urls.isEmpty())
        return;
    const bool move = clipboard.changeCount() == cutChangeCount && !cutURLs.isEmpty();
    if (move) {
        // Cut items are pasted once only.
        cutURLs.clear();
        clipboard.clear();
    }
    transfer(urls, target, move);
}

void BrowserModel::duplicateSelection()
{
    transfer(m_selection.values(), m_current, false);
}

// ---- Drops ---------------------------------------------------------------------------

bool BrowserModel::sameVolume(const QString& a, const QString& b)
{
    return VolumeId::same(a, b);
}

bool BrowserModel::handleDrop(const QMimeData* data, const QString& into, Qt::KeyboardModifiers modifiers)
{
    if (!data)
        return false;
    // Ctrl at the drop asks for a copy, as everywhere on this desktop.
    const bool copyHeld = modifiers.testFlag(Qt::ControlModifier);

    QStringList files;
    for (const QUrl& url : data->urls()) {
        // Links to web pages are no files: they are neither fetched nor taken.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.append(Paths::standardized(url.toLocalFile()));
    }
    if (!files.isEmpty()) {
        QStringList moves;
        QStringList copies;
        for (const QString& file : std::as_const(files))
            (copyHeld || !sameVolume(file, into) ? copies : moves).append(file);
        // A mixed drop makes two requests; the second waits in the queue while the first runs.
        if (!moves.isEmpty())
            transfer(moves, into, true);
        if (!copies.isEmpty())
            transfer(copies, into, false);
        return true;
    }

    std::optional<MediaDrop> media = mediaOf(data);
    if (!media)
        return false;
    setBusyMessage(QStringLiteral("Übernehme aus Fotos …"));
    QPointer<BrowserModel> guard(this);
    QThreadPool::globalInstance()->start([guard, drop = std::move(*media), into] {
        const MediaResult result = takeMedia(drop, into);
        MainThread::post([guard, into, result] {
            if (!guard)
                return;
            guard->setBusyMessage(std::nullopt);
            if (!result.error.isEmpty())
                guard->setErrorMessage(result.error);
            guard->reload();
            if (!result.dest.isEmpty() && into == guard->m_current) {
                QSet<QString> selection = guard->m_selection;
                selection.insert(result.dest);
                guard->setSelection(selection);
            }
        });
    });
    return true;
}
