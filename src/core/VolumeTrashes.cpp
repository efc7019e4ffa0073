#include "core/VolumeTrashes.h"

#include "core/PaneListing.h"
#include "core/Volumes.h"
#include "platform/Paths.h"

#include <QSet>

#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

// One read on a thread of its own, and what its reader takes of it.
struct Slot {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<QList<VolumeTrashes::Listing>> result;
    bool abandoned = false; // the reader stopped waiting
};

} // namespace

// What is known of the volumes that may not answer, by their top folders; shared with
// the reads that outlive their readers.
struct VolumeTrashes::State {
    struct Volume {
        bool reading = false; // a read waits for the volume
        std::optional<QList<Listing>> late; // what a read found after its reader had gone
        bool lateHidden = false;
        SteadyClock::time_point lateAt;
    };
    std::mutex mutex;
    QHash<QString, Volume> volumes;
};

VolumeTrashes& VolumeTrashes::shared()
{
    // Never destroyed: a read that waits for a share may come back at any time.
    static VolumeTrashes* instance = new VolumeTrashes;
    return *instance;
}

VolumeTrashes::VolumeTrashes(QObject* parent)
    : QObject(parent)
    , m_state(std::make_shared<State>())
    , m_back(Background::Handback::to(this))
{
}

VolumeTrashes::~VolumeTrashes() = default;

QList<VolumeTrashes::Listing> VolumeTrashes::readVolume(const QString& topDir, bool hidden)
{
    QList<Listing> listings;
    for (const QString& files : Trash::volumeFilesFolders({topDir})) {
        Expected<QList<FileItem>> items = FileItem::list(files, hidden ? FileItem::Hidden::include : FileItem::Hidden::skip);
        struct stat info {};
        if (!items || ::stat(Paths::encode(files).constData(), &info) != 0)
            continue;
        PaneListing::presentPrograms(*items);
        // What emptying deletes is the item listed, not whatever takes its name later.
        QStringList paths;
        for (const FileItem& item : std::as_const(*items))
            paths.append(item.url());
        listings.append(Listing{files, std::move(*items), Trash::identify(paths), quint64(info.st_dev), quint64(info.st_ino)});
    }
    return listings;
}

QList<VolumeTrashes::Listing> VolumeTrashes::read(bool hidden)
{
    const QStringList tops = Trash::volumeTopDirs();
    std::vector<bool> mayHang(size_t(tops.size()));
    for (size_t i = 0; i < mayHang.size(); ++i)
        mayHang[i] = Volumes::mayHangAsWritten(tops.at(qsizetype(i)));
    std::vector<std::optional<QList<Listing>>> found(size_t(tops.size()));
    std::vector<std::pair<size_t, std::shared_ptr<Slot>>> waiting;
    const SteadyClock::time_point start = SteadyClock::now();
    // The volumes that may not answer first, each on a worker of its own that quitting
    // leaves, so that they are read while the others are.
    for (size_t i = 0; i < size_t(tops.size()); ++i) {
        const QString& top = tops.at(qsizetype(i));
        if (!mayHang[i])
            continue;
        {
            std::lock_guard lock(m_state->mutex);
            State::Volume& volume = m_state->volumes[top];
            if (volume.late && volume.lateHidden == hidden && start - volume.lateAt < kWait) {
                found[i] = volume.late;
                continue;
            }
            // Still waiting for its last answer: it does not answer now either.
            if (volume.reading)
                continue;
            volume.reading = true;
            volume.late.reset();
        }
        auto slot = std::make_shared<Slot>();
        Background::start(
            [state = m_state, back = m_back, self = this, slot, top, hidden] {
                QList<Listing> result = readVolume(top, hidden);
                bool late = false;
                {
                    std::lock_guard lock(slot->mutex);
                    late = slot->abandoned;
                    if (!late) {
                        slot->result = result;
                        slot->done.notify_all();
                    }
                }
                {
                    std::lock_guard lock(state->mutex);
                    State::Volume& volume = state->volumes[top];
                    volume.reading = false;
                    if (late) {
                        volume.late = std::move(result);
                        volume.lateHidden = hidden;
                        volume.lateAt = SteadyClock::now();
                    }
                }
                if (late)
                    back->post([self] { Q_EMIT self->answered(); });
            },
            Background::volumePool());
        waiting.emplace_back(i, std::move(slot));
    }
    for (size_t i = 0; i < size_t(tops.size()); ++i) {
        if (!mayHang[i])
            found[i] = readVolume(tops.at(qsizetype(i)), hidden);
    }
    const SteadyClock::time_point deadline = start + kWait;
    for (auto& [index, slot] : waiting) {
        std::unique_lock lock(slot->mutex);
        if (slot->done.wait_until(lock, deadline, [&slot = slot] { return slot->result.has_value(); }))
            found[index] = std::move(slot->result);
        else
            slot->abandoned = true;
    }

    // A volume mounted twice (a bind mount) shows its Trash once, where it is met first.
    QList<Listing> listings;
    QSet<QPair<quint64, quint64>> seen;
    for (std::optional<QList<Listing>>& volume : found) {
        if (!volume)
            continue;
        for (Listing& listing : *volume) {
            if (seen.contains({listing.device, listing.inode}))
                continue;
            seen.insert({listing.device, listing.inode});
            listings.append(std::move(listing));
        }
    }
    return listings;
}
