#pragma once

#include "core/MediaItem.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QSet>
#include <QUuid>

#include <functional>

class PhotoLibrary;
class QCheckBox;
class QLabel;
class QToolButton;
class LightboxPicture;

// The photo sorter's large view of one group: each item on a black ground with its
// position and date, step buttons and the arrow keys, and the switch "Mitnehmen" (Space)
// that takes the item along or leaves it, written at once into the group's set of
// unticked items through the two functions given. Pictures of up to 2,000 pixels are
// decoded on a worker and shown only while their item is still the shown one.
class PhotoLightbox final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhotoLightbox)

public:
    struct Excluded {
        std::function<QSet<QString>()> read;
        std::function<void(const QSet<QString>&)> write;
    };
    static constexpr int kPictureEdge = 2000;
    // How a file's picture is made; tests slow it down.
    using Decoder = std::function<QImage(const QString& path, int edge)>;

    PhotoLightbox(QList<MediaItem> items, int index, Excluded excluded, PhotoLibrary& library,
                  QWidget* parent = nullptr);

    int index() const { return m_index; }
    void step(int amount);
    // The shown item is taken along.
    bool isOn() const;
    void setOn(bool on);
    const QImage& image() const { return m_image; }
    void setDecoder(Decoder decoder) { m_decoder = std::move(decoder); }

    QToolButton* leftButton() const { return m_left; }
    QToolButton* rightButton() const { return m_right; }
    QLabel* dateLabel() const { return m_date; }
    QCheckBox* onSwitch() const { return m_on; }
    QLabel* badge() const { return m_badge; }

Q_SIGNALS:
    void imageChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupViews();
    void refresh();
    void load();
    void place();

    QList<MediaItem> m_items;
    int m_index = 0;
    Excluded m_excluded;
    PhotoLibrary& m_library;
    Decoder m_decoder;
    QImage m_image;
    int m_request = 0;

    QLabel* m_position = nullptr;
    QLabel* m_date = nullptr;
    QCheckBox* m_on = nullptr;
    LightboxPicture* m_picture = nullptr;
    QToolButton* m_left = nullptr;
    QToolButton* m_right = nullptr;
    QLabel* m_badge = nullptr;
};
