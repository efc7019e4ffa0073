#pragma once

#include <QString>
#include <QStringView>

// How a recognised text is built: what in it speaks for a till's receipt or a bill and
// what for a recipe, each sign counted under its name. No sign decides alone: the text
// is a receipt when its receipt signs weigh enough and more than its recipe signs, so
// a total line or a column of prices never outweighs a recipe's ingredients, headings
// and method, nor a heading word a receipt's amounts, tax and till number. Text
// recognition misreads: headings are known with one letter wrong, missing or extra,
// and the bullets and bars it reads before a line ("|", "]", a lone letter) are passed
// over. The text is read once, line by line and word by word, so the reading takes
// time in proportion to the text whatever its lines hold.
class TextBuild final {
public:
    // What one line is, as the extraction asks it.
    struct Line {
        // Begins with a quantity and names what it measures.
        bool ingredient = false;
        // An ingredient that begins with its weight or volume, its unit known ("500 g
        // Nudeln", "200g Mehl").
        bool weighedFirst = false;
        bool ingredientHeading = false;
        bool methodHeading = false;
        bool step = false;
        bool methodLine = false;
        bool time = false;
        bool serving = false;
        bool temperature = false;
        // Begins with a time or a temperature ("60 Minuten backen.", "180 °C Umluft").
        bool startsWithTimeOrHeat = false;
    };

    explicit TextBuild(const QString& text);

    // Receipt signs of enough weight, and more than the recipe's.
    bool isReceipt() const;
    // Set out as a recipe: ingredient lines, a heading or a method, and enough weight.
    bool isSetOutAsRecipe() const;

    static Line line(QStringView line);
    // Names a shop as its header does: a chain, a street and number, a postcode and
    // town, a telephone or web address ("EDEKA Sommer", "79098 Freiburg").
    static bool namesShop(QStringView line);

private:
    // What speaks for a receipt or a bill.
    struct Receipt {
        // A shop's header in the first lines: a postcode and town, a street and number,
        // a telephone or web address, the name of a chain.
        bool shopHeader = false;
        // Lines whose last column is an amount ("Butter 2,29 A", "Brot EUR 2,49"); a
        // costed ingredient that begins with its weight ("500 g Nudeln 0,79 €") is none.
        int pricedLines = 0;
        // "Summe", "Gesamt", "Total", "zu zahlen" … with an amount.
        int totalLines = 0;
        // "Bar", "Rückgeld", "girocard", "Kartenzahlung" …
        int paymentLines = 0;
        // Amounts followed by a till's tax letter ("0,89 A").
        int taxLetterLines = 0;
        // "MwSt", "USt", "19 %" with an amount.
        int taxLines = 0;
        // A till's or receipt's number ("Bon 04137", "Kasse 3", "Beleg-Nr. 2231").
        int tillNumbers = 0;
        // A date and a time on one line ("24.11.2026 18:03").
        int datesWithTime = 0;

        int weight() const;
    };

    // What speaks for a recipe.
    struct Recipe {
        // Lines that begin with a quantity ("200 g Mehl", "2 Eier", "½ TL Salz").
        int ingredientLines = 0;
        // "Zutaten", "Für 4 Personen", "Ingredients" …
        int ingredientHeadings = 0;
        // "Zubereitung", "So wird's gemacht", "Anleitung", "Method" …
        int methodHeadings = 0;
        // Numbered steps ("1. Nudeln kochen.", "2) Backen").
        int steps = 0;
        // Lines of the method: with a cooking verb ("Zwiebeln anbraten", "stir").
        int methodLines = 0;
        // "20 Minuten", "1,15 Std.", "30 min".
        int times = 0;
        // "4 Portionen", "Für 2 Personen", "Serves 4".
        int servings = 0;
        // "180 °C", "200 Grad", "Umluft".
        int temperatures = 0;

        int weight() const;
    };

    Receipt m_receipt;
    Recipe m_recipe;
};
