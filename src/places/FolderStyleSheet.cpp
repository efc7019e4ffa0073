/*
 * Keeps the user's choices for one folder's look and shows them as they would be written. Each
 * choice changes the stored state and then calls refresh(), which redraws the preview, rings, grid
 * selection and error line from it. The whole picture overrides the drawn folder, and a logo
 * overrides a symbol. Files are picked and decoded asynchronously, so those choices arrive later
 * through callbacks. Writing and cancelling both end in finish(), except that a refused write
 * leaves the sheet open.
 */
#include "places/FolderStyleSheet.h"

#include "core/FolderChooser.h"
#include "places/ColourDot.h"
#include "places/FolderColors.h"
#include "places/FolderIconRenderer.h"
#include "places/IconStore.h"
#include "places/LogoStore.h"
#include "places/SymbolGrid.h"
#include "platform/Background.h"
#include "platform/FutureWatch.h"
#include "platform/Paths.h"
#include "platform/TextStyles.h"
#include "platform/Thumbnailer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The side of the drawn icon and also the size that chosen files are decoded for.
constexpr int kIconPixels = 512;
constexpr int kPreviewSide = 96;

const QString kRefused = QStringLiteral("Konnte das Symbol nicht setzen (fehlende Schreibrechte für diesen Ordner?).");

} // namespace

FolderStyleSheet::FolderStyleSheet(const QString& url, std::function<void()> onClose, QWidget* parent)
    : QDialog(parent)
    , m_url(url)
    , m_onClose(std::move(onClose))
{
    // The views must exist first, since refresh() uses them without null checks.
    setupViews();
    refresh();
}

QImage FolderStyleSheet::preview() const
{
    if (m_customImage)
        return *m_customImage;
    return FolderIconRenderer::image(FolderColors::all().at(m_colorIndex).color, m_symbol, m_logo, kIconPixels);
}

// An index outside the table is ignored, which keeps the lookup in preview() within range.
// Choosing a colour drops a whole picture but keeps the symbol and logo, so a mark chosen before
// the picture comes back.
void FolderStyleSheet::chooseColour(int index)
{
    if (index < 0 || index >= FolderColors::all().size())
        return;
    m_colorIndex = index;
    m_customImage.reset();
    refresh();
}

// Replaces any logo or whole picture, because either would hide the symbol; the colour stays.
void FolderStyleSheet::pickSymbol(const std::optional<QString>& symbol)
{
    m_symbol = symbol;
    m_logo.reset();
    m_customImage.reset();
    refresh();
}

// Works in two steps: the file is picked, then decoded by a background task. The symbol is kept
// but hidden, since a logo wins when the folder is drawn.
void FolderStyleSheet::chooseLogo()
{
    FutureWatch::whenFinished(this, LogoStore::pick(), [this](const QFuture<std::optional<QString>>& future) {
        const std::optional<std::optional<QString>> path = FutureWatch::result(future);
        // Both layers are checked: the outer optional may hold no result, the inner one no path.
        if (!path || !*path) {
            Q_EMIT choiceEnded();
            return;
        }
        Background::run(this, [file = **path] { return Thumbnailer::picture(file, kIconPixels); },
                        [this](const QImage& logo) {
                            // An image that could not be read leaves the earlier choice in place.
                            if (!logo.isNull()) {
                                m_logo = logo;
                                m_customImage.reset();
                                refresh();
                            }
                            // Sent after the state has changed, so a listener already sees the new
                            // logo.
                            Q_EMIT choiceEnded();
                        });
    });
}

void FolderStyleSheet::choosePicture()
{
    const QFuture<std::optional<QString>> chosen = FolderChooser::chooseImage(
        QStringLiteral("Bild für Ordnersymbol wählen"), QStringLiteral("Als Symbol verwenden"));
    FutureWatch::whenFinished(this, chosen, [this](const QFuture<std::optional<QString>>& future) {
        const std::optional<std::optional<QString>> path = FutureWatch::result(future);
        if (!path || !*path) {
            Q_EMIT choiceEnded();
            return;
        }
        // Scaled to fit the written icon while it is read, so a huge photo costs no more.
        // The picture may lie on a share that stops answering.
        Background::run(
            this, [file = **path] { return Thumbnailer::picture(file, kIconPixels); },
            [this](const QImage& picture) {
                // Only the picture is set; colour, symbol and logo stay stored underneath it.
                if (!picture.isNull()) {
                    m_customImage = picture;
                    refresh();
                }
                Q_EMIT choiceEnded();
            },
            Background::volumePool());
    });
}

void FolderStyleSheet::apply()
{
    // Writes exactly what the header shows, at full size rather than the scaled preview.
    write(preview());
}

void FolderStyleSheet::restoreDefault()
{
    write(std::nullopt);
}

// Escape and closing the window arrive here as well as the cancel button, so onClose is called for
// them too.
void FolderStyleSheet::reject()
{
    finish();
}

void FolderStyleSheet::write(const std::optional<QImage>& image)
{
    if (IconStore::shared().setIcon(image, m_url)) {
        finish();
        return;
    }
    m_error = kRefused;
    refresh();
}

// The callback may delete the sheet, so the guarded pointer is tested before any member is touched
// again. The sheet then closes with done(), because calling reject() would lead back here. The
// result is Rejected after a successful write too, so it does not tell whether an icon was set.
void FolderStyleSheet::finish()
{
    const QPointer<FolderStyleSheet> self(this);
    if (m_onClose)
        m_onClose();
    // Whoever presents the sheet may already have closed it.
    if (self && isVisible())
        done(QDialog::Rejected);
}

void FolderStyleSheet::setupViews()
{
    setWindowTitle(QStringLiteral("Symbol & Farbe"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);
    column->setContentsMargins(20, 20, 20, 20);

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    m_preview = new QLabel(this);
    m_preview->setFixedSize(kPreviewSide, kPreviewSide);
    header->addWidget(m_preview, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(TextStyles::heading(QStringLiteral("Symbol & Farbe"), TextStyle::title2, QFont::Bold, this));
    // A path without a last component is shown whole.
    const QString name = Paths::fileName(m_url);
    titles->addWidget(TextStyles::label(name.isEmpty() ? m_url : name, TextStyle::body, this, TextTone::secondary));
    titles->addWidget(TextStyles::label(
        QStringLiteral("Wird direkt am Ordner gespeichert – auch in anderen Dateimanagern sichtbar, die „.directory“ lesen."),
        TextStyle::caption, this, TextTone::secondary, true));
    header->addLayout(titles, 1);
    column->addLayout(header);

    column->addWidget(TextStyles::label(QStringLiteral("Farbe"), TextStyle::headline, this));
    auto* colours = new QHBoxLayout;
    colours->setSpacing(0);
    const QList<FolderColor>& all = FolderColors::all();
    for (int i = 0; i < all.size(); ++i) {
        // The index is captured by value, and dots are appended in table order; refresh() relies
        // on a dot's position being its colour index.
        auto* dot = new ColourDot(all.at(i).color, 26, all.at(i).name, [this, i] { chooseColour(i); }, this);
        m_dots.append(dot);
        colours->addWidget(dot);
    }
    colours->addStretch();
    column->addLayout(colours);

    column->addWidget(TextStyles::label(QStringLiteral("Symbol"), TextStyle::headline, this));
    m_grid = new SymbolGrid(m_symbol, true, std::nullopt,
                            [this](const std::optional<QString>& value) { pickSymbol(value); }, this);
    m_grid->setFixedHeight(240);
    column->addWidget(m_grid);

    auto* buttons = new QHBoxLayout;
    auto* logo = new QPushButton(QStringLiteral("Logo auf Ordner …"), this);
    logo->setToolTip(QStringLiteral("z. B. Firmenlogo – wird auf den farbigen Ordner gesetzt"));
    auto* picture = new QPushButton(QStringLiteral("Ganzes Bild …"), this);
    picture->setToolTip(QStringLiteral("Bild ersetzt das komplette Ordnersymbol"));
    auto* restore = new QPushButton(QStringLiteral("Standard wiederherstellen"), this);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    auto* ok = new QPushButton(QStringLiteral("Übernehmen"), this);
    // Push buttons in a dialog are auto-default and would take the Enter key while focused;
    // switched off, it stays with the button that applies.
    for (QPushButton* button : {logo, picture, restore, cancel})
        button->setAutoDefault(false);
    ok->setDefault(true);
    buttons->addWidget(logo);
    buttons->addWidget(picture);
    buttons->addStretch();
    buttons->addWidget(restore);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    connect(logo, &QPushButton::clicked, this, &FolderStyleSheet::chooseLogo);
    connect(picture, &QPushButton::clicked, this, &FolderStyleSheet::choosePicture);
    connect(restore, &QPushButton::clicked, this, &FolderStyleSheet::restoreDefault);
    connect(cancel, &QPushButton::clicked, this, &FolderStyleSheet::reject);
    connect(ok, &QPushButton::clicked, this, &FolderStyleSheet::apply);

    m_errorLine = TextStyles::label(QString(), TextStyle::caption, this, TextTone::primary, true);
    QPalette red = m_errorLine->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_errorLine->setPalette(red);
    m_errorLine->hide();
    column->addWidget(m_errorLine);

    // The sheet's width; wider only where the desktop's font needs more for the buttons.
    setFixedWidth(std::max(580, sizeHint().width()));
}

// Brings all views in line with the stored state and changes none of it, so it can be called after
// any change.
void FolderStyleSheet::refresh()
{
    const qreal ratio = devicePixelRatioF();
    // Scaled in device pixels: at ratio 2 the image is 192 pixels wide, and setting the ratio
    // below makes it fill 96 again. A picture of 512 × 256 becomes 96 × 48 and is centred in the
    // label.
    QPixmap shown = QPixmap::fromImage(preview().scaled(QSize(kPreviewSide, kPreviewSide) * ratio, Qt::KeepAspectRatio,
                                                        Qt::SmoothTransformation));
    shown.setDevicePixelRatio(ratio);
    m_preview->setPixmap(shown);
    m_preview->setAlignment(Qt::AlignCenter);
    // No dot is ringed while a whole picture is chosen, because the colour then has no effect.
    for (int i = 0; i < m_dots.size(); ++i)
        m_dots.at(i)->setRinged(i == m_colorIndex && !m_customImage);
    // The stored symbol is not marked while a logo or picture hides it.
    m_grid->setSelected(m_logo || m_customImage ? std::optional<QString>(QString()) : m_symbol);
    m_errorLine->setText(m_error.value_or(QString()));
    m_errorLine->setVisible(m_error.has_value());
}
