#include "features/StorageModel.h"

#include "core/FolderSizes.h"
#include "core/PaneWait.h"
#include "core/Volumes.h"
#include "platform/Background.h"
#include "platform/ByteCount.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"
#include "platform/VolumeName.h"

#include <QStorageInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

StorageModel::StorageModel(const QString& start, QObject* parent)
    : StorageModel(start, FolderSizes::shared(), parent)
{
}

StorageModel::StorageModel(const QString& start, FolderSizes& sizes, QObject* parent)
    : QAbstractListModel(parent)
    , m_sizes(sizes)
{
    show(Paths::standardized(start));
    connect(&m_sizes, &FolderSizes::sizesChanged, this, &StorageModel::scheduleResort);
    connect(&m_sizes, &FolderSizes::pendingChanged, this, &StorageModel::scheduleResort);
    connect(&m_sizes, &FolderSizes::sharedFilesCounted, this, &StorageModel::handleSharedFiles);
}

void StorageModel::show(const QString& folder)
{
    m_folder = folder;
    // Asks only the mount table and the local folders on the way.
    m_mayHang = Volumes::mayHang(folder);
    // The figures of a local volume stay until the next are read, a moment later; those
    // of a volume that may not answer are not shown for another folder's meanwhile.
    if (m_mayHang)
        m_volumeRead = false;
}

StorageModel::Volume StorageModel::Volume::of(const QString& folder)
{
    Volume volume;
    QStorageInfo info(folder);
    if (!info.isValid() || !info.isReady())
        return volume;
    volume.total = std::max<qint64>(0, info.bytesTotal());
    // The root reserve of the file system is not the user's.
    volume.free = std::max<qint64>(0, info.bytesAvailable());
    volume.mountPoint = info.rootPath();
    volume.label = VolumeName::label(volume.mountPoint);
    return volume;
}

void StorageModel::Volume::named()
{
    if (!mountPoint.isEmpty())
        name = VolumeName::of(mountPoint, label);
}

QString StorageModel::Volume::text() const
{
    return ByteCount::format(used()) + QStringLiteral(" belegt · ") + ByteCount::format(free)
           + QStringLiteral(" frei von ") + ByteCount::format(total);
}

QString StorageModel::volumeText() const
{
    return waitsForVolume() ? PaneWait::text() : m_volume.text();
}

bool StorageModel::waitsForListing() const
{
    return m_mayHang && m_listedFolder != m_folder;
}

bool StorageModel::waitsForVolume() const
{
    return m_mayHang && !m_volumeRead;
}

int StorageModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_sorted.size());
}

QVariant StorageModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FileItem& item = m_sorted.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return Paths::display(item.name);
    case Qt::ToolTipRole: return Paths::display(item.url());
    case urlRole: return item.url();
    case isFolderRole: return item.isFolder;
    case bytesRole: return bytes(item);
    case sizeTextRole: {
        if (isUnrequestedShare(item))
            return QStringLiteral("–");
        if (item.isFolder && m_sizes.isPending(item.url()) && !m_sizes.size(item.url()))
            return QStringLiteral("…");
        return ByteCount::format(bytes(item));
    }
    case shareTextRole: {
        const qint64 all = total();
        if (all < 1)
            return QString();
        return QString::asprintf("%.0f %%", double(bytes(item)) / double(all) * 100.0);
    }
    case barRole: {
        const qint64 reference = m_sorted.isEmpty() ? 1 : std::max<qint64>(1, bytes(m_sorted.first()));
        return double(bytes(item)) / double(reference);
    }
    default: return {};
    }
}

qint64 StorageModel::bytes(const FileItem& item) const
{
    const qint64 own = item.isFolder ? m_sizes.size(item.url()).value_or(0) : item.size;
    if (m_linked.isEmpty())
        return own;
    return std::max<qint64>(0, own - m_linked.givenAway(m_places.value(item.url(), -1)));
}

qint64 StorageModel::total() const
{
    qint64 sum = 0;
    for (const FileItem& item : m_entries)
        sum += bytes(item);
    return sum;
}

int StorageModel::computing() const
{
    int count = 0;
    for (const FileItem& item : m_entries) {
        if (item.isFolder && m_sizes.isPending(item.url()))
            ++count;
    }
    return count;
}

QString StorageModel::infoText() const
{
    if (waitsForListing())
        return PaneWait::text();
    QString text = QStringLiteral("Inhalt: ") + ByteCount::format(total());
    if (const int running = computing(); running > 0)
        text += QStringLiteral(" · berechne noch ") + QString::number(running) + QStringLiteral(" Ordner …");
    return text;
}

bool StorageModel::isUnrequestedShare(const FileItem& item) const
{
    return item.isFolder && m_shares.contains(item.url());
}

void StorageModel::load()
{
    const QString folder = m_folder;
    // Quitting does not wait for a volume that does not answer.
    QThreadPool& pool = m_mayHang ? Background::volumePool() : Background::pool();
    Background::run(
        this,
        [folder] { return list(folder); },
        [this, folder](const Listing& listing) { accept(folder, listing); }, pool);
    Background::run(
        this, [folder] { return Volume::of(folder); },
        [this, folder](const Volume& volume) {
            if (folder != m_folder)
                return;
            m_volume = volume;
            m_volume.named();
            m_volumeRead = true;
            Q_EMIT volumeChanged();
        },
        pool);
}

StorageModel::Listing StorageModel::list(const QString& folder)
{
    Listing listing;
    // An unreadable or vanished folder lists as empty. A link is what the folder holds,
    // not what it points to: it counts its own bytes, as du counts it, and is neither
    // walked nor entered (nor asked about a volume it may lead onto).
    listing.entries = FileItem::list(folder, FileItem::Hidden::include, FileItem::Links::asLinks).valueOr({});
    const UniqueFd fd(::open(Paths::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return listing;
    // Which of the entries that are not folders have more names than this one.
    for (int place = 0; place < listing.entries.size(); ++place) {
        const FileItem& item = listing.entries.at(place);
        if (item.isFolder)
            continue;
        struct statx info {};
        const QByteArray name = Paths::encode(item.fileName().toString());
        if (::statx(fd.get(), name.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO | STATX_NLINK,
                    &info)
                == 0
            && (info.stx_mask & STATX_NLINK) && info.stx_nlink > 1 && !S_ISDIR(info.stx_mode))
            listing.linked.append({place, {FolderWalker::FileId::of(info), item.size}});
    }
    return listing;
}

void StorageModel::accept(const QString& folder, const Listing& listing)
{
    // A listing of a folder the user has left meanwhile is dropped.
    if (folder != m_folder)
        return;
    m_entries = listing.entries;
    m_listedFolder = folder;
    // A file with several names counts in the first row that holds one, in the order
    // of the listing: the order in which the subfolders are walked (they are requested
    // in it), as du gives such a file to the first of its arguments that holds it. So
    // the rows add up to what one walk of the whole folder counts, each file once. A
    // subfolder tells which of its files have names elsewhere once it is walked.
    m_places.clear();
    m_places.reserve(m_entries.size());
    for (int place = 0; place < m_entries.size(); ++place)
        m_places.insert(m_entries.at(place).url(), place);
    m_linked.clear();
    for (const auto& [place, file] : listing.linked)
        m_linked.report(place, {file});
    m_shares.clear();
    QStringList folders;
    const bool local = Volumes::isLocal(folder);
    for (const FileItem& item : std::as_const(m_entries)) {
        if (!item.isFolder)
            continue;
        // A share mounted inside a local folder is left alone: it may be slow or hang.
        if (item.unresolved || (local && !Volumes::isLocal(item.url())))
            m_shares.append(item.url());
        else
            folders.append(item.url());
    }
    beginResetModel();
    m_sorted = m_entries;
    std::stable_sort(m_sorted.begin(), m_sorted.end(),
                     [this](const FileItem& a, const FileItem& b) { return bytes(a) > bytes(b); });
    endResetModel();
    m_sizes.request(folders, /*force=*/true);
    Q_EMIT listed();
    Q_EMIT figuresChanged();
}

void StorageModel::handleSharedFiles(const QString& url, const QList<FolderSizes::SharedFile>& files)
{
    const auto place = m_places.constFind(url);
    if (place == m_places.cend() || !m_entries.at(*place).isFolder)
        return;
    m_linked.report(*place, files);
    scheduleResort();
}

void StorageModel::open(const FileItem& item)
{
    if (!item.isFolder)
        return;
    m_history.append(m_folder);
    show(Paths::standardized(item.url()));
    Q_EMIT folderChanged();
    load();
}

bool StorageModel::goBack()
{
    if (m_history.isEmpty())
        return false;
    show(m_history.takeLast());
    Q_EMIT folderChanged();
    load();
    return true;
}

void StorageModel::scheduleResort()
{
    if (m_resortScheduled)
        return;
    m_resortScheduled = true;
    QMetaObject::invokeMethod(this, &StorageModel::resort, Qt::QueuedConnection);
}

void StorageModel::resort()
{
    m_resortScheduled = false;
    QList<FileItem> order = m_entries;
    std::stable_sort(order.begin(), order.end(), [this](const FileItem& a, const FileItem& b) { return bytes(a) > bytes(b); });
    if (order != m_sorted) {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        for (const QModelIndex& index : before) {
            const QString url = m_sorted.at(index.row()).url();
            const auto found = std::find_if(order.cbegin(), order.cend(), [&](const FileItem& i) { return i.url() == url; });
            after.append(createIndex(int(found - order.cbegin()), index.column()));
        }
        m_sorted = order;
        changePersistentIndexList(before, after);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    if (!m_sorted.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_sorted.size()) - 1));
    Q_EMIT figuresChanged();
}
