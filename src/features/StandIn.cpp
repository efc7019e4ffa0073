/*
 * Builds a placeholder screen by handing a themed icon and two texts to EmptyStateView, and a
 * placeholder dialog that lays out its heading, text and button itself.
 */
#include "features/StandIn.h"

#include "platform/TextStyles.h"

#include <QDialogButtonBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* line(const QString& text, QWidget* parent)
{
    return TextStyles::label(text, TextStyle::body, parent, TextTone::secondary, true);
}

} // namespace

StandInScreen::StandInScreen(const QString& iconName, const QString& title, const QString& text, QWidget* parent)
    : EmptyStateView(QIcon::fromTheme(iconName), title, text, parent)
{
}

StandInSheet::StandInSheet(const QString& title, const QString& text, std::function<void()> onClose,
                           QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->addWidget(TextStyles::heading(title, TextStyle::title2, QFont::DemiBold, this));
    layout->addWidget(line(text, this));
    // Takes up the spare height, so the button stays at the bottom edge.
    layout->addStretch(1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* done = buttons->addButton(QStringLiteral("Fertig"), QDialogButtonBox::AcceptRole);
    done->setDefault(true);
    // The button box's accepted signal is not connected here, so a click only runs onClose, which
    // has to end the sheet; an empty onClose leaves it open.
    connect(done, &QPushButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
    layout->addWidget(buttons);
    resize(440, 220);
}
