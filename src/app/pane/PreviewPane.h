#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class PreviewVideo;

// A preview of one file beside the panes: pictures and the first page of PDF documents
// as pictures, text files as text, videos in a player where the program is built with
// Qt Multimedia, and anything else as a card with icon, name, kind and size. Content is
// read on a worker thread; the same file given again is not read again.
class PreviewPane final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewPane)

public:
    enum class Kind { none, image, text, video, card };

    explicit PreviewPane(QWidget* parent = nullptr);
    ~PreviewPane() override;

    // Shows the file, or nothing. Giving the file already shown changes nothing.
    void setUrl(const std::optional<QString>& url);
    const std::optional<QString>& url() const { return m_url; }

    // What the pane shows now; `none` also while the content is still being read.
    Kind shownKind() const { return m_kind; }
    // The text of the card or of the text preview (for tests).
    QString shownText() const;

Q_SIGNALS:
    // The content for the current file has been read and is shown.
    void previewShown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Content;

    void setupViews();
    void load(const QString& url, int generation);
    void present(const Content& content);
    void updateImage();

    std::optional<QString> m_url;
    Kind m_kind = Kind::none;
    int m_generation = 0;
    QImage m_image;

    QStackedWidget* m_stack = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_imageLabel = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QWidget* m_card = nullptr;
    QLabel* m_cardIcon = nullptr;
    QLabel* m_cardName = nullptr;
    QLabel* m_cardDetails = nullptr;
    PreviewVideo* m_video = nullptr;
};
