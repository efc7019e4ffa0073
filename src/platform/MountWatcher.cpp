#include "platform/MountWatcher.h"

#include "platform/MountTable.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

MountWatcher* MountWatcher::shared()
{
    static QPointer<MountWatcher> instance;
    QCoreApplication* app = QCoreApplication::instance();
    if (!instance && app)
        instance = new MountWatcher(app);
    return instance;
}

MountWatcher::MountWatcher(QObject* parent)
    : QObject(parent)
{
    m_fd = ::open(MountTable::systemFile, O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MountWatcher::handleActivated);
}

MountWatcher::~MountWatcher()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool MountWatcher::isWatching() const
{
    return m_notifier != nullptr;
}

void MountWatcher::handleActivated()
{
    // The kernel clears the condition when it reports it to poll(); reading the
    // file is not needed to re-arm the notifier.
    Q_EMIT mountsChanged();
}
