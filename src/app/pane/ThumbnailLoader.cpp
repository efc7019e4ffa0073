#include "app/pane/ThumbnailLoader.h"

#include "platform/MainThread.h"
#include "platform/Thumbnailer.h"

#include <QPointer>

ThumbnailLoader::ThumbnailLoader(QObject* parent)
    : QObject(parent)
{
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
}

ThumbnailLoader::~ThumbnailLoader()
{
    for (const auto& cancelled : std::as_const(m_pending))
        cancelled->store(true);
    m_pool.clear();
    m_pool.waitForDone();
}

void ThumbnailLoader::request(const QString& key, const QString& path, int edge)
{
    if (m_pending.contains(key))
        return;
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_pending.insert(key, cancelled);
    QPointer<ThumbnailLoader> guard(this);
    m_pool.start([guard, key, path, edge, cancelled] {
        if (cancelled->load())
            return;
        QImage image = Thumbnailer::make(path, edge);
        if (cancelled->load())
            return;
        MainThread::post([guard, key, image = std::move(image)] {
            if (guard)
                guard->finish(key, image);
        });
    });
}

void ThumbnailLoader::keepOnly(const QSet<QString>& keys)
{
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (keys.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->store(true);
        it = m_pending.erase(it);
    }
}

void ThumbnailLoader::finish(const QString& key, const QImage& image)
{
    const auto found = m_pending.constFind(key);
    // A result whose request was cancelled meanwhile is not wanted any more.
    if (found == m_pending.cend() || found.value()->load())
        return;
    m_pending.erase(found);
    Q_EMIT thumbnailReady(key, image);
}
