#pragma once

#include <QString>
#include <QUrl>

#include <cstddef>
#include <functional>

class QMediaPlayer;
class QWidget;

// A video player: its screen, a widget that also owns the player, and the player's
// controls. Made by the module that carries Qt Multimedia (VideoLibrary), which the
// program opens the first time a video is played rather than at every start.
class VideoPlayer {
public:
    virtual ~VideoPlayer() = default;

    // The screen; deleting it ends the player.
    virtual QWidget* screen() = 0;
    // Qt Multimedia's player behind it, for those who link Qt Multimedia themselves.
    virtual QMediaPlayer* player() = 0;
    virtual void setSource(const QUrl& url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

    // Called when playing starts or ends, and with the player's reason when it cannot play.
    std::function<void(bool playing)> onPlayingChanged;
    std::function<void(const QString& reason)> onFailure;
};

struct VideoLibrary {
    size_t size = sizeof(VideoLibrary);

    // A player whose screen is a child of parent, with sound or silent.
    VideoPlayer* (*make)(QWidget* parent, bool withSound);

    // The module's table, loaded on the first call; null when the module or Qt
    // Multimedia is missing, and then failure() says so in German.
    static const VideoLibrary* get();
    static QString failure();
};
