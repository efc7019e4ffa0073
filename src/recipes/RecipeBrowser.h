#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class RecipeBook;

// The sheet in which the user reads the filed recipes. It loads the recipe book each
// time it is shown, asks for at least 900 × 600 and closes itself with "Fertig".
//
// Stand-in: the recipe browser does not exist yet; this sheet lists the recipes' titles
// under the book's status line. The real browser replaces this class, keeping its
// constructor.
class RecipeBrowser final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecipeBrowser)

public:
    explicit RecipeBrowser(QWidget* parent = nullptr);
    // A browser over another recipe book (tests).
    RecipeBrowser(RecipeBook& book, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setupViews();
    void updateList();

    RecipeBook& m_book;
    QLabel* m_status = nullptr;
    QListWidget* m_list = nullptr;
};
