/*
 * Edits a copy of one pin and redraws the sheet after each change: the choosing methods write to
 * m_entry or m_logo and then reach refresh, which carries that state to the preview, the colour
 * dots and the symbol grid. The constructor builds the widgets before it calls loadLogo, since
 * loadLogo refreshes at once and refresh uses them. Pictures load in the background, and a result
 * is used only while its path is still the one in m_entry. The pin list sees nothing of this until
 * apply, and both apply and reject leave through finish.
 */
#include "places/QuickSymbolSheet.h"

#include "core/Pins.h"
#include "places/ColourDot.h"
#include "places/FolderColors.h"
#include "places/LogoStore.h"
#include "places/SymbolGrid.h"
#include "places/SymbolImage.h"
#include "platform/Background.h"
#include "platform/FutureWatch.h"
#include "platform/TextStyles.h"
#include "platform/Thumbnailer.h"

#include <QConicalGradient>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr int kPreviewSide = 44;
constexpr int kDotDiameter = 24;

QBrush multicolour()
{
    // Around the dot's centre from angle 0: red, orange, yellow, green, blue, purple, red.
    QConicalGradient gradient(QPointF(0, 0), 0);
    const QList<QColor> stops{Qt::red, QColor(255, 149, 0), Qt::yellow, QColor(52, 199, 89),
                              QColor(0, 122, 255), QColor(175, 82, 222), Qt::red};
    // Seven stops cut the circle into six equal parts, so green (index 3) lands at 3/6 = 0.5. Red
    // stands at both 0 and 1, which closes the circle without a seam.
    for (int i = 0; i < stops.size(); ++i)
        gradient.setColorAt(qreal(i) / (stops.size() - 1), stops.at(i));
    return QBrush(gradient);
}

} // namespace

QuickSymbolSheet::QuickSymbolSheet(const QuickEntry& entry, std::function<void()> onClose, QWidget* parent)
    : QDialog(parent)
    , m_entry(entry)
    , m_onClose(std::move(onClose))
{
    setupViews();
    loadLogo();
}

void QuickSymbolSheet::chooseColour(const std::optional<QString>& color)
{
    m_entry.color = color;
    refresh();
}

void QuickSymbolSheet::pickSymbol(const std::optional<QString>& symbol)
{
    // No symbol means the plain folder, because the entry needs a symbol name to show when there
    // is no logo.
    m_entry.symbol = symbol.value_or(QStringLiteral("folder"));
    // A symbol replaces the logo. Clearing the path also makes a picture that is still loading
    // fail the comparison in loadLogo, so it can't come back over the symbol.
    m_entry.imagePath.reset();
    m_logo = QImage();
    refresh();
}

void QuickSymbolSheet::chooseLogo()
{
    // The outer optional is empty when the future gives no result, the inner one when no path was
    // picked. Both leave the entry as it is and only report the end of the choice.
    FutureWatch::whenFinished(this, LogoStore::pick(), [this](const QFuture<std::optional<QString>>& future) {
        const std::optional<std::optional<QString>> path = FutureWatch::result(future);
        if (path && *path) {
            m_entry.imagePath = **path;
            // choiceEnded comes from loadLogo here, once the preview is settled; sending it at
            // this point too would report one choice twice.
            loadLogo();
        } else {
            Q_EMIT choiceEnded();
        }
    });
}

void QuickSymbolSheet::apply()
{
    Pins::shared().update(m_entry);
    finish();
}

void QuickSymbolSheet::reject()
{
    finish();
}

void QuickSymbolSheet::finish()
{
    // The callback may delete the sheet, so members are touched afterwards only if the guarded
    // pointer still holds. If the callback has already hidden the sheet, there is nothing left to
    // close. done is used because reject is overridden to come back here. The result is Rejected
    // after apply as well, so it doesn't tell the two endings apart.
    const QPointer<QuickSymbolSheet> self(this);
    if (m_onClose)
        m_onClose();
    if (self && isVisible())
        done(QDialog::Rejected);
}

void QuickSymbolSheet::loadLogo()
{
    // The old picture goes first, so the symbol stands in the preview while the new one loads, and
    // stays there if the load gives a null image.
    m_logo = QImage();
    refresh();
    if (!m_entry.imagePath) {
        Q_EMIT choiceEnded();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // The size is in device pixels: at a ratio of 1.5 the 44-point preview asks for 66. The path
    // is copied into both lambdas, so the worker reads nothing from the sheet and the callback can
    // compare its own path with the entry's current one.
    Background::run(this, [file = *m_entry.imagePath, ratio] { return Thumbnailer::picture(file, int(kPreviewSide * ratio)); },
                    [this, file = *m_entry.imagePath](const QImage& logo) {
                        // A later choice (a symbol, another logo) wins over this one.
                        if (m_entry.imagePath == file) {
                            m_logo = logo;
                            refresh();
                        }
                        // Sent for an outdated picture too, so each load that returns reports an
                        // end.
                        Q_EMIT choiceEnded();
                    });
}

void QuickSymbolSheet::setupViews()
{
    setWindowTitle(QStringLiteral("Symbol oder Logo"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->setContentsMargins(20, 20, 20, 20);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* preview = new QWidget(this);
    preview->setFixedSize(kPreviewSide, kPreviewSide);
    auto* stack = new QStackedLayout(preview);
    m_logoView = new QLabel(preview);
    m_logoView->setAlignment(Qt::AlignCenter);
    m_symbolView = new SymbolImage(m_entry.symbol, m_entry.color, preview);
    QFont big = m_symbolView->font();
    big.setPointSizeF(30);
    m_symbolView->setFont(big);
    // A stacked layout stretches its page over the whole preview; the box takes that stretch and
    // keeps the symbol centred at its own size.
    auto* symbolBox = new QWidget(preview);
    auto* centred = new QHBoxLayout(symbolBox);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addWidget(m_symbolView, 0, Qt::AlignCenter);
    // The order matters: refresh switches by number, 0 for the logo and 1 for the symbol.
    stack->addWidget(m_logoView);
    stack->addWidget(symbolBox);
    header->addWidget(preview, 0, Qt::AlignVCenter);
    header->addWidget(TextStyles::heading(QStringLiteral("Symbol für „") + m_entry.name + QStringLiteral("“"),
                                          TextStyle::title2, QFont::Bold, this),
                      1, Qt::AlignVCenter);
    column->addLayout(header);

    column->addWidget(TextStyles::label(QStringLiteral("Farbe"), TextStyle::headline, this));
    auto* colours = new QHBoxLayout;
    colours->setSpacing(0);
    const auto addDot = [&](const std::optional<QString>& value, const QBrush& fill, const QString& help) {
        auto* dot = new ColourDot(fill, kDotDiameter, help, [this, value] { chooseColour(value); }, this);
        // Dot and value are appended together, because refresh pairs the two lists by index.
        m_dots.append(dot);
        m_dotValues.append(value);
        colours->addWidget(dot);
    };
    QColor standard = palette().color(QPalette::WindowText);
    standard.setAlphaF(0.7f);
    addDot(std::nullopt, standard, QStringLiteral("Standard"));
    addDot(QStringLiteral("multicolor"), multicolour(), QStringLiteral("Bunt (Originalfarben)"));
    for (const FolderColor& colour : FolderColors::all())
        addDot(colour.name, colour.color, colour.name);
    colours->addStretch();
    column->addLayout(colours);

    m_grid = new SymbolGrid(m_entry.symbol, false, m_entry.color,
                            [this](const std::optional<QString>& value) { pickSymbol(value); }, this);
    m_grid->setFixedHeight(300);
    column->addWidget(m_grid);

    auto* buttons = new QHBoxLayout;
    auto* logo = new QPushButton(QStringLiteral("Logo / Bild wählen …"), this);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    auto* ok = new QPushButton(QStringLiteral("Übernehmen"), this);
    // Push buttons in a dialog are auto-default, so one with the focus would take the Enter key.
    // With that off for these two, Enter goes to "Übernehmen".
    logo->setAutoDefault(false);
    cancel->setAutoDefault(false);
    ok->setDefault(true);
    buttons->addWidget(logo);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    connect(logo, &QPushButton::clicked, this, &QuickSymbolSheet::chooseLogo);
    connect(cancel, &QPushButton::clicked, this, &QuickSymbolSheet::reject);
    connect(ok, &QPushButton::clicked, this, &QuickSymbolSheet::apply);

    // The sheet's width; wider only where the desktop's font needs more for the buttons.
    setFixedWidth(std::max(600, sizeHint().width()));
}

// Brings all widgets in line with m_entry and m_logo. It changes neither, so it can be called
// after any edit; the cast below relies on setupViews having given the preview a stacked layout.
void QuickSymbolSheet::refresh()
{
    auto* stack = static_cast<QStackedLayout*>(m_logoView->parentWidget()->layout());
    if (!m_logo.isNull()) {
        const qreal ratio = devicePixelRatioF();
        // Scaled in device pixels and then marked with the ratio: at ratio 2 a picture twice as
        // wide as high becomes 88 by 44 pixels and shows as 44 by 22 points.
        QPixmap shown = QPixmap::fromImage(m_logo.scaled(QSize(kPreviewSide, kPreviewSide) * ratio, Qt::KeepAspectRatio,
                                                         Qt::SmoothTransformation));
        shown.setDevicePixelRatio(ratio);
        m_logoView->setPixmap(shown);
        stack->setCurrentIndex(0);
    } else {
        m_symbolView->setName(m_entry.symbol);
        m_symbolView->setTint(m_entry.color);
        stack->setCurrentIndex(1);
    }
    // An entry without a colour equals the empty value of the first dot and rings "Standard"; a
    // colour that no dot has rings none.
    for (int i = 0; i < m_dots.size(); ++i)
        m_dots.at(i)->setRinged(m_dotValues.at(i) == m_entry.color);
    // A set path clears the grid's selection even while the picture is loading and the preview
    // still shows the symbol.
    m_grid->setSelected(m_entry.imagePath ? std::nullopt : std::optional<QString>(m_entry.symbol));
    m_grid->setTint(m_entry.color);
}
