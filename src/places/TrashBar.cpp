#include "places/TrashBar.h"

#include "core/BrowserModel.h"
#include "platform/CountText.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

TrashBar::TrashBar(BrowserModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon::fromTheme(QStringLiteral("user-trash")).pixmap(16, 16));
    layout->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Papierkorb"), this);
    QFont font = title->font();
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    layout->addWidget(title);
    layout->addStretch(1);
    m_button = new QPushButton(QStringLiteral("Papierkorb leeren …"), this);
    connect(m_button, &QPushButton::clicked, this, &TrashBar::confirm);
    layout->addWidget(m_button);

    // Each listing of the Trash may follow a change of its content.
    connect(&m_model, &BrowserModel::folderLoaded, this, &TrashBar::updateButton);
    connect(&m_model, &BrowserModel::itemsChanged, this, &TrashBar::updateButton);
    // One emptying at a time: the button rests while the Trash is being emptied.
    connect(&m_model, &BrowserModel::emptyingTrashChanged, this, &TrashBar::updateButton);
    updateButton();
}

QString TrashBar::message(int count)
{
    return CountText::number(count)
           + QStringLiteral(" Element(e) werden endgültig gelöscht. Das kann nicht rückgängig gemacht werden.");
}

void TrashBar::updateButton()
{
    // Emptying deletes what the pane lists of the Trash: nothing listed, nothing to
    // empty, whatever hidden items or other volumes' Trashes hold.
    m_button->setEnabled(!m_model.emptyingTrash() && !m_model.trashItems().isEmpty());
}

void TrashBar::showEvent(QShowEvent* event)
{
    updateButton();
    QWidget::showEvent(event);
}

void TrashBar::confirm()
{
    if (m_confirmation || m_model.emptyingTrash())
        return;
    auto* box = new QMessageBox(this);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Papierkorb wirklich leeren?"));
    box->setText(QStringLiteral("Papierkorb wirklich leeren?"));
    // What the user is asked about is what goes, whatever the Trash takes meanwhile,
    // under whatever name.
    const QList<Trash::Item> asked = m_model.trashListing();
    box->setInformativeText(message(int(asked.size())));
    QPushButton* erase = box->addButton(QStringLiteral("Endgültig löschen"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_confirmation = box;
    connect(box, &QMessageBox::finished, this, [this, box, erase, asked] {
        m_confirmation = nullptr;
        if (box->clickedButton() == erase)
            m_model.emptyTrash(asked);
    });
    box->open();
}

void TrashBar::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    QColor grey(Qt::gray);
    grey.setAlphaF(0.08f);
    painter.fillRect(rect(), grey);
    QWidget::paintEvent(event);
}
