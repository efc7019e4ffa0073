// The transfer of full-size files out of the library (PhotosModel::exportTo).

#include "photos/PhotosModel.h"

#include "core/FolderSizes.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/RunningWork.h"

#include <sys/stat.h>

#include <fcntl.h>

namespace {

// More error lines than these are left out of the message.
constexpr int kShownErrors = 10;

// Gives the written file the asset's date. No creation date can be set here; the
// modification time carries it.
void setFileDate(const QString& path, const QDateTime& date)
{
    const struct timespec times[2] = {FileTree::fileTime(date), FileTree::fileTime(date)};
    (void)::utimensat(AT_FDCWD, Paths::encode(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace

// The working state of one transfer.
struct PhotosModel::ExportRun {
    QString to;
    bool byDate = false;
    bool removeFromPhotos = false;
    QList<PhotoAsset> chosen;
    qsizetype next = 0;
    QStringList written;
    // The folders that got a file.
    QSet<QString> filled;
    QStringList errors;
    // The sentence about the removal from the library, when one was asked for.
    QString removal;
    bool removalFailed = false;
    // The asset being written and its file.
    PhotoAsset current;
    QString target;
    QString currentName;
    // The transfer's one wait for folders another process holds.
    std::shared_ptr<WorkLocks::Patience> patience = std::make_shared<WorkLocks::Patience>();
    // Registered while it runs; stopping it (quitting) writes no further asset, and
    // what was written goes from the library as asked.
    RunningWork::Ticket ticket;
};

std::optional<AssetResource> PhotosModel::chosenResource(const PhotoAsset& asset,
                                                          const QList<AssetResource>& resources)
{
    using Type = AssetResource::Type;
    const auto [first, second] = asset.isVideo() ? std::pair{Type::fullSizeVideo, Type::video}
                                                 : std::pair{Type::fullSizePhoto, Type::photo};
    for (const Type wanted : {first, second})
        for (const AssetResource& resource : resources)
            if (resource.type == wanted)
                return resource;
    return std::nullopt;
}

QString PhotosModel::fileName(const QList<AssetResource>& resources, const AssetResource& chosen)
{
    // The camera's name, also for an edited version.
    for (const AssetResource& resource : resources)
        if (resource.type == AssetResource::Type::photo || resource.type == AssetResource::Type::video)
            return resource.originalFilename;
    return chosen.originalFilename;
}

void PhotosModel::exportTo(const QString& to, bool byDate, bool removeFromPhotos)
{
    auto run = std::make_shared<ExportRun>();
    run->to = to;
    run->byDate = byDate;
    run->removeFromPhotos = removeFromPhotos;
    for (const PhotoAsset& asset : std::as_const(m_assets))
        if (m_selected.contains(asset.localIdentifier))
            run->chosen.append(asset);
    if (run->chosen.isEmpty())
        return;
    std::weak_ptr<ExportRun> weak = run;
    run->ticket = RunningWork::shared().begin(QStringLiteral("Fotos nach „%1“ übertragen").arg(Paths::fileName(to)),
                                              [weak] {
                                                  if (const std::shared_ptr<ExportRun> stopped = weak.lock())
                                                      stopped->next = stopped->chosen.size();
                                              });
    setProgress(Progress{0, int(run->chosen.size())});
    exportNext(run);
}

void PhotosModel::exportNext(const std::shared_ptr<ExportRun>& run)
{
    // The writes started from here are the export's.
    const RunningWork::Serving serving(run->ticket);
    const auto publish = [this, run] {
        setProgress(Progress{int(run->written.size() + run->errors.size()), int(run->chosen.size())});
    };
    while (run->next < run->chosen.size()) {
        const PhotoAsset asset = run->chosen.at(run->next++);
        const QList<AssetResource> resources = m_library.resources(asset.localIdentifier);
        const std::optional<AssetResource> resource = chosenResource(asset, resources);
        if (!resource) {
            run->errors << QStringLiteral("Unbekanntes Format");
            continue;
        }
        QString folder = run->to;
        if (run->byDate && asset.creationDate)
            folder = Paths::appending(folder, asset.creationDate->toLocalTime().toString(QStringLiteral("yyyy-MM")));
        const QString original = resource->originalFilename;
        if (Expected<void> made = FileTree::makePath(folder); !made) {
            run->errors << original + QStringLiteral(": ") + made.errorText();
            publish();
            continue;
        }
        const QString camera = fileName(resources, *resource);
        const QString name = PhotoAsset::safeFileName(camera, asset.mediaType, Paths::extension(camera));
        const Expected<QString> target = unique(name, folder);
        if (!target) {
            run->errors << original + QStringLiteral(": ") + target.errorText();
            publish();
            continue;
        }
        run->current = asset;
        run->target = *target;
        run->currentName = original;
        // One write at a time: the next asset starts when this one has answered.
        m_library.writeResource(
            asset.localIdentifier, *resource, *target, this,
            [this, run](Expected<void> written) {
                if (written) {
                    if (run->current.creationDate)
                        setFileDate(run->target, *run->current.creationDate);
                    run->written << run->current.localIdentifier;
                    run->filled.insert(Paths::parent(run->target));
                } else {
                    run->errors << run->currentName + QStringLiteral(": ") + written.errorText();
                    // A folder another process held past the one wait: the rest stops here,
                    // with this one line.
                    if (run->patience->exhausted())
                        run->next = run->chosen.size();
                }
                setProgress(Progress{int(run->written.size() + run->errors.size()), int(run->chosen.size())});
                exportNext(run);
            },
            run->patience);
        return;
    }
    exportWritten(run);
}

void PhotosModel::exportWritten(const std::shared_ptr<ExportRun>& run)
{
    if (!run->removeFromPhotos || run->written.isEmpty()) {
        finishExport(run);
        return;
    }
    m_library.deleteAssets(run->written, confirmation(), this, [this, run](Expected<void> deleted) {
        run->removal = deleted ? QStringLiteral(" Aus Fotos entfernt (liegen im Papierkorb).")
                               : QStringLiteral(" Nicht aus Fotos entfernt.");
        run->removalFailed = !deleted;
        loadAssets();
        finishExport(run);
    });
}

void PhotosModel::finishExport(const std::shared_ptr<ExportRun>& run)
{
    QString message = QStringLiteral("%1 von %2 nach „%3“ übertragen.")
                          .arg(run->written.size())
                          .arg(run->chosen.size())
                          .arg(Paths::fileName(run->to));
    message += run->removal;
    if (!run->errors.isEmpty())
        message += QStringLiteral("\n\nFehler:\n") + run->errors.mid(0, kShownErrors).join(u'\n');
    // The sizes shown for the folders that got files are computed again.
    FolderSizes::shared().contentsChanged(run->filled.values());
    setProgress(std::nullopt);
    setSelected({});
    setResultMessage(message, !run->errors.isEmpty() || run->removalFailed);
    run->ticket.end();
    Q_EMIT exportFinished();
}
