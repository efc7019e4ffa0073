// The entry of the module that plays videos through Qt Multimedia (see VideoLibrary.h).
// Everything else in the module is hidden.
#include "platform/VideoLibrary.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVideoWidget>

namespace {

// One object is both the widget that shows the picture and the player interface: calls pass on to
// m_player, whose signals come back through onPlayingChanged and onFailure.
class ScreenPlayer final : public QVideoWidget, public VideoPlayer {
public:
    ScreenPlayer(QWidget* parent, bool withSound)
        : QVideoWidget(parent)
        , m_player(new QMediaPlayer(this))
    {
        // Without an audio output a QMediaPlayer plays silently.
        if (withSound)
            m_player->setAudioOutput(new QAudioOutput(m_player));
        m_player->setVideoOutput(this);
        QObject::connect(
            m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
                // Checked at each signal, so the callback may be set after construction or stay
                // empty; pausing and stopping both report false.
                if (onPlayingChanged)
                    onPlayingChanged(state == QMediaPlayer::PlayingState);
            });
        QObject::connect(
            m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& reason) {
                if (onFailure)
                    onFailure(reason);
            });
    }

    QWidget* screen() override { return this; }
    QMediaPlayer* player() override { return m_player; }
    void setSource(const QUrl& url) override { m_player->setSource(url); }
    void play() override { m_player->play(); }
    void pause() override { m_player->pause(); }
    void stop() override { m_player->stop(); }
    bool isPlaying() const override { return m_player->playbackState() == QMediaPlayer::PlayingState; }

private:
    QMediaPlayer* m_player;
};

} // namespace

// C linkage keeps the name unmangled for a lookup by symbol; the caller has to cast the result
// back to const VideoLibrary*.
extern "C" __attribute__((visibility("default"))) const void* orvalis_video_library()
{
    // Built once, on the first call, even when several threads arrive together.
    static const VideoLibrary table = [] {
        VideoLibrary t;
        // A parent widget deletes the player with itself; without one, the caller has to.
        t.make = [](QWidget* parent, bool withSound) -> VideoPlayer* { return new ScreenPlayer(parent, withSound); };
        return t;
    }();
    return &table;
}
