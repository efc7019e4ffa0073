/*
 * Builds one row of the mail hit list and the small picture cards shown in it. A row pulls its
 * state from MailScanner: setHit() fills labels and switch from a hit, while updateTick() and
 * updatePreviews() look up the chosen set and the previews by the ids of the hit stored last.
 * Clicks go the other way, straight into the scanner. A card loads its picture in the background
 * when first painted and shares it through a cache for the session, so rebuilt rows can show it at
 * once.
 */
#include "mail/MailHitRow.h"

#include "core/FolderChooser.h"
#include "mail/MailScanner.h"
#include "platform/Background.h"
#include "platform/BusySpinner.h"
#include "platform/DateText.h"
#include "platform/LinesLabel.h"
#include "platform/SymbolIcons.h"
#include "platform/Thumbnailer.h"

#include <QButtonGroup>
#include <QCache>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

// Makes one segment per area and hands the two buttons back through the reference parameters; an
// area other than privat lands in business. The button group is exclusive, so checking one segment
// unchecks the other.
QWidget* makeAreaSwitch(QWidget* parent, int width, QToolButton*& privat, QToolButton*& business,
                        const std::function<void(MailArea)>& picked)
{
    auto* areaSwitch = new QWidget(parent);
    areaSwitch->setFixedWidth(width);
    auto* segments = new QHBoxLayout(areaSwitch);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    auto* group = new QButtonGroup(areaSwitch);
    for (MailArea area : allMailAreas) {
        auto* segment = new QToolButton(areaSwitch);
        segment->setText(toText(area));
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(segment);
        segments->addWidget(segment);
        (area == MailArea::privat ? privat : business) = segment;
        // Listens to clicked, not toggled: setChecked() from code does not emit clicked, so
        // showing a hit's area never reports it back as a choice. A click on the segment already
        // checked does call picked again.
        QObject::connect(segment, &QToolButton::clicked, areaSwitch, [picked, area] { picked(area); });
    }
    return areaSwitch;
}

namespace {

// Thumbnails made this session, by file, weighed by their bytes: past the limit the
// least recently shown go first. Main thread only.
QCache<QString, QImage>& thumbCache()
{
    // The cache owns its images and may delete them on a later insert, so callers copy what
    // object() returns instead of keeping the pointer.
    static QCache<QString, QImage> cache(DocThumb::defaultCacheBytes);
    return cache;
}

// Twice the card, so the picture stays sharp on a high-density screen.
constexpr int thumbEdge = 352;
constexpr int thumbSpacing = 4;

QLabel* symbolLabel(const QString& symbol, const QColor& tint, int edge, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::icon(symbol, tint).pixmap(edge, edge));
    return label;
}

// A borderless symbol button; where the theme lacks the symbol it shows fallback.
QToolButton* flatButton(const QString& symbol, const QString& help, QWidget* parent, const QString& fallback = {})
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    const QIcon icon = SymbolIcons::icon(symbol);
    button->setIcon(icon);
    if (icon.isNull())
        button->setText(fallback);
    button->setToolTip(help);
    return button;
}

} // namespace

// --- DocThumb ---

DocThumb::DocThumb(const QString& url, QWidget* parent)
    : QWidget(parent)
    , m_url(url)
    , m_spinner(new BusySpinner(14, this))
{
    setFixedSize(size);
    setToolTip(QStringLiteral("Klick: groß ansehen"));
    setCursor(Qt::PointingHandCursor);
    m_spinner->move((size.width() - m_spinner->sizeHint().width()) / 2,
                    (size.height() - m_spinner->sizeHint().height()) / 2);
    // A hit in the cache counts as requested, so painting starts no load and tried is not emitted
    // for this card. Copying the QImage shares its pixels and keeps them alive after the cache
    // drops its entry.
    if (const QImage* cached = thumbCache().object(url)) {
        m_image = *cached;
        m_requested = true;
        m_spinner->hide();
    }
}

// Lowering the limit evicts at once, but cards on display keep their pictures because each holds
// its own copy.
void DocThumb::setCacheLimit(qsizetype bytes)
{
    thumbCache().setMaxCost(bytes);
}

bool DocThumb::isCached(const QString& url)
{
    return thumbCache().contains(url);
}

// Starts the load at most once per card. The flag is set before the work begins, so repeated
// paints meanwhile do nothing, and it is never reset, so a failed picture is not tried again by
// this card.
void DocThumb::request()
{
    if (m_requested)
        return;
    m_requested = true;
    // The path is captured by value so that the work function does not touch the widget.
    Background::run(
        this, [path = m_url] { return Thumbnailer::make(path, thumbEdge); },
        [this](const QImage& image) {
            if (!image.isNull()) { // else it keeps its spinner
                // The cost is the size in bytes: 352 by 249 pixels at four bytes each would weigh
                // 350,592. QCache deletes an object that costs more than the whole limit right
                // away, which is why m_image is taken from image and not from the cache.
                thumbCache().insert(m_url, new QImage(image), image.sizeInBytes());
                m_image = image;
                m_spinner->hide();
                update();
            }
            Q_EMIT tried(!image.isNull());
        });
}

void DocThumb::paintEvent(QPaintEvent*)
{
    request(); // painted means on screen
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixels centre the one-pixel outline on whole pixels so that it stays crisp. The
    // larger inset at the bottom leaves room for the shadow, which is the same shape moved down by
    // one.
    const QRectF card = QRectF(rect()).adjusted(1.5, 0.5, -1.5, -2.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 4, 4);
    painter.fillPath(shape.translated(0, 1), QColor(0, 0, 0, 31));
    painter.fillPath(shape, Qt::white);
    if (!m_image.isNull()) {
        // The clip rounds the picture's corners and must be lifted again before the outline is
        // drawn, or the outer half of that line would be cut off.
        painter.save();
        painter.setClipPath(shape);
        // Fits the whole picture and centres it: 300 by 300 in a card of 100 by 140 becomes 100 by
        // 100, with 20 left white above and below.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(card.size(), Qt::KeepAspectRatio);
        const QRectF target(card.center().x() - fitted.width() / 2, card.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        painter.drawImage(target, m_image);
        painter.restore();
    }
    QColor outline = palette().color(QPalette::PlaceholderText);
    outline.setAlphaF(0.3);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(shape);
}

void DocThumb::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the card cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked(m_url);
}

// --- MailHitRow ---

MailHitRow::MailHitRow(MailScanner& scanner, const MailHit& hit, QWidget* parent)
    : QWidget(parent)
    , m_scanner(scanner)
    , m_hit(hit)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(10);

    m_tick = new QCheckBox(this);
    m_tick->setAccessibleName(QStringLiteral("Auswählen"));
    // Ticking edits a copy of the chosen set and writes it back whole. If the scanner already
    // agrees with the box, nothing is written.
    connect(m_tick, &QCheckBox::toggled, this, [this](bool on) {
        QSet<QUuid> chosen = m_scanner.chosen();
        if (on == chosen.contains(m_hit.id))
            return;
        if (on)
            chosen.insert(m_hit.id);
        else
            chosen.remove(m_hit.id);
        m_scanner.setChosen(chosen);
    });
    row->addWidget(m_tick);

    // Room for two cards in every row, so the subjects line up whatever a row shows.
    auto* thumbs = new QWidget(this);
    thumbs->setFixedWidth(2 * DocThumb::size.width() + thumbSpacing);
    m_thumbs = new QHBoxLayout(thumbs);
    m_thumbs->setContentsMargins(0, 0, 0, 0);
    m_thumbs->setSpacing(thumbSpacing);
    m_thumbs->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(thumbs);

    // The three lines stay together, centred beside the cards.
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    text->addStretch();
    auto* kindLine = new QHBoxLayout;
    kindLine->setSpacing(4);
    m_kindIcon = new QLabel(this);
    m_kind = new QLabel(this);
    QFont bold = m_kind->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 0.9);
    m_kind->setFont(bold);
    kindLine->addWidget(m_kindIcon);
    kindLine->addWidget(m_kind);
    kindLine->addStretch();
    text->addLayout(kindLine);
    m_subject = new LinesLabel(2, this);
    QFont headline = m_subject->font();
    headline.setBold(true);
    m_subject->setFont(headline);
    text->addWidget(m_subject);
    m_detail = new QLabel(this);
    QFont caption = m_detail->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.9);
    m_detail->setFont(caption);
    m_detail->setForegroundRole(QPalette::PlaceholderText);
    // Ignored keeps a long list of attachments from widening the row; the label takes the width it
    // is given.
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->addWidget(m_detail);
    text->addStretch();
    row->addLayout(text, 1);

    // The id is read from m_hit at the click, so after setHit() the switch acts on the new hit.
    m_areaSwitch = makeAreaSwitch(this, 190, m_privat, m_business,
                                  [this](MailArea area) { m_scanner.setArea(m_hit.id, area); });
    row->addWidget(m_areaSwitch);

    m_chip = flatButton(QStringLiteral("xmark.circle.fill"), {}, this);
    m_chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_chip->setMaximumWidth(140);
    // Clears the custom folder in the scanner only; the chip disappears once setHit() brings a hit
    // without one.
    connect(m_chip, &QToolButton::clicked, this, [this] { m_scanner.setCustomFolder(m_hit.id, std::nullopt); });
    row->addWidget(m_chip);

    m_folder = flatButton(QStringLiteral("folder.badge.plus"), QStringLiteral("Frei wählbaren Ordner nur für diesen Beleg"),
                          this);
    connect(m_folder, &QToolButton::clicked, this, &MailHitRow::chooseFolder);
    row->addWidget(m_folder);

    m_hide = flatButton(QStringLiteral("eye.slash"), QStringLiteral("Nicht mehr anzeigen – auch bei späteren Prüfungen nicht"),
                        this, QStringLiteral("Ausblenden"));
    connect(m_hide, &QToolButton::clicked, this, [this] { m_scanner.hide({m_hit.id}); });
    row->addWidget(m_hide);

    // These need all the widgets above to exist.
    setHit(hit);
    updateTick();
    updatePreviews();
}

QString MailHitRow::chooserTitle(const QString& subject)
{
    return QStringLiteral("Ordner für „") + subject + QStringLiteral("“");
}

// Calls chosen with the picked folder, or not at all if the choice was cancelled or receiver has
// gone. The continuation runs wherever the future finishes, possibly at once inside this call, so
// the answer is queued to receiver's own thread and event loop. The guarded pointer is checked
// again there, since receiver may die in between.
void askFolder(const QString& title, const QString& prompt, QObject* receiver,
               std::function<void(const QString&)> chosen)
{
    QPointer<QObject> alive(receiver);
    FolderChooser::chooseFolder(title, prompt)
        .then(QtFuture::Launch::Sync, [alive, chosen = std::move(chosen)](const std::optional<QString>& folder) {
            if (!folder || !alive)
                return;
            QMetaObject::invokeMethod(
                alive.data(), [alive, chosen, path = *folder] {
                    if (alive)
                        chosen(path);
                },
                Qt::QueuedConnection);
        });
}

void MailHitRow::chooseFolder()
{
    // The answer goes to the hit with this id, wherever it is in the list by then;
    // the scanner drops it when the hit has left. The row may be gone as well.
    askFolder(chooserTitle(m_hit.subject), QStringLiteral("Hier ablegen"), &m_scanner,
              [scanner = &m_scanner, id = m_hit.id](const QString& folder) { scanner->setCustomFolder(id, folder); });
}

// Refreshes neither tick nor previews. Both depend on the ids in m_hit, so a caller passing a
// different hit has to call updateTick() and updatePreviews() afterwards.
void MailHitRow::setHit(const MailHit& hit)
{
    m_hit = hit;
    const bool invoice = hit.rule.kind == MailDocKind::rechnung;
    const QColor tint = invoice ? QColor(0x0a, 0x64, 0xd8) : QColor(0x1e, 0x9a, 0x3c);
    m_kindIcon->setPixmap(SymbolIcons::icon(invoice ? QStringLiteral("doc.text.fill") : QStringLiteral("eurosign.circle.fill"),
                                            tint)
                              .pixmap(14, 14));
    m_kind->setText(toText(hit.rule.kind));
    QPalette kindPalette = m_kind->palette();
    kindPalette.setColor(QPalette::WindowText, tint);
    m_kind->setPalette(kindPalette);
    m_subject->setText(hit.subject);
    static const QString dot = QStringLiteral(" · ");
    m_detail->setText(MailScanner::senderName(hit.sender) + dot + DateText::abbreviatedDate(hit.date.date()) + dot
                      + hit.attachments.join(QStringLiteral(", ")));
    // Both calls are needed: an exclusive group refuses to uncheck its checked button. Going from
    // privat to geschaeftlich, the first call has no effect and the second moves the check.
    m_privat->setChecked(hit.area == MailArea::privat);
    m_business->setChecked(hit.area == MailArea::geschaeftlich);
    m_areaSwitch->setToolTip(QStringLiteral("Ablage: ") + m_scanner.folder(hit.area));
    // A custom folder takes the place of the area, so the switch stays locked until the chip is
    // clicked away.
    m_areaSwitch->setEnabled(!hit.customFolder);
    m_chip->setVisible(hit.customFolder.has_value());
    if (hit.customFolder) {
        // cleanPath() drops a trailing slash, after which fileName() would be empty:
        // "/home/Belege/" gives "Belege".
        m_chip->setText(QFileInfo(QDir::cleanPath(*hit.customFolder)).fileName());
        m_chip->setToolTip(QStringLiteral("In ") + *hit.customFolder
                           + QStringLiteral(" ablegen – Klick: wieder Privat/Geschäftlich"));
    }
}

void MailHitRow::updateTick()
{
    // Without the blocker, setting the box from the scanner's state would run the toggled handler
    // as if the user had clicked.
    const QSignalBlocker quiet(m_tick);
    m_tick->setChecked(m_scanner.chosen().contains(m_hit.id));
}

// Distinguishes three states: no entry for the message yet shows a spinner, an empty list shows
// the symbol for no preview, and otherwise the first two files get cards.
void MailHitRow::updatePreviews()
{
    const auto found = m_scanner.previews().constFind(m_hit.messageID);
    std::optional<QStringList> files;
    if (found != m_scanner.previews().constEnd())
        files = found->mid(0, 2);
    // Leaves unchanged cards alone, so they keep their pictures and running loads. The count
    // matters on the first call, when nothing is built yet and "no entry" could already equal the
    // stored value. Only two files are compared, so a change in the third rebuilds nothing.
    if (files == m_shownPreviews && m_thumbs->count() > 0)
        return;
    m_shownPreviews = files;
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here.
    while (QLayoutItem* item = m_thumbs->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!files) {
        // Created without a parent; adding it to the layout gives it to the container that holds
        // the cards.
        auto* box = new QWidget;
        box->setFixedSize(DocThumb::size);
        auto* center = new QHBoxLayout(box);
        center->setContentsMargins(0, 0, 0, 0);
        center->addWidget(new BusySpinner(14, box), 0, Qt::AlignCenter);
        box->setObjectName(QStringLiteral("loading"));
        m_thumbs->addWidget(box);
    } else if (files->isEmpty()) {
        auto* none = symbolLabel(QStringLiteral("doc.questionmark"), palette().color(QPalette::PlaceholderText), 22, nullptr);
        none->setFixedSize(DocThumb::size);
        none->setAlignment(Qt::AlignCenter);
        none->setObjectName(QStringLiteral("noPreview"));
        m_thumbs->addWidget(none);
    } else {
        for (const QString& file : std::as_const(*files)) {
            auto* thumb = new DocThumb(file);
            connect(thumb, &DocThumb::clicked, this, &MailHitRow::previewRequested);
            m_thumbs->addWidget(thumb);
        }
    }
}

// Searches nested children too, as the cards sit in the inner container. Empty while the row shows
// the spinner or the symbol.
QList<DocThumb*> MailHitRow::thumbs() const
{
    return findChildren<DocThumb*>();
}
