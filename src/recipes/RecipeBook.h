#pragma once

#include <QList>
#include <QObject>
#include <QString>

// One recipe read back from its text file.
//
// Stand-in: only the text file and the title; the real record adds the picture, the
// category, the time, the ingredients, the steps and the whole text.
struct Recipe {
    QString textFile;
    QString title;

    friend bool operator==(const Recipe&, const Recipe&) = default;
};

// The recipe book: the recipes filed as Markdown texts below the recipe folder, read
// back by load(). Lives on the main thread.
//
// Stand-in: the recipe book does not exist yet. load() reads the text files ("*.md"
// below the folder, outside hidden folders, except the overview "Rezepte-Übersicht.md")
// and takes only the title from each (its "# " line, else the file's base name). The
// real recipe book replaces this class, keeping these members.
class RecipeBook final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecipeBook)
    Q_PROPERTY(QString folder READ folder CONSTANT)
    Q_PROPERTY(QList<Recipe> recipes READ recipes NOTIFY recipesChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)

public:
    // The process-wide recipe book over the folder stored under "recipeFolder", else
    // the default folder.
    static RecipeBook& shared();

    explicit RecipeBook(const QString& folder, QObject* parent = nullptr);

    // "Rezepte" in "Eigene Dateien" when that exists, else in Documents (not created).
    static QString defaultFolder();

    const QString& folder() const { return m_folder; }
    // The loaded recipes, sorted by title; empty until the first load().
    const QList<Recipe>& recipes() const { return m_recipes; }
    // "Noch keine Rezepte in Rezepte." or "3 Rezepte" after a load; empty before.
    const QString& status() const { return m_status; }

    // Reads the recipe folder afresh and publishes recipes and status, both announced
    // on every load. Synchronous.
    void load();

Q_SIGNALS:
    void recipesChanged();
    void statusChanged();

private:
    QString m_folder;
    QList<Recipe> m_recipes;
    QString m_status;
};
