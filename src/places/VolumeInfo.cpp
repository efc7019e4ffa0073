/*
 * Finds a volume's label and capacity on a worker and keeps them for display. The constructor
 * starts read(), whose worker fills a Reading from a copied url; the result comes back to the
 * object, which stores all three values and then emits changed(). The static helpers work on the
 * numbers they are given alone.
 */
#include "places/VolumeInfo.h"

#include "platform/Background.h"
#include "platform/ByteCount.h"
#include "platform/Paths.h"
#include "platform/VolumeName.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>

namespace {

struct Reading {
    std::optional<QString> label;
    qint64 total = 0;
    qint64 free = 0;
};

Reading readVolume(const QString& url)
{
    Reading reading;
    reading.label = VolumeName::label(url);
    struct statvfs info {};
    int result = 0;
    // A signal can interrupt statvfs, so EINTR tries again; after another error both sizes stay 0
    // while the label is kept.
    do {
        result = ::statvfs(Paths::encode(url).constData(), &info);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        reading.total = qint64(info.f_blocks) * qint64(info.f_frsize);
        // f_bavail leaves out blocks reserved for root, so used() counts those as used.
        reading.free = qint64(info.f_bavail) * qint64(info.f_frsize);
    }
    return reading;
}

} // namespace

VolumeInfo::VolumeInfo(const QString& url, QObject* parent)
    : QObject(parent)
    , m_url(Paths::standardized(url))
{
    read();
}

QString VolumeInfo::shownName() const
{
    if (!m_name.isEmpty())
        return m_name;
    const QString last = Paths::fileName(m_url);
    return last.isEmpty() ? VolumeName::of(QStringLiteral("/"), std::nullopt) : last;
}

qint64 VolumeInfo::used(qint64 total, qint64 free)
{
    return std::max<qint64>(total - free, 0);
}

bool VolumeInfo::isCritical(qint64 total, qint64 free)
{
    // The first test prevents a division by zero while no total is known. Of 100, free 10 gives
    // 0.9 and false, free 9 gives 0.91 and true.
    return total > 0 && double(total - free) / double(total) > 0.9;
}

QString VolumeInfo::caption(qint64 total, qint64 free)
{
    return ByteCount::format(free) + QStringLiteral(" frei von ") + ByteCount::format(total);
}

void VolumeInfo::read()
{
    // Two threads: one hanging server still leaves room for the other volumes; quitting
    // does not wait for it.
    static QThreadPool& pool = Background::ownPool(2, Background::AtQuit::leave);
    const QString url = m_url;
    Background::run(
        this, [url] { return readVolume(url); },
        [this](const Reading& reading) {
            m_name = VolumeName::of(m_url, reading.label);
            m_total = reading.total;
            m_free = reading.free;
            Q_EMIT changed();
        },
        pool);
}
