#pragma once

#include "recipes/RecipeBook.h"

#include <QList>
#include <QString>

// What the recipe browser lists: the recipes of one category (or of all, "Alle") whose
// text holds every word of the search. Also the entries of its category picker and the
// caption of a list row.
struct RecipeFilter {
    struct Entry {
        QString label;
        QString value;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    QString query;
    QString category = QStringLiteral("Alle");

    bool matches(const Recipe& recipe) const;
    // The recipes that pass, in the book's order.
    QList<Recipe> shown(const QList<Recipe>& recipes) const;

    // "Alle Kategorien" first, then each category of the recipes once, in code order.
    static QList<Entry> pickerEntries(const QList<Recipe>& recipes);
    // "Hauptgericht · 30 Minuten · Zucchini, Feta, Öl, Salz": category, the time when
    // there is one, then the first four ingredients.
    static QString caption(const Recipe& recipe);
};
