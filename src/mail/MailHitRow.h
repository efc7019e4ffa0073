#pragma once

#include "mail/MailRecords.h"

#include <QImage>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class BusySpinner;
class LinesLabel;
class MailScanner;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QToolButton;

// The two-part switch "Privat | Geschäftlich" of the given width: hands back its two
// buttons and calls picked with the area the user clicks.
QWidget* makeAreaSwitch(QWidget* parent, int width, QToolButton*& privat, QToolButton*& business,
                        const std::function<void(MailArea)>& picked);

// Asks the application's folder chooser; a chosen folder is handed to chosen on the
// main thread while receiver lives (a row may be gone by the time the user answers).
void askFolder(const QString& title, const QString& prompt, QObject* receiver,
               std::function<void(const QString&)> chosen);

// One attachment of a receipt row as a 66 × 88 card: the thumbnail, made on a worker
// at twice that size the first time the card is painted (so only for rows on screen)
// and kept per file for the session within a size limit, or a spinner while there is
// none. A file that gives no thumbnail keeps its spinner. A click anywhere on the
// card reports it.
class DocThumb final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DocThumb)

public:
    static constexpr QSize size{66, 88};

    explicit DocThumb(const QString& url, QWidget* parent = nullptr);

    // The thumbnails kept for the session may take this many bytes; past it the least
    // recently shown go first.
    static constexpr qsizetype defaultCacheBytes = qsizetype(32) * 1024 * 1024;
    static void setCacheLimit(qsizetype bytes);
    static bool isCached(const QString& url);

    const QString& url() const { return m_url; }
    // The thumbnail once made, else a null image.
    const QImage& image() const { return m_image; }

    QSize sizeHint() const override { return size; }

Q_SIGNALS:
    void clicked(const QString& url);
    // The worker is through: made tells whether a thumbnail came (nothing is shown
    // to the user when none did).
    void tried(bool made);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void request();

    QString m_url;
    QImage m_image;
    bool m_requested = false;
    BusySpinner* m_spinner = nullptr;
};

// One found receipt of the receipt screen: tick, up to two attachment cards, what
// it is, subject and sender line, the area switch, the chip of an own folder, the
// folder button and the hide button. The row writes through its hit's id into the
// scanner, so an answer that comes late lands on that hit or, when it left the
// list, nowhere. The screen updates the row in place.
class MailHitRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailHitRow)

public:
    MailHitRow(MailScanner& scanner, const MailHit& hit, QWidget* parent = nullptr);

    const QUuid& id() const { return m_hit.id; }
    // The hit as listed now; the ticks and previews are read from the scanner.
    void setHit(const MailHit& hit);
    void updateTick();
    void updatePreviews();

    // The preview cards shown now (none while loading or without files).
    QList<DocThumb*> thumbs() const;
    // The title of the folder chooser of this row.
    static QString chooserTitle(const QString& subject);

Q_SIGNALS:
    // A card was clicked: the screen previews the file.
    void previewRequested(const QString& url);

private:
    void chooseFolder();

    MailScanner& m_scanner;
    MailHit m_hit;
    std::optional<QStringList> m_shownPreviews;
    QCheckBox* m_tick = nullptr;
    QHBoxLayout* m_thumbs = nullptr;
    QLabel* m_kindIcon = nullptr;
    QLabel* m_kind = nullptr;
    LinesLabel* m_subject = nullptr;
    QLabel* m_detail = nullptr;
    QToolButton* m_privat = nullptr;
    QToolButton* m_business = nullptr;
    QWidget* m_areaSwitch = nullptr;
    QToolButton* m_chip = nullptr;
    QToolButton* m_folder = nullptr;
    QToolButton* m_hide = nullptr;
};
