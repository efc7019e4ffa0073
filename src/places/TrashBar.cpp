#include "places/TrashBar.h"

#include "core/BrowserModel.h"
#include "platform/Trash.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

TrashBar::TrashBar(BrowserModel& model, QWidget* parent, Counter counter)
    : QWidget(parent)
    , m_model(model)
    , m_counter(counter ? std::move(counter) : Counter([] { return Trash::count(); }))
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
    connect(&m_model, &BrowserModel::itemsChanged, this, &TrashBar::updateButton);
    // One emptying at a time: the button rests while the Trash is being emptied.
    connect(&m_model, &BrowserModel::emptyingTrashChanged, this, &TrashBar::updateButton);
    updateButton();
}

QString TrashBar::message(int count)
{
    return QString::number(count)
           + QStringLiteral(" Element(e) werden endgültig gelöscht. Das kann nicht rückgängig gemacht werden.");
}

void TrashBar::updateButton()
{
    // Hidden entries and the Trashes of other volumes are emptied too, though the pane
    // lists neither; the button follows what emptying would delete.
    m_button->setEnabled(!m_model.emptyingTrash() && m_counter() > 0);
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
    box->setInformativeText(message(m_counter()));
    QPushButton* erase = box->addButton(QStringLiteral("Endgültig löschen"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_confirmation = box;
    connect(box, &QMessageBox::finished, this, [this, box, erase] {
        m_confirmation = nullptr;
        if (box->clickedButton() == erase)
            m_model.emptyTrash();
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
