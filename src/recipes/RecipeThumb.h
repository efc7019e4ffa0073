#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

// The recipe browser's picture: the recipe's picture fitted into the view with rounded
// corners, or an orange placeholder with a fork and knife when there is none or it
// cannot be read. Pictures are decoded at the shown size off the main thread and kept
// in a cache by path and modification time.
class RecipeThumb final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecipeThumb)

public:
    // A picture for a box of boxSize; the view takes that size unless fitToPicture is
    // set, in which case it shrinks to the picture once read.
    enum class Sizing { fixedBox, fitToPicture };
    RecipeThumb(const std::optional<QString>& url, QSize boxSize, Sizing sizing, QWidget* parent = nullptr);

    const std::optional<QString>& url() const { return m_url; }
    // True once the picture is read and shown (false while it loads or when there is none).
    bool showsPicture() const { return !m_image.isNull(); }

Q_SIGNALS:
    void pictureLoaded();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void requestPicture();

    std::optional<QString> m_url;
    QSize m_box;
    Sizing m_sizing;
    QImage m_image;
};
