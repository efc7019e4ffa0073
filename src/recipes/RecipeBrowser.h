#pragma once

#include "recipes/RecipeFilter.h"

#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QStackedWidget;
class RecipeBook;

// The sheet in which the user reads the filed recipes: a search field and a category
// picker over the list of recipes, the chosen recipe with its ingredients, steps and
// picture beside it. It loads the recipe book each time it is shown, follows whatever
// the book publishes, asks for at least 900 × 600 and closes itself with "Fertig",
// and when it shows the recipe folder or a recipe's file in the window behind it.
// It changes nothing in the book.
class RecipeBrowser final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecipeBrowser)

public:
    explicit RecipeBrowser(QWidget* parent = nullptr);
    // A browser over another recipe book (tests).
    RecipeBrowser(RecipeBook& book, QWidget* parent = nullptr);

    // The one way the program shows its recipes: the browser over the book as a sheet
    // of the window that `over` stands in (window-modal, deleted once closed), opened
    // and handed back so the caller may follow it.
    static RecipeBrowser* openSheet(RecipeBook& book, QWidget* over);

    // The recipes the list shows.
    QList<Recipe> shown() const;
    // The recipe shown on the right.
    const std::optional<Recipe>& selected() const { return m_selected; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setupViews();
    QWidget* makeHeader();
    QWidget* makeRow(const Recipe& recipe);
    void updateFromBook();
    void updateList();
    void updateDetail();
    void handleRowChosen();
    void handleFolderClicked();
    // Shows a folder or file in the program's window behind the sheet, and closes the
    // sheet so that it is in front.
    void handOver(const std::function<void()>& show);

    RecipeBook& m_book;
    RecipeFilter m_filter;
    QList<Recipe> m_listed;
    std::optional<Recipe> m_selected;

    QLineEdit* m_search = nullptr;
    QComboBox* m_picker = nullptr;
    QLabel* m_status = nullptr;
    QListWidget* m_list = nullptr;
    QStackedWidget* m_detailStack = nullptr;
    QScrollArea* m_detail = nullptr;
};
