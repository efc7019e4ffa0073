#include "core/PaneDrops.h"

#include "core/BrowserModel.h"
#include "core/CopyTree.h"
#include "core/FolderSizes.h"
#include "core/PaneFileOperations.h"
#include "core/PaneWait.h"
#include "core/TransferState.h"
#include "platform/Background.h"
#include "platform/FileTree.h"
#include "platform/FileWrite.h"
#include "platform/Paths.h"
#include "platform/TemporaryFolder.h"
#include "platform/Trash.h"
#include "platform/UniqueFd.h"
#include "platform/UniqueName.h"
#include "platform/VolumeId.h"

#include <QBuffer>
#include <QHash>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>

#include <fcntl.h>

#include <cerrno>

namespace PaneDrops {

namespace {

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

// Writes bytes to a new file at path.
Expected<void> writeNewFile(const QString& path, const QByteArray& bytes)
{
    UniqueFd file(::open(Paths::encode(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!file)
        return Error::system(errno);
    if (Expected<void> written = FileWrite::all(file.get(), bytes); !written)
        return written;
    // Some file systems report a failed write only when the file is closed.
    if (const int error = file.close())
        return Error::system(error);
    return {};
}

// Writes the data to a temporary file, then copies that into folder under a free
// name: the new file's path, or why it failed. Worker thread.
Expected<QString> takeMedia(const MediaDrop& drop, const QString& folder)
{
    QByteArray bytes = drop.bytes;
    if (!drop.image.isNull()) {
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly) || !drop.image.save(&buffer, "PNG"))
            return Error::system(EIO);
    }
    const TemporaryFolder temp;
    const Expected<QString> tempFolder = temp.path();
    if (!tempFolder)
        return tempFolder.error();
    const QString tempFile = Paths::appending(*tempFolder, drop.fallbackName + u'.' + drop.extension);
    if (Expected<void> written = writeNewFile(tempFile, bytes); !written)
        return written.error();

    const QString name = mediaName(drop.suggestedName, Paths::fileName(tempFile));
    // The free name may be taken between the check and the copy: then the next one.
    Expected<void> copied = Error::system(EEXIST);
    for (int attempt = 0; attempt < 5 && copied.errorCode() == EEXIST; ++attempt) {
        const Expected<QString> place = UniqueName::uniqueURL(name, folder);
        if (!place)
            return place.error();
        TransferState state;
        copied = CopyTree::copy(tempFile, *place, state);
        if (copied)
            return *place;
        if (copied.errorCode() != EEXIST)
            (void)FileTree::remove(*place);
    }
    return copied.error();
}

void takeMediaInBackground(BrowserModel& pane, MediaDrop drop, const QString& folder)
{
    pane.setBusyMessage(QStringLiteral("Übernehme aus Fotos …"));
    Background::run(
        &pane, [drop = std::move(drop), folder] { return takeMedia(drop, folder); },
        [pane = &pane, folder](const Expected<QString>& taken) {
            pane->setBusyMessage(std::nullopt);
            if (!taken)
                pane->setErrorMessage(taken.errorText());
            else
                FolderSizes::shared().contentsChanged({folder});
            pane->reload();
            if (taken && folder == pane->current()) {
                QSet<QString> selection = pane->selection();
                selection.insert(*taken);
                pane->setSelection(selection);
            }
        });
}

} // namespace

bool sameVolume(const QString& a, const QString& b)
{
    return VolumeId::same(a, b);
}

bool offersDropContent(const QMimeData* data)
{
    if (data->hasUrls() || data->hasImage())
        return true;
    const QStringList formats = data->formats();
    return std::any_of(formats.cbegin(), formats.cend(), [](const QString& format) {
        return format.startsWith(u"image/") || format.startsWith(u"video/");
    });
}

bool handle(BrowserModel& pane, const QMimeData* data, const QString& folder, Qt::KeyboardModifiers modifiers)
{
    if (!data)
        return false;
    // A folder that may not answer is judged by its path here and looked at where the
    // drop is decided.
    const bool folderMayHang = PaneWait::mayHang({folder});
    if (folderMayHang ? Trash::placeByPath(folder) != Trash::Place::outside : !PaneFileOperations::receivesNewItems(folder))
        return false;
    // Ctrl at the drop asks for a copy, as everywhere on this desktop.
    const bool copyHeld = modifiers.testFlag(Qt::ControlModifier);

    QStringList files;
    for (const QUrl& url : data->urls()) {
        // Links to web pages are no files: they are neither fetched nor taken.
        if (const QString path = Paths::fromFileUrl(url); !path.isEmpty())
            files.append(Paths::standardized(path));
    }
    if (!files.isEmpty()) {
        // Whether an item lies on the target's volume is asked of both: on a worker when
        // either may not answer.
        struct Decided {
            QStringList moves;
            QStringList copies;
        };
        auto decide = [files, folder, copyHeld, folderMayHang] {
            Decided decided;
            if (folderMayHang && !PaneFileOperations::receivesNewItems(folder))
                return decided;
            // An item out of a Trash leaves it as "Verschieben nach …" takes it, from any
            // volume: moved, its record along. A copy would leave it in the Trash, to be
            // deleted with it, beside the copy.
            QHash<QString, bool> trashFolders;
            const auto inTrash = [&trashFolders](const QString& file) {
                const QString parent = Paths::parent(file);
                auto found = trashFolders.constFind(parent);
                if (found == trashFolders.cend())
                    found = trashFolders.insert(parent, Trash::holdsTrashedItems(parent));
                return *found;
            };
            for (const QString& file : std::as_const(files)) {
                const bool moves = !copyHeld && (sameVolume(file, folder) || inTrash(file));
                (moves ? decided.moves : decided.copies).append(file);
            }
            return decided;
        };
        PaneWait::run(pane, QStringList(files) << folder, std::move(decide), [pane = &pane, folder](const Decided& decided) {
            // A mixed drop makes two requests; the second waits in the queue while the first runs.
            if (!decided.moves.isEmpty())
                pane->transfer(decided.moves, folder, true);
            if (!decided.copies.isEmpty())
                pane->transfer(decided.copies, folder, false);
        });
        return true;
    }

    std::optional<MediaDrop> media = mediaOf(data);
    if (!media)
        return false;
    takeMediaInBackground(pane, std::move(*media), folder);
    return true;
}

} // namespace PaneDrops
