/*
 * Decides which recipes a category and a search let through, and builds the picker's entries and
 * the row captions. shown() runs each recipe through matches(); the value "Alle" that
 * pickerEntries() puts first is the one matches() takes as no limit on the category.
 */
#include "recipes/RecipeFilter.h"

#include <algorithm>

bool RecipeFilter::matches(const Recipe& recipe) const
{
    const bool inCategory = category == u"Alle" || recipe.category == category;
    return inCategory && (query.isEmpty() || recipe.matches(query));
}

QList<Recipe> RecipeFilter::shown(const QList<Recipe>& recipes) const
{
    QList<Recipe> kept;
    std::copy_if(recipes.begin(), recipes.end(), std::back_inserter(kept),
                 [this](const Recipe& recipe) { return matches(recipe); });
    return kept;
}

QList<RecipeFilter::Entry> RecipeFilter::pickerEntries(const QList<Recipe>& recipes)
{
    QStringList names;
    for (const Recipe& recipe : recipes)
        names.append(recipe.category);
    // Code order, not the locale's: capitals first, umlauts after "z".
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](QChar x, QChar y) { return x.unicode() < y.unicode(); });
    });
    // std::unique drops only equal neighbours, so the sort has to come first: Suppe, Kuchen, Suppe
    // is sorted to Kuchen, Suppe, Suppe and ends as Kuchen, Suppe.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    QList<Entry> entries{{QStringLiteral("Alle Kategorien"), QStringLiteral("Alle")}};
    for (const QString& name : names)
        entries.append({name, name});
    return entries;
}

QString RecipeFilter::caption(const Recipe& recipe)
{
    QString text = recipe.category;
    // An empty time is left out together with its separator, so no two dots follow each other.
    if (!recipe.time.isEmpty())
        text += QStringLiteral(" · ") + recipe.time;
    return text + QStringLiteral(" · ") + recipe.ingredients.mid(0, 4).join(QStringLiteral(", "));
}
