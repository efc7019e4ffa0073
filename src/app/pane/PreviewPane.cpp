/*
 * Shows one file at a time as a picture, text, a video or a card with its icon and details.
 * setUrl() blanks the pane and starts load(), which reads the file in the background into a
 * Content; present() then fills the fitting page and brings it to the front. m_generation ties a
 * result to the request it answers, and m_kind tells which sort of page is showing. Whatever
 * cannot be read or played ends up as a card.
 */
#include "app/pane/PreviewPane.h"

#include "app/pane/PaneStyle.h"
#include "core/FileItem.h"
#include "core/Volumes.h"
#include "places/IconStore.h"
#include "platform/Background.h"
#include "platform/ByteCount.h"
#include "platform/FileRead.h"
#include "platform/FileTypes.h"
#include "platform/Paths.h"
#include "platform/Thumbnailer.h"

#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <functional>

#ifdef ORVALIS_HAVE_MULTIMEDIA
#include "platform/VideoLibrary.h"

#include <QToolButton>
#include <QUrl>
#endif

namespace {

constexpr int kImageEdge = 1600;
// The most that is read of a text file, so a huge log costs no more than a middling one.
constexpr qint64 kTextBytes = 256 * 1024;

// Pictures are ruled out first because a type can conform to several of these at once, as a
// picture format written in XML may.
bool isTextType(FileTypes::Conformances types)
{
    using C = FileTypes::Conformance;
    return !types.testFlag(C::Image)
        && types.testAnyFlags(C::PlainText | C::SourceCode | C::Script | C::Json | C::Xml);
}

// The beginning of a text file; nothing for files that hold binary data.
std::optional<QString> readText(const QString& path)
{
    const std::unique_ptr<QFile> file = FileRead::device(path);
    if (!file)
        return std::nullopt;
    const QByteArray bytes = file->read(kTextBytes);
    // A zero byte marks the file as binary. UTF-16 text with plain Latin letters holds such bytes
    // too and so gets the card.
    if (bytes.contains('\0'))
        return std::nullopt;
    // The decoder keeps an incomplete last character back without reporting an error. Bytes that
    // are wrong in UTF-8 do report one, and the text is then read as Latin-1, which has a
    // character for each byte.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // A cut through the last character is no reason to give up on UTF-8.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    // A file of exactly 262144 bytes is shown whole and gets no mark.
    if (file->size() > kTextBytes)
        text += QStringLiteral("\n…");
    return text;
}

} // namespace

#ifdef ORVALIS_HAVE_MULTIMEDIA
// The video page: the player's picture and a button that starts and pauses it. The
// player comes from the video module, loaded with the first video shown; without it
// every video gets the card.
class PreviewVideo final : public QWidget {
public:
    // Called when the player cannot play the file.
    std::function<void()> onFailure;

    explicit PreviewVideo(QWidget* parent)
        : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        const VideoLibrary* library = VideoLibrary::get();
        // m_player stays null and the page blank; setSource() then reports the failure.
        if (!library)
            return;
        m_player = library->make(this, false);
        column->addWidget(m_player->screen(), 1);
        auto* play = new QToolButton(this);
        play->setText(QStringLiteral("▶"));
        play->setAutoRaise(true);
        column->addWidget(play, 0, Qt::AlignHCenter);
        connect(play, &QToolButton::clicked, this, [this] {
            if (m_player->isPlaying())
                m_player->pause();
            else
                m_player->play();
        });
        // The label follows the player's report and not the click, so it is also right when
        // playing stops in another way.
        m_player->onPlayingChanged = [play](bool playing) {
            play->setText(playing ? QStringLiteral("❚❚") : QStringLiteral("▶"));
        };
        // Looks the page's own callback up at the time of the failure, as present() sets a new one
        // for each video.
        m_player->onFailure = [this](const QString&) {
            if (onFailure)
                onFailure();
        };
    }

    void setSource(const QString& path)
    {
        // A direct call would show the card from inside present(), which would then put the video
        // page in front of it.
        if (!m_player) {
            // Once the page is shown, as a failing player reports.
            if (!path.isEmpty())
                QMetaObject::invokeMethod(this, [this] {
                    if (onFailure)
                        onFailure();
                }, Qt::QueuedConnection);
            return;
        }
        // An empty path stops the player and leaves it without a file; setUrl() clears the page
        // this way.
        m_player->stop();
        m_player->setSource(path.isEmpty() ? QUrl() : Paths::fileUrl(path));
    }

private:
    VideoPlayer* m_player = nullptr;
};
#else
// Stands in when there is no multimedia support, so that present() compiles unchanged. load()
// never chooses Kind::video in that case.
class PreviewVideo final : public QWidget {
public:
    std::function<void()> onFailure;

    explicit PreviewVideo(QWidget* parent)
        : QWidget(parent)
    {
    }
    void setSource(const QString&) {}
};
#endif

// What the background read hands to the pane. The picture is a QImage because a QPixmap belongs to
// the GUI thread. The item is empty when the entry could not be read, and the kind stays a card
// unless load() finds something better.
struct PreviewPane::Content {
    QString url;
    Kind kind = Kind::card;
    QImage image;
    QString text;
    std::optional<FileItem> item;
};

PreviewPane::PreviewPane(QWidget* parent)
    : QWidget(parent)
{
    setupViews();
}

PreviewPane::~PreviewPane() = default;

// Builds the pages once; later files just refill them. The video page is missing here, as
// present() adds it with the first video.
void PreviewPane::setupViews()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    m_empty = new QWidget(m_stack);
    m_stack->addWidget(m_empty);

    m_imageLabel = new QLabel(m_stack);
    m_imageLabel->setAlignment(Qt::AlignCenter);
    // Pictures and pages stand on the window's colour, so white pages keep their edge.
    m_imageLabel->setBackgroundRole(QPalette::Window);
    m_imageLabel->setAutoFillBackground(true);
    // A label otherwise asks for at least its pixmap's size, and the pane could not be made
    // smaller than the picture it shows.
    m_imageLabel->setMinimumSize(1, 1);
    m_stack->addWidget(m_imageLabel);

    m_text = new QPlainTextEdit(m_stack);
    m_text->setReadOnly(true);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_stack->addWidget(m_text);

    m_card = new QWidget(m_stack);
    auto* card = new QVBoxLayout(m_card);
    card->setContentsMargins(16, 16, 16, 16);
    card->addStretch(1);
    m_cardIcon = new QLabel(m_card);
    m_cardIcon->setAlignment(Qt::AlignCenter);
    card->addWidget(m_cardIcon);
    m_cardName = new QLabel(m_card);
    m_cardName->setAlignment(Qt::AlignCenter);
    m_cardName->setWordWrap(true);
    QFont bold = font();
    bold.setBold(true);
    m_cardName->setFont(bold);
    card->addWidget(m_cardName);
    m_cardDetails = new QLabel(m_card);
    m_cardDetails->setAlignment(Qt::AlignCenter);
    m_cardDetails->setWordWrap(true);
    QPalette secondary = m_cardDetails->palette();
    secondary.setColor(QPalette::WindowText, PaneStyle::secondaryText(secondary));
    m_cardDetails->setPalette(secondary);
    card->addWidget(m_cardDetails);
    card->addStretch(1);
    m_stack->addWidget(m_card);
}

void PreviewPane::setUrl(const std::optional<QString>& url)
{
    // Setting the same file again does not read it anew.
    if (url == m_url)
        return;
    m_url = url;
    // Counted up for an empty url as well, which outdates a load still running. Going from A to B
    // and back to A makes requests 1, 2 and 3; comparing urls would let the result of 1 through,
    // the number admits just 3.
    const int generation = ++m_generation;
    // Reset before the player is cleared, so that a failure it reports meanwhile finds no video
    // showing and brings up no card.
    m_kind = Kind::none;
    m_image = QImage();
    if (m_video)
        m_video->setSource(QString());
    m_stack->setCurrentWidget(m_empty);
    if (url)
        load(*url, generation);
}

void PreviewPane::load(const QString& url, int generation)
{
    // Judged by the name's extension, not by the content.
    const FileTypes::Conformances types = FileTypes::conformances(Paths::extension(Paths::fileName(url)));
#ifdef ORVALIS_HAVE_MULTIMEDIA
    const bool video = types.testFlag(FileTypes::Conformance::Movie);
#else
    const bool video = false;
#endif
    // The worker captures copies and not the pane, so it touches no widget; the second function
    // does that. Volumes that may hang get a pool of their own, where a stalled read does not hold
    // up the others.
    Background::run(
        this,
        [url, types, video] {
            Content content;
            content.url = url;
            content.item = FileItem::read(url);
            // Folders and entries that cannot be read skip all the branches below and stay cards.
            const bool file = content.item && !content.item->isFolder;
            // The player opens the file by name and would wait on a pipe named like
            // a video: only a regular file is handed to it.
            if (file && video && FileRead::device(url)) {
                content.kind = Kind::video;
            } else if (file && Thumbnailer::mayHaveThumbnail(url)) {
                // Thumbnails come before text: a type that has both is shown as a picture, and if
                // making it fails the result is the card, not the text.
                content.image = Thumbnailer::make(url, kImageEdge);
                content.kind = content.image.isNull() ? Kind::card : Kind::image;
            } else if (file && isTextType(types)) {
                const std::optional<QString> text = readText(url);
                content.kind = text ? Kind::text : Kind::card;
                content.text = text.value_or(QString());
            }
            return content;
        },
        [this, generation](const Content& content) {
            // A result for a file the pane no longer shows is dropped.
            if (m_generation == generation)
                present(content);
        },
        Volumes::mayHang(url) ? Background::volumePool() : Background::pool());
}

void PreviewPane::present(const Content& content)
{
    m_kind = content.kind;
    switch (content.kind) {
    case Kind::image:
        m_image = content.image;
        m_stack->setCurrentWidget(m_imageLabel);
        // A new picture has to be fitted at once, as the next fitting comes only with a resize.
        updateImage();
        break;
    case Kind::text:
        m_text->setPlainText(content.text);
        m_stack->setCurrentWidget(m_text);
        break;
    case Kind::video:
        // Made with the first video and kept for the later ones.
        if (!m_video) {
            m_video = new PreviewVideo(m_stack);
            m_stack->addWidget(m_video);
        }
        // A video the player cannot play gets the card instead.
        m_video->onFailure = [this, content] {
            // A late report about an earlier file, or one that comes after the card is up, is
            // ignored.
            if (m_url == content.url && m_kind == Kind::video) {
                Content card = content;
                card.kind = Kind::card;
                present(card);
            }
        };
        // The callback is set before the source, so a failure during this call is not missed.
        m_video->setSource(content.url);
        m_stack->setCurrentWidget(m_video);
        break;
    case Kind::none:
    case Kind::card: {
        // Kind::none also lands here, and shownText() needs to know that it is the card that
        // shows.
        m_kind = Kind::card;
        const bool folder = content.item && content.item->isFolder;
        m_cardIcon->setPixmap(IconStore::shared().icon(content.url, folder).pixmap(QSize(128, 128), devicePixelRatioF()));
        m_cardName->setText(Paths::fileName(content.url));
        QStringList details;
        // Without an item the card has just the icon and the name; a folder shows its kind but no
        // size.
        if (content.item) {
            details << content.item->kind;
            if (!folder)
                details << ByteCount::format(content.item->size);
        }
        m_cardDetails->setText(details.join(u'\n'));
        m_stack->setCurrentWidget(m_card);
        break;
    }
    }
    // Sent for each page shown, so a video that falls back to the card sends it twice. Blanking
    // the pane sends nothing.
    Q_EMIT previewShown();
}

// Read back from the widgets, so long text comes cut and with its closing mark, as the user sees
// it.
QString PreviewPane::shownText() const
{
    switch (m_kind) {
    case Kind::text: return m_text->toPlainText();
    case Kind::card: return m_cardName->text() + u'\n' + m_cardDetails->text();
    case Kind::none:
    case Kind::image:
    case Kind::video: return {};
    }
    return {};
}

void PreviewPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateImage();
}

// Scales from the full m_image each time, so repeated resizing does not blur the picture further.
// m_image is null unless a picture is showing, which makes the call harmless for the other pages.
void PreviewPane::updateImage()
{
    if (m_image.isNull())
        return;
    const QSize room = m_imageLabel->size() - QSize(16, 16);
    if (room.isEmpty())
        return;
    // The room is in points and the picture in pixels. At a ratio of 2, a room of 400 x 300 holds
    // 800 x 600 pixels: a picture of 1600 x 1200 is scaled to that, one of 100 x 100 keeps its
    // size and covers 50 x 50 points. Without the ratio on the pixmap both would come out twice as
    // large.
    const qreal ratio = devicePixelRatioF();
    // Pictures are never enlarged beyond their pixels.
    const QSize target = m_image.size().scaled(room * ratio, Qt::KeepAspectRatio).boundedTo(m_image.size());
    QPixmap pixmap = QPixmap::fromImage(m_image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    m_imageLabel->setPixmap(pixmap);
}
