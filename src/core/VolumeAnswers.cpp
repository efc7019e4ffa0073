#include "core/VolumeAnswers.h"

#include "platform/Background.h"
#include "platform/Paths.h"

#include <QTimer>

#include <sys/vfs.h>

namespace {

// How long after an answer the volume is asked again, while it is watched.
constexpr int kAgainMs = 1000;

} // namespace

VolumeAnswers::VolumeAnswers(QObject* parent) : QObject(parent) {}

VolumeAnswers::~VolumeAnswers() = default;

void VolumeAnswers::watch(const QString& volume)
{
    if (!volume.isEmpty() && !m_looks.contains(volume))
        look(volume);
}

void VolumeAnswers::forget()
{
    m_looks.clear();
}

void VolumeAnswers::look(const QString& volume)
{
    Look& look = m_looks[volume];
    look.pending = true;
    look.silent = false;
    const quint64 round = look.round = ++m_rounds;
    // A volume that does not answer keeps the worker; the channel drops the answer
    // once this object is gone.
    Background::run(
        this,
        [encoded = Paths::encode(volume)] {
            // The volume's own figures: no cache of the kernel answers for a share or a
            // FUSE volume, which must answer itself.
            struct statfs info {};
            (void)::statfs(encoded.constData(), &info);
        },
        [this, volume, round] {
            const auto answered = m_looks.find(volume);
            if (answered == m_looks.end() || answered->round != round)
                return;
            answered->pending = false;
            answered->silent = false;
            Q_EMIT changed();
            QTimer::singleShot(kAgainMs, this, [this, volume, round] {
                const auto again = m_looks.constFind(volume);
                if (again != m_looks.cend() && again->round == round)
                    this->look(volume);
            });
        },
        Background::volumePool());
    // The silence begins by this timer alone, so that the state changes exactly when the
    // change is announced.
    QTimer::singleShot(int(kSilentAfter.count()), Qt::PreciseTimer, this, [this, volume, round] {
        const auto waited = m_looks.find(volume);
        if (waited == m_looks.end() || !waited->pending || waited->round != round)
            return;
        waited->silent = true;
        Q_EMIT changed();
    });
}

VolumeAnswers::State VolumeAnswers::state(const QString& volume) const
{
    const auto found = m_looks.constFind(volume);
    if (found == m_looks.cend() || !found->pending)
        return State::answers;
    return found->silent ? State::silent : State::unknown;
}
