#include "recipes/RecipeBrowser.h"

#include "recipes/RecipeBook.h"
#include "platform/SymbolIcons.h"
#include "platform/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

RecipeBrowser::RecipeBrowser(QWidget* parent)
    : RecipeBrowser(RecipeBook::shared(), parent)
{
}

RecipeBrowser::RecipeBrowser(RecipeBook& book, QWidget* parent)
    : QDialog(parent)
    , m_book(book)
{
    setWindowTitle(QStringLiteral("Rezepte"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(900, 600);
    setupViews();
    connect(&m_book, &RecipeBook::recipesChanged, this, &RecipeBrowser::updateList);
    connect(&m_book, &RecipeBook::statusChanged, this, &RecipeBrowser::updateList);
    updateList();
}

void RecipeBrowser::setupViews()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    header->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(SymbolIcons::icon(QStringLiteral("fork.knife"), QColor(0xF0, 0x8C, 0x00)).pixmap(24, 24));
    header->addWidget(icon);
    header->addWidget(TextStyles::heading(QStringLiteral("Rezepte"), TextStyle::title2, QFont::Bold, this));
    m_status = TextStyles::label(QString(), TextStyle::callout, this, TextTone::secondary);
    header->addWidget(m_status);
    header->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Fertig"), this);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    layout->addLayout(header);

    m_list = new QListWidget(this);
    m_list->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_list, 1);
}

void RecipeBrowser::showEvent(QShowEvent* event)
{
    m_book.load();
    QDialog::showEvent(event);
}

void RecipeBrowser::updateList()
{
    m_status->setText(m_book.status());
    m_list->clear();
    for (const Recipe& recipe : m_book.recipes())
        m_list->addItem(recipe.title);
}
