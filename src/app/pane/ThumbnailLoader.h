#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>

// Makes thumbnails on a pool of their own (shared by every loader, so pictures never
// wait behind other background work) and hands each one back on the main thread.
// Work that is no longer wanted is cancelled before it starts; a loader that goes
// cancels the rest, and what is still being made then is dropped.
class ThumbnailLoader final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThumbnailLoader)

public:
    explicit ThumbnailLoader(QObject* parent = nullptr);
    ~ThumbnailLoader() override;

    // Starts making the picture of `path` at `edge` pixels under `key`, unless that key
    // is already being made.
    void request(const QString& key, const QString& path, int edge);
    bool isPending(const QString& key) const { return m_pending.contains(key); }
    // Cancels the work of every key outside the set.
    void keepOnly(const QSet<QString>& keys);

Q_SIGNALS:
    // The finished picture; a null image when the file has none.
    void thumbnailReady(const QString& key, const QImage& image);

private:
    void finish(const QString& key, const QImage& image);

    QHash<QString, std::shared_ptr<std::atomic_bool>> m_pending;
};
