#include "app/pane/ThumbnailLoader.h"

#include "platform/Background.h"
#include "platform/Thumbnailer.h"

#include <QThread>

#include <algorithm>
#include <optional>

namespace {

// Decoding pictures is heavy; half the cores at most leave room for everything else,
// two at least, so that a picture whose file does not answer holds none of the others,
// nor quitting.
QThreadPool& thumbnailPool()
{
    static QThreadPool& pool =
        Background::ownPool(std::clamp(QThread::idealThreadCount() / 2, 2, 4), Background::AtQuit::leave);
    return pool;
}

} // namespace

ThumbnailLoader::ThumbnailLoader(QObject* parent)
    : QObject(parent)
{
}

ThumbnailLoader::~ThumbnailLoader()
{
    for (const auto& cancelled : std::as_const(m_pending))
        cancelled->store(true);
}

void ThumbnailLoader::request(const QString& key, const QString& path, int edge)
{
    if (m_pending.contains(key))
        return;
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_pending.insert(key, cancelled);
    Background::run(
        this,
        [path, edge, cancelled]() -> std::optional<QImage> {
            if (cancelled->load())
                return std::nullopt;
            QImage image = Thumbnailer::make(path, edge);
            if (cancelled->load())
                return std::nullopt;
            return image;
        },
        [this, key](const std::optional<QImage>& image) {
            if (image)
                finish(key, *image);
        },
        thumbnailPool());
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
