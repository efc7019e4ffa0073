#include "recipes/RecipeBook.h"
#include "recipes/TextBuild.h"
#include "RecipeImages.h"
#include "platform/HeifImage.h"
#include "platform/Paths.h"
#include "support/HeifFixture.h"
#include "support/HostileTargets.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImageWriter>
#include <QtEndian>

#include <algorithm>
#include <clocale>

namespace {

// A JPEG whose EXIF block says "turn 90° clockwise to show" (orientation 6).
QByteArray jpegWithOrientation6(const QImage& image)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    // TIFF header (big endian), one IFD entry: tag 0x0112, type SHORT, count 1, value 6.
    const QByteArray tiff = QByteArray("MM\x00\x2a\x00\x00\x00\x08", 8) + QByteArray("\x00\x01", 2)
        + QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00", 12) + QByteArray(4, '\0');
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    const quint16 length = qToBigEndian<quint16>(quint16(payload.size() + 2));
    segment += QByteArray(reinterpret_cast<const char*>(&length), 2) + payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// A landscape picture with a red left half: upright, its left edge is red.
QImage landscape(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
    return image;
}

bool isRed(QRgb pixel)
{
    return qRed(pixel) > 180 && qBlue(pixel) < 90;
}

} // namespace

class tst_RecipeRecognition : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void markers();
    void looksLikeRecipe_data();
    void looksLikeRecipe();
    void receiptsAreNoRecipes_data();
    void receiptsAreNoRecipes();
    void headingsAndLines_data();
    void headingsAndLines();
    void linearInItsText_data();
    void linearInItsText();
    void readsScannedReceiptAsNoRecipe();
    void readsTitleOnBand_data();
    void readsTitleOnBand();
    void readsCapitalUmlauts();
    void readsDrawnRecipe();
    void readsRecipeCard();
    void readsPhotographedCards_data();
    void readsPhotographedCards();
    void readsNothingOnBlankPicture();
    void largeImage_data();
    void largeImage();
    void largeImageOfJpegTurnedByExif();
    void largeImageOfHeic();
    void largeImageOfNothing();
    void largeImageOfHostileEntry_data();
    void largeImageOfHostileEntry();
};

void tst_RecipeRecognition::markers()
{
    QCOMPARE(RecipeBook::markers().size(), 40);
    QCOMPARE(RecipeBook::markers().first(), QStringLiteral("zutaten"));
    QCOMPARE(RecipeBook::markers().at(19), QStringLiteral(" eier"));
    QCOMPARE(RecipeBook::markers().last(), QStringLiteral("stir"));
}

void tst_RecipeRecognition::looksLikeRecipe_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("leer") << QString() << false;
    QTest::newRow("kein Stichwort") << QStringLiteral("Urlaub am Meer") << false;
    QTest::newRow("vier Stichwörter ohne Mengen") << QStringLiteral("Zutaten: Mehl, Zucker, Butter") << true;
    QTest::newRow("zwei Stichwörter, drei Mengen") << QStringLiteral("Rezept Backofen 200g 1kg 250ml") << true;
    QTest::newRow("zwei Stichwörter, zwei Mengen") << QStringLiteral("Rezept Backofen 200g 1kg") << false;
    QTest::newRow("Mengen mit Blanks sind Stichwörter") << QStringLiteral("Rezept Backofen 200 g 1 EL 250 ml") << true;
    QTest::newRow("1,5 kg und 0.5 l zählen") << QStringLiteral("Rezept Backofen 1,5 kg 0.5 l 3tl") << true;
    QTest::newRow("Tassen und cups zählen nicht")
        << QStringLiteral("Rezept Backofen 2 Tassen 3 cups 500g") << false;
    QTest::newRow("1 löffel ist kein 1 l") << QStringLiteral("Rezept Backofen 1 löffel 2 löffel 500g") << false;
    QTest::newRow("180 Grad ist keine Menge") << QStringLiteral("Backofen 180 Grad 200g 300g") << false;
    QTest::newRow("EL am Anfang und Zeilenende")
        << QStringLiteral("EL Butter\nMehl EL\nZucker") << true;
    QTest::newRow("Ei am Zeilenende") << QStringLiteral("Mehl\n2 Eierlikör\nein Ei\nSalz") << true;
    QTest::newRow("Salz viermal ist ein Stichwort") << QStringLiteral("Salz Salz Salz Salz 1g 2g 3g") << false;
    QTest::newRow("Großschreibung egal") << QStringLiteral("ZUTATEN MEHL ZUCKER SAHNE") << true;
}

void tst_RecipeRecognition::looksLikeRecipe()
{
    QFETCH(QString, text);
    QTEST(RecipeBook::looksLikeRecipe(text), "expected");
}

// Receipts of food have the keywords and quantities of a recipe; their build (a total
// or the tax with an amount, a till's number, a column of prices) tells them apart.
// A recipe that names a price or a "Summe" once stays a recipe, and so does one whose
// weights, volumes or nutrition table carry two decimals: a unit is no price.
void tst_RecipeRecognition::receiptsAreNoRecipes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("receipt");
    QTest::addColumn<bool>("recipe");
    QTest::newRow("Bon mit Summe") << RecipeImages::groceryReceiptLines().join(u'\n') << true << false;
    QTest::newRow("Bon wie gelesen, Summe klein")
        << QStringLiteral("Kartoffeln 2,5 kg 3,49 €\nZwiebeln 1 kg 1,29 €\nMehl 1 kg 0,89\nButter 250 g\n"
                          "Salz\nSumme 21,93")
        << true << false;
    QTest::newRow("Steuerzeile und Bonnummer")
        << QStringLiteral("REWE Markt\n50823 Köln |\nZwiebeln 1 kg\nMehl 405 1 kg\nButter 250 g\nMilch 1 l\n"
                          "Sahne 200 ml\n7% 15,48 1,08 16,56\n24.11.2026 18:93 Bon 04137")
        << true << false;
    QTest::newRow("nur Steuer mit Betrag")
        << QStringLiteral("Mehl 1 kg\nZucker 1 kg\nButter 250 g\nSalz 500 g\nMwSt 19% 1,63") << true << false;
    QTest::newRow("nur Kasse")
        << QStringLiteral("Mehl 1 kg\nZucker 1 kg\nButter 250 g\nSalz 500 g\nKasse 3 Beleg 2231") << true << false;
    QTest::newRow("Preisspalte ohne Summe")
        << QStringLiteral("Mehl 1 kg 0,89 A\nZucker 1 kg 1,19 A\nButter 250 g 2,29 A\nSahne 200 ml 0,99 A")
        << true << false;
    QTest::newRow("Rechnung mit Gesamt")
        << QStringLiteral("Zwiebelsuppe 6,50\nKnoblauchbrot 3,20\nSahnetorte 4,10\nGesamt EUR 13,80") << true
        << false;
    QTest::newRow("englisch, Total")
        << QStringLiteral("flour 1 kg\nsugar 1 kg\nbutter 250 g\noven cleaner\nTOTAL 12.99") << true << false;
    QTest::newRow("Rezept") << RecipeImages::recipeLines().join(u'\n') << false << true;
    QTest::newRow("Rezept mit einem Preis")
        << QStringLiteral("Linsensuppe\nZutaten\n250 g rote Linsen\n1 EL Öl\n1 Prise Salz\n"
                          "Kosten pro Portion: 2,50 €\nZubereitung: 20 Minuten köcheln.")
        << false << true;
    QTest::newRow("Rezept mit Summe und Gesamtzeit")
        << QStringLiteral("Apfelkuchen\nGesamtzeit 75 Minuten\nZutaten\n200 g Mehl\n100 g Zucker\n"
                          "125 g Butter\nDie Summe der Zutaten reicht für eine Form.\nGesamtkosten etwa 7,80 €")
        << false << true;
    QTest::newRow("Rezept mit Fettstufen und Dezimalmengen")
        << QStringLiteral("Kartoffelgratin\n0,75 kg Kartoffeln\n0,25 l Milch (3,5 %)\n200 ml Sahne (30 % Fett)\n"
                          "1 Prise Salz\nBei 19 % weniger Fett: Milch statt Sahne.\nBon appétit!")
        << false << true;
    QTest::newRow("Mengen mit Dezimalkomma sind keine Preise")
        << QStringLiteral("Pfannkuchen\nMehl 0,25 kg\nMilch 0,50 l\nZucker 0,05 kg\n2 Eier\n"
                          "Alles verrühren und portionsweise in der Pfanne backen.")
        << false << true;
    QTest::newRow("Nährwerttabelle")
        << QStringLiteral("Porridge\nZutaten\n50 g Haferflocken\n200 ml Milch\n1 TL Zucker\nNährwerte pro Portion\n"
                          "Brennwert 1250 kJ\nFett 8,20 g\nKohlenhydrate 45,10 g\nEiweiß 12,30 g\nSalz 0,40 g")
        << false << true;
    QTest::newRow("Nährwerte mit Anteil am Tagesbedarf")
        << QStringLiteral("Porridge\nZutaten\n50 g Haferflocken\n200 ml Milch\n1 TL Zucker\n"
                          "Fett 8,20 g 12 %\nKohlenhydrate 45,10 g 17 %\nEiweiß 12,30 g 7 %")
        << false << true;
    QTest::newRow("Rezept mit Gesamtkosten")
        << QStringLiteral("Linsensuppe\nZutaten\n250 g rote Linsen\n1 Zwiebel\n1 EL Öl\n1 Prise Salz\n"
                          "Zubereitung: 20 Minuten köcheln.\nKosten gesamt: 3,20 €")
        << false << true;
    QTest::newRow("Rezept mit Kosten pro Portion und gesamt")
        << QStringLiteral("Linsensuppe\nZutaten\n250 g rote Linsen\n1 Zwiebel\n1 EL Öl\n1 Prise Salz\n"
                          "Zubereitung: 20 Minuten köcheln.\nKosten pro Portion: 0,80 €\nKosten gesamt: 3,20 €")
        << false << true;
    QTest::newRow("Preisspalte in Euro ohne Summe")
        << QStringLiteral("Mehl 1 kg 0,89 €\nZucker 1 kg 1,19 €\nButter 250 g EUR 2,29\nSahne 200 ml")
        << true << false;
    QTest::newRow("Summe unter Preisen mit Steuerbuchstaben")
        << QStringLiteral("Mehl 1 kg 0,89 A\nZucker 1 kg 1,19 A\nButter 250 g\nSahne 200 ml\nSumme 2,08")
        << true << false;
    QTest::newRow("englisches Rezept, total time")
        << QStringLiteral("Pancakes\nIngredients\n2 cups flour\n1 tbsp sugar\n1 tsp salt\nTotal time: 25 min\nStir and bake.")
        << false << true;
    // A till's slip whose tax letters and tax line were not read: its total, or its
    // column of amounts, makes it a receipt however many recipe words its goods are.
    QTest::newRow("Bon ohne Steuerbuchstaben, mit Summe")
        << RecipeImages::plainReceiptLines().join(u'\n') << true << false;
    QTest::newRow("sechs Backzutaten ohne Steuerbuchstaben")
        << QStringLiteral("Mehl 0,89\nZucker 1,29\nButter 2,29\nMilch 1,19\nBackpulver 0,49\nSahne 0,99")
        << true << false;
    QTest::newRow("sechs Backzutaten ohne Steuerbuchstaben, mit Summe")
        << QStringLiteral("Mehl 0,89\nZucker 1,29\nButter 2,29\nMilch 1,19\nBackpulver 0,49\nSahne 0,99\n"
                          "Summe 7,14")
        << true << false;
    // A budget recipe prices each ingredient; its headings and method make it a recipe.
    QTest::newRow("Sparrezept mit Preisen") << RecipeImages::budgetRecipeLines().join(u'\n') << false << true;
    QTest::newRow("Sparrezept mit Preisen und Summe")
        << QStringLiteral("Nudeln mit Tomatensoße\nZutaten\n500 g Nudeln 0,79 €\n400 g Tomaten 0,55 €\n"
                          "1 Zwiebel 0,25 €\n1 EL Olivenöl 0,10 €\nSumme 1,69 €\nZubereitung\n"
                          "Nudeln kochen, Zwiebel anbraten, Tomaten dazu.")
        << false << true;
    QTest::newRow("Sparrezept mit Preisen und nummerierten Schritten")
        << QStringLiteral("Zutaten für 2 Portionen:\n500 g Nudeln 0,79 €\n400 g Tomaten 0,55 €\n"
                          "1 Zwiebel 0,25 €\n1. Nudeln kochen.\n2. Zwiebel anbraten, Tomaten dazu.")
        << false << true;
    QTest::newRow("englisches Sparrezept")
        << QStringLiteral("Ingredients\n1 lb pasta $0.99\n1 can tomatoes $0.79\n1 onion $0.35\n"
                          "Instructions\nBoil the pasta, stir in the tomatoes and bake in the oven.")
        << false << true;
    // A total line without a method heading or numbered steps weighs less than the
    // ingredients under their heading; a time is no amount.
    QTest::newRow("Rezept mit Kosten gesamt, ohne Zubereitung")
        << QStringLiteral("Linsensuppe\nZutaten\n250 g rote Linsen\n1 Zwiebel\n1 EL Öl\n1 Prise Salz\n"
                          "Kosten gesamt: 3,20 €")
        << false << true;
    QTest::newRow("Rezept mit Zubereitungszeit gesamt")
        << QStringLiteral("Kartoffelsuppe\nZutaten\n1 kg Kartoffeln\n2 Zwiebeln\n1 l Gemüsebrühe\n200 ml Sahne\n"
                          "Zubereitungszeit gesamt: 1,15 Std.")
        << false << true;
    // The headings in the other forms cookbooks print, and misread.
    QTest::newRow("Sparrezept „Für 4 Personen“ und „So wird's gemacht“")
        << QStringLiteral("Nudeln mit Tomatensoße\nFür 4 Personen:\n500 g Nudeln 0,79 €\n400 g Tomaten 0,55 €\n"
                          "1 Zwiebel 0,25 €\n\nSo wird's gemacht:\nNudeln kochen, Zwiebel\nanbraten, Tomaten dazu.")
        << false << true;
    QTest::newRow("Sparrezept mit „Zutalen“")
        << QStringLiteral("Nudeln mit Tomatensoße\nZutalen\n500 g Nudeln 0,79 €\n400 g Tomaten 0,55 €\n"
                          "1 Zwiebel 0,25 €\n\nZubereitung\nNudeln kochen, Zwiebel\nanbraten, Tomaten dazu.")
        << false << true;
    QTest::newRow("Sparrezept mit „Zutalen“ und „Zubereltung“, Summe")
        << QStringLiteral("Nudeln mit Tomatensoße\nZutalen\n500 g Nudeln 0,79 €\n400 g Tomaten 0,55 €\n"
                          "1 Zwiebel 0,25 €\nSumme 1,59 €\nZubereltung\nNudeln kochen, Zwiebel\nanbraten, Tomaten dazu.")
        << false << true;
    QTest::newRow("Sparrezept ohne Überschriften, mit Summe")
        << QStringLiteral("Pfannkuchen\n250 g Mehl 0,39 €\n500 ml Milch 0,59 €\n2 Eier 0,50 €\nSumme 1,48 €\n"
                          "Alles verrühren und in der Pfanne backen.")
        << false << true;
    // A photographed card as the reader gives it: bullets read as bars and marks, a
    // heading with its number before it, a serving line.
    QTest::newRow("gelesene Rezeptkarte mit Strichen und Zeichen")
        << QStringLiteral("Überbackene Zucchini\nFür4 Personen - 40 Min.\nZutaten\n| 4 Zucchini\n] 200 g Feta\n"
                          "\"2EL Olivenöl\n“ıTL Oregano\n© Zubereitung\n1. Zucchini längs halbieren.\n"
                          "3. Bei 200 °C 20 Min. backen. |")
        << false << true;
    QTest::newRow("englische Karte, Method mit Nummer")
        << QStringLiteral("Serves 4 · 30 min\nIngredients\n250 g flour\n4 eggs\n500 ml milk\n2 Method\n"
                          "Whisk flour, eggs and milk.\nFry in butter, tear into pieces.")
        << false << true;
    // A heading word never outweighs a receipt's build.
    QTest::newRow("Bäckereibon mit „Zutaten“")
        << QStringLiteral("Bäckerei Krume\nHauptstr. 5\n12345 Berlin\nZutaten siehe Aushang\nBrot 3,20 A\n"
                          "Brötchen 0,45 A\nKuchen 2,10 A\nSUMME 5,75\nBAR 10,00\nRückgeld 4,25\n"
                          "24.11.2026 08:15 Bon 1234")
        << true << false;
    QTest::newRow("Restaurantrechnung, Mengen vorn")
        << QStringLiteral("1 Schnitzel 12,50\n2 Bier 7,80\n1 Apfelstrudel 4,90\nSumme 25,20\nMwSt 19% 4,02\n"
                          "Tisch 4 18.03.2026 19:42")
        << true << false;
    QTest::newRow("Bon, Kartenzahlung und Datum")
        << QStringLiteral("Mehl 0,89\nZucker 1,29\nKartenzahlung\n24.11.2026 18:03") << true << false;
    // A line of many blanks, in a recipe and in a receipt.
    const QString blanks(20000, u' ');
    QTest::newRow("Rezept mit 20.000 Blanks in einer Zeile")
        << RecipeImages::recipeLines().join(u'\n') + u'\n' + blanks + QStringLiteral("\n1 Prise Zimt") << false << true;
    QTest::newRow("Bon mit 20.000 Blanks in einer Zeile")
        << QStringLiteral("Mehl 0,89") + blanks + QStringLiteral("A\n") + RecipeImages::plainReceiptLines().join(u'\n')
        << true << false;
}

void tst_RecipeRecognition::receiptsAreNoRecipes()
{
    QFETCH(QString, text);
    QTEST(RecipeBook::looksLikeReceipt(text), "receipt");
    QTEST(RecipeBook::looksLikeRecipe(text), "recipe");
}

// Headings as cookbooks and cards print them and as the reader misreads them (one
// letter wrong, missing or extra, on whole words, not for short ones), and what a line
// of a card is besides.
void tst_RecipeRecognition::headingsAndLines_data()
{
    QTest::addColumn<QString>("line");
    // What the line is: Z ingredient heading, M method heading, I ingredient, P serving,
    // S step, T time.
    QTest::addColumn<QString>("signs");
    QTest::newRow("Zutaten") << QStringLiteral("Zutaten") << QStringLiteral("Z");
    QTest::newRow("Zutaten mit Doppelpunkt") << QStringLiteral("Zutaten:") << QStringLiteral("Z");
    QTest::newRow("Zutalen") << QStringLiteral("Zutalen") << QStringLiteral("Z");
    QTest::newRow("Zutatn") << QStringLiteral("Zutatn") << QStringLiteral("Z");
    QTest::newRow("Zutaten für 4 Portionen") << QStringLiteral("Zutaten für 4 Portionen:") << QStringLiteral("ZP");
    QTest::newRow("Für 4 Personen") << QStringLiteral("Für 4 Personen:") << QStringLiteral("ZP");
    QTest::newRow("Fur 4 Personen, Umlaut verloren") << QStringLiteral("Fur 4 Personen") << QStringLiteral("ZP");
    QTest::newRow("Für4 Personen, zusammen gelesen") << QStringLiteral("Für4 Personen - 40 Min.") << QStringLiteral("ZPT");
    QTest::newRow("Ingredients") << QStringLiteral("Ingredients") << QStringLiteral("Z");
    QTest::newRow("So wird's gemacht") << QStringLiteral("So wird's gemacht:") << QStringLiteral("M");
    QTest::newRow("So wird’s gemacht, typografisch") << QStringLiteral("So wird’s gemacht") << QStringLiteral("M");
    QTest::newRow("So wirds gemacht") << QStringLiteral("So wirds gemacht") << QStringLiteral("M");
    QTest::newRow("Zubereitung") << QStringLiteral("Zubereitung") << QStringLiteral("M");
    QTest::newRow("Zubereltung") << QStringLiteral("Zubereltung") << QStringLiteral("M");
    QTest::newRow("Anleitung") << QStringLiteral("Anleitung") << QStringLiteral("M");
    QTest::newRow("Method mit Nummer") << QStringLiteral("4 Method") << QStringLiteral("M");
    QTest::newRow("Zubereitung mit Zeichen") << QStringLiteral("© Zubereitung") << QStringLiteral("M");
    QTest::newRow("Zubereitung mit Satz") << QStringLiteral("Zubereitung: 20 Minuten köcheln.") << QStringLiteral("MT");
    QTest::newRow("Einleitung ist keine Anleitung") << QStringLiteral("Einleitung") << QString();
    QTest::newRow("Daten sind keine Zutaten") << QStringLiteral("Daten") << QString();
    QTest::newRow("Zutat ist zu kurz") << QStringLiteral("Zutat") << QString();
    QTest::newRow("Zubereitungszeit ist keine Zubereitung")
        << QStringLiteral("Zubereitungszeit gesamt: 1,15 Std.") << QStringLiteral("T");
    QTest::newRow("Überschrift nur am Zeilenanfang") << QStringLiteral("Die Zutaten mischen") << QString();
    QTest::newRow("langer Satz ist keine Überschrift")
        << QStringLiteral("Zutaten in einer großen Schüssel gut miteinander vermischen") << QString();
    QTest::newRow("Zutat") << QStringLiteral("200 g Mehl") << QStringLiteral("I");
    QTest::newRow("Zutat mit Strich davor") << QStringLiteral("| 200 g Mehl") << QStringLiteral("I");
    QTest::newRow("Zutat mit Klammer davor") << QStringLiteral("] 2 Eier") << QStringLiteral("I");
    QTest::newRow("Zutat mit Buchstabe davor") << QStringLiteral("l 1 TL Salz") << QStringLiteral("I");
    QTest::newRow("Zutat, Einheit verlesen") << QStringLiteral("400 9 Hörnli") << QStringLiteral("I");
    QTest::newRow("Zutat, Einheit angehängt") << QStringLiteral("\"250g Mehl") << QStringLiteral("I");
    QTest::newRow("Portionen sind keine Zutat") << QStringLiteral("4 Portionen · 45 Min.") << QStringLiteral("PT");
    QTest::newRow("Serves") << QStringLiteral("Serves 4 · 30 min") << QStringLiteral("PT");
    QTest::newRow("Schritt") << QStringLiteral("1. Zucchini längs halbieren.") << QStringLiteral("S");
    QTest::newRow("Zeit ist keine Zutat") << QStringLiteral("20 Minuten köcheln") << QStringLiteral("T");
    QTest::newRow("Minze bleibt Zutat") << QStringLiteral("2 Minzblätter") << QStringLiteral("I");
    QTest::newRow("Kasse zählt mal") << QStringLiteral("2 x Butter 2,29") << QString();
}

void tst_RecipeRecognition::headingsAndLines()
{
    QFETCH(QString, line);
    QFETCH(QString, signs);
    const TextBuild::Line read = TextBuild::line(line);
    QString found;
    found += read.ingredientHeading ? QStringLiteral("Z") : QString();
    found += read.methodHeading ? QStringLiteral("M") : QString();
    found += read.ingredient ? QStringLiteral("I") : QString();
    found += read.serving ? QStringLiteral("P") : QString();
    found += read.step ? QStringLiteral("S") : QString();
    found += read.time ? QStringLiteral("T") : QString();
    QCOMPARE(found, signs);
}

// Texts as long as a page of a book in one line, of what made the old patterns try
// every way to split it: the tests read each line once, so they answer at once. (Were
// they quadratic, the lines here would keep them longer than the test may run.)
void tst_RecipeRecognition::linearInItsText_data()
{
    QTest::addColumn<QString>("line");
    constexpr int kLength = 200000;
    QTest::newRow("Blanks") << QString(kLength, u' ');
    QTest::newRow("Tabs und Blanks") << QStringLiteral("\t ").repeated(kLength / 2);
    QTest::newRow("Ziffern") << QString(kLength, u'1');
    QTest::newRow("Ziffern mit Komma") << QStringLiteral("1,").repeated(kLength / 2);
    QTest::newRow("Ziffern, Blanks, ein Buchstabe") << QStringLiteral("1 ").repeated(kLength / 2) + u'x';
    QTest::newRow("Buchstaben") << QString(kLength, u'a');
    QTest::newRow("Striche") << QString(kLength, u'|');
    QTest::newRow("Wörter") << QStringLiteral("Zutaten ").repeated(kLength / 8);
    QTest::newRow("Beträge") << QStringLiteral("Summe 1,23 ").repeated(kLength / 11);
}

void tst_RecipeRecognition::linearInItsText()
{
    QFETCH(QString, line);
    const QString text = QStringLiteral("Zucchini Pfanne\n") + line + u'\n' + line;
    // Whatever they answer, they answer.
    (void)RecipeBook::looksLikeReceipt(text);
    (void)RecipeBook::looksLikeRecipe(text);
    (void)RecipeBook::fallback(text);
    const TextBuild::Line read = TextBuild::line(line);
    QVERIFY(!read.step && !read.startsWithTimeOrHeat);
    QVERIFY(!read.ingredient);
}

// A clean scan of a supermarket's receipt, read by the real reader: its keywords and
// weights alone would make it a recipe; its build makes it a receipt.
void tst_RecipeRecognition::readsScannedReceiptAsNoRecipe()
{
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const QString text = RecipeBook::readText(RecipeImages::scannedSlip(RecipeImages::groceryReceiptLines()));
    QVERIFY2(text.contains(QStringLiteral("Kartoffeln 2,5 kg")), qPrintable(text));
    const QString lower = text.toLower();
    const auto keywords = std::count_if(RecipeBook::markers().begin(), RecipeBook::markers().end(),
                                        [&](const QString& marker) { return lower.contains(marker); });
    QVERIFY2(keywords >= 4, qPrintable(text));
    QVERIFY2(RecipeBook::looksLikeReceipt(text), qPrintable(text));
    QVERIFY2(!RecipeBook::looksLikeRecipe(text), qPrintable(text));
}

namespace {

// The lines under a card's title: capital umlauts at the start of words, and words
// whose umlaut forms are words too but which the picture shows without.
QStringList umlautLines()
{
    return {QStringLiteral("Zutaten"), QStringLiteral("2 Äpfel"), QStringLiteral("3 EL Öl"),
            QStringLiteral("1 Apfel"), QStringLiteral("200 g Mehl"), QStringLiteral("Öl erhitzen, Äpfel schneiden"),
            QStringLiteral("Ofen vorheizen")};
}

} // namespace

void tst_RecipeRecognition::readsTitleOnBand_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QColor>("band");
    QTest::newRow("dunkelrot") << QStringLiteral("Apfelpfannkuchen mit Zimt") << QColor(0x8b, 0x1e, 0x1e);
    QTest::newRow("grün") << QStringLiteral("Hefezopf zu Ostern") << QColor(0x2e, 0x6b, 0x30);
    QTest::newRow("ocker") << QStringLiteral("Kartoffelsuppe mit Lauch") << QColor(0xc0, 0x8a, 0x1c);
    QTest::newRow("marineblau") << QStringLiteral("Linsensuppe mit Speck") << QColor(0x1f, 0x2a, 0x55);
}

// A title in light serif bold letters on a coloured band is read as it stands, and so
// are the capital umlauts of the lines under it; the book then finds the recipe by name.
void tst_RecipeRecognition::readsTitleOnBand()
{
    QFETCH(QString, title);
    QFETCH(QColor, band);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const QString text = RecipeBook::readText(RecipeImages::bandCard(title, band, umlautLines()));
    const QStringList lines = text.split(u'\n');
    QVERIFY2(lines.contains(title), qPrintable(text));
    for (const QString& line : umlautLines())
        QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral(" in ") + text));
    QVERIFY2(RecipeBook::looksLikeRecipe(text), qPrintable(text));
    QCOMPARE(RecipeBook::fallback(text).title, title);
}

// Capital umlauts on a card in a serif face, dark on cream: the German reading of the
// word decides, so "Apfel" and "Ofen" stay as the picture shows them.
void tst_RecipeRecognition::readsCapitalUmlauts()
{
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const QStringList lines = umlautLines() + QStringList{QStringLiteral("Übrige Sahne kühlen")};
    const QString text = RecipeBook::readText(RecipeImages::card(QStringList{QStringLiteral("Apfelkuchen")} + lines));
    const QStringList read = text.split(u'\n');
    for (const QString& line : lines)
        QVERIFY2(read.contains(line), qPrintable(line + QStringLiteral(" in ") + text));
    const RecipeBook::Parsed parsed = RecipeBook::fallback(text);
    QVERIFY(parsed.ingredients.contains(QStringLiteral("2 Äpfel")));
    QVERIFY(parsed.ingredients.contains(QStringLiteral("3 EL Öl")));
}

void tst_RecipeRecognition::readsDrawnRecipe()
{
    // The program runs under the German locale (where the machine has it); the reader
    // must not mind its decimal comma.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const QString text = RecipeBook::readText(RecipeImages::drawn(RecipeImages::recipeLines()));
    QVERIFY2(text.contains(QStringLiteral("Zucchini Pfanne")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("200 g Feta")), qPrintable(text));
    QVERIFY(!text.endsWith(u'\n'));
    QVERIFY(!text.contains(QStringLiteral("\n\n")));
    QVERIFY(text.indexOf(QStringLiteral("Zutaten")) < text.indexOf(QStringLiteral("Zubereitung")));
    QVERIFY(RecipeBook::looksLikeRecipe(text));
    const RecipeBook::Parsed parsed = RecipeBook::fallback(text);
    QCOMPARE(parsed.title, QStringLiteral("Zucchini Pfanne"));
    QVERIFY2(parsed.ingredients.contains(QStringLiteral("200 g Feta")), qPrintable(parsed.ingredients.join(u'|')));
    QVERIFY(parsed.ingredients.contains(QStringLiteral("2 Zucchini")));
}

// A card in a serif face on two tones is read as a recipe, with its short ingredient
// lines and its litres.
void tst_RecipeRecognition::readsRecipeCard()
{
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const QString text = RecipeBook::readText(RecipeImages::card(RecipeImages::cardLines()));
    QVERIFY2(RecipeBook::looksLikeRecipe(text), qPrintable(text));
    const RecipeBook::Parsed parsed = RecipeBook::fallback(text);
    QCOMPARE(parsed.title, QStringLiteral("Linsensuppe"));
    const QString ingredients = parsed.ingredients.join(u'|');
    for (const QString& expected : {QStringLiteral("250 g rote Linsen"), QStringLiteral("1,5 l Gemüsebrühe"),
                                    QStringLiteral("1 Ei"), QStringLiteral("1 TL Natron"), QStringLiteral("2 Möhren")})
        QVERIFY2(parsed.ingredients.contains(expected), qPrintable(expected + QStringLiteral(" in ") + ingredients));
}

void tst_RecipeRecognition::readsPhotographedCards_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    // How many ingredients at least, and some as the card prints them.
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("ingredients");
    QTest::newRow("türkis, klein im Bild") << QStringLiteral("card-tuerkis.jpg") << QStringLiteral("Überbackene Zucchini")
                                           << 4 << QStringList{QStringLiteral("200 g Feta")};
    QTest::newRow("lila") << QStringLiteral("card-lila.jpg") << QStringLiteral("Älplermagronen mit Apfelmus") << 5
                          << QStringList{};
    QTest::newRow("orange, groß im Bild") << QStringLiteral("card-orange.jpg") << QStringLiteral("Ölkuchen vom Blech")
                                          << 5
                                          << QStringList{QStringLiteral("500 g Mehl"), QStringLiteral("250 ml Milch"),
                                                         QStringLiteral("1 Prise Salz")};
    QTest::newRow("grün, englisch, klein im Bild")
        << QStringLiteral("card-gruen.jpg") << QStringLiteral("Österreichischer Kaiserschmarrn") << 4
        << QStringList{QStringLiteral("500 ml milk"), QStringLiteral("2 tbsp sugar")};
    QTest::newRow("dunkelrot, klein im Bild")
        << QStringLiteral("card-rot.jpg") << QStringLiteral("Äpfel-Crumble") << 3
        << QStringList{QStringLiteral("100 g Butter"), QStringLiteral("80 g Zucker")};
    QTest::newRow("schräg auf Holzdielen")
        << QStringLiteral("card-holz.jpg") << QStringLiteral("Kartoffelsuppe") << 4
        << QStringList{QStringLiteral("800 g Kartoffeln"), QStringLiteral("100 g Speck")};
}

// Recipe cards with their title on a coloured band, photographed with a phone on a
// table (one seen from the side on boards with a strong grain), a few degrees turned,
// some small in the picture (fixtures/make-cards.sh):
// read as recipes, the title with the umlaut of its first capital and no line of the
// table's grain before it, the ingredients without the bars and marks the reader makes
// of their bullets, and neither the method's heading with its number nor the serving
// line among them.
void tst_RecipeRecognition::readsPhotographedCards()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QFETCH(int, count);
    QFETCH(QStringList, ingredients);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const QString path = QFINDTESTDATA(QStringLiteral("fixtures/") + file);
    QVERIFY(!path.isEmpty());
    const QString text = RecipeBook::readText(RecipeBook::largeImage(MediaItem::file(path)));
    QVERIFY2(RecipeBook::looksLikeRecipe(text), qPrintable(text));
    QVERIFY2(!RecipeBook::looksLikeReceipt(text), qPrintable(text));
    for (const QString& line : text.split(u'\n'))
        QVERIFY2(!line.startsWith(u'|') && !line.startsWith(u']') && !line.startsWith(u'[') && !line.startsWith(u'"'),
                 qPrintable(line));
    const RecipeBook::Parsed parsed = RecipeBook::fallback(text);
    QCOMPARE(parsed.title, title);
    const QString found = parsed.ingredients.join(u'|');
    QVERIFY2(parsed.ingredients.size() >= count, qPrintable(found));
    for (const QString& ingredient : ingredients)
        QVERIFY2(parsed.ingredients.contains(ingredient), qPrintable(ingredient + QStringLiteral(" in ") + found));
    for (const QString& ingredient : parsed.ingredients) {
        QVERIFY2(ingredient.at(0).isDigit(), qPrintable(found));
        const TextBuild::Line line = TextBuild::line(ingredient);
        QVERIFY2(!line.methodHeading && !line.ingredientHeading && !line.serving, qPrintable(found));
    }
}

void tst_RecipeRecognition::readsNothingOnBlankPicture()
{
    QImage blank(800, 600, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QCOMPARE(RecipeBook::readText(blank), QString());
    QCOMPARE(RecipeBook::readText(QImage()), QString());
}

void tst_RecipeRecognition::largeImage_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("groß wird verkleinert") << QSize(4800, 3000) << QSize(2400, 1500);
    QTest::newRow("hoch wird verkleinert") << QSize(1000, 3600) << QSize(666, 2400);
    QTest::newRow("klein bleibt") << QSize(300, 200) << QSize(300, 200);
}

void tst_RecipeRecognition::largeImage()
{
    QFETCH(QSize, size);
    const QString path = TestSupport::makeFolder(QStringLiteral("gross")) + QStringLiteral("/bild.png");
    QVERIFY(landscape(size).save(path));
    const QImage image = RecipeBook::largeImage(MediaItem(path, path, std::nullopt, std::nullopt, std::nullopt, false, MediaItem::Kind::normal, std::nullopt));
    QTEST(image.size(), "expected");
}

void tst_RecipeRecognition::largeImageOfJpegTurnedByExif()
{
    const QString path = TestSupport::makeFolder(QStringLiteral("exif")) + QStringLiteral("/bild.jpg");
    // Stored as landscape 4000 × 2000; shown turned, as portrait.
    TestSupport::writeFile(path, jpegWithOrientation6(landscape(QSize(4000, 2000))));
    const QImage image = RecipeBook::largeImage(MediaItem(path, path, QStringLiteral("asset"), std::nullopt, std::nullopt, false, MediaItem::Kind::normal, std::nullopt));
    QCOMPARE(image.size(), QSize(1200, 2400));
    // The red left half is on top once turned clockwise.
    QVERIFY(isRed(image.pixel(600, 100)));
    QVERIFY(!isRed(image.pixel(600, 2300)));
}

void tst_RecipeRecognition::largeImageOfHeic()
{
    const QString path = TestSupport::makeFolder(QStringLiteral("heic")) + QStringLiteral("/bild.heic");
    if (!TestSupport::writeHeic(landscape(QSize(1280, 640)), path))
        QSKIP("libheif has no HEVC encoder here");
    // Upright it is portrait; the limit is small here so the test need not encode a huge picture.
    const QImage image = HeifImage::read(path, 1000);
    QCOMPARE(image.size(), QSize(500, 1000));
    QVERIFY(isRed(image.pixel(250, 50)));
    QVERIFY(!isRed(image.pixel(250, 950)));
    QCOMPARE(RecipeBook::largeImage(MediaItem(path, path, std::nullopt, std::nullopt, std::nullopt, false, MediaItem::Kind::normal, std::nullopt)).size(), QSize(640, 1280));
}

void tst_RecipeRecognition::largeImageOfNothing()
{
    const QString folder = TestSupport::makeFolder(QStringLiteral("nichts"));
    const QString text = TestSupport::writeFile(folder + QStringLiteral("/kein-bild.jpg"), "kein Bild");
    QVERIFY(RecipeBook::largeImage(MediaItem(text, text, std::nullopt, std::nullopt, std::nullopt, false, MediaItem::Kind::normal, std::nullopt)).isNull());
    QVERIFY(RecipeBook::largeImage(MediaItem(QStringLiteral("x"), folder + QStringLiteral("/fehlt.jpg"), std::nullopt, std::nullopt, std::nullopt, false, MediaItem::Kind::normal, std::nullopt))
                .isNull());
    // Only a Photos asset: nothing until the library exists here.
    QVERIFY(RecipeBook::largeImage(MediaItem(QStringLiteral("asset"), std::nullopt, QStringLiteral("asset"), std::nullopt, std::nullopt, false, MediaItem::Kind::normal, std::nullopt)).isNull());
    QVERIFY(RecipeBook::largeImage(MediaItem(QStringLiteral("nichts"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, MediaItem::Kind::normal, std::nullopt)).isNull());
}

void tst_RecipeRecognition::largeImageOfHostileEntry_data()
{
    HostileTargets::addRows();
}

// What stands under a photo's name and is no file gives no picture, at once: a pipe
// named like a photo among those to be filed does not hold the filing.
void tst_RecipeRecognition::largeImageOfHostileEntry()
{
    QFETCH(HostileTargets::Kind, hostile);
    const QString path = TestSupport::makeFolder(QStringLiteral("falle")) + QStringLiteral("/IMG_0001.jpg");
    HostileTargets::Planted planted(hostile, path);
    if (!planted.made())
        QSKIP("This machine cannot make the entry.");
    QImage image;
    QVERIFY2(HostileTargets::returnsByItself(planted, [&] {
                 image = RecipeBook::largeImage(MediaItem(path, path, std::nullopt, std::nullopt, std::nullopt, false,
                                                          MediaItem::Kind::normal, std::nullopt));
             }),
             "the reader waits on the entry");
    QVERIFY(image.isNull());
}

ORVALIS_TEST_GUI_MAIN(tst_RecipeRecognition)
#include "tst_RecipeRecognition.moc"
