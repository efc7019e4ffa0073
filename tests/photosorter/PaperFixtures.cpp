// The photographed papers of the picture fixtures: receipts, a bill, a letter and an
// invoice on a table, as a phone takes them.
#include "PictureFixtures.h"
#include "PictureFixturesCamera.h"
#include "recipes/RecipeImages.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <functional>
#include <optional>

namespace PictureFixtures {
namespace {

using namespace Camera;

// Paper with its text drawn at the size it has when photographed from 30 to 40 cm.
struct Sheet {
    // Only the ratio of width to height reaches the picture, because photographPaper scales the
    // sheet to the frame and the unit cancels out. The drawing functions still rely on the width:
    // letter and invoice divide by 210 to get pixels per millimetre.
    QSizeF millimetres;
    // Runs after the function that made the sheet has returned, so it must own what it captures.
    // The rectangle is the whole paper in pixels, at twice its size in the picture, so sizes and
    // positions have to be derived from it.
    std::function<void(QPainter&, const QRectF&)> draw;
};

// The point is the left end of the first baseline, not the top of the text, and it is a copy that
// moves down line by line. An empty string draws nothing but still takes its line height, which is
// how the sheets make gaps. Nothing wraps or stops at the paper's edge.
void drawLines(QPainter& painter, QPointF at, const QStringList& lines, double lineHeight)
{
    for (const QString& line : lines) {
        painter.drawText(at, line);
        at.ry() += lineHeight;
    }
}

// A till's slip: lines of monospaced print from a little inside its left edge, their
// size and spacing in parts of the paper's width.
Sheet slip(QSizeF millimetres, QStringList lines, double glyphsAcross, double linesAcross, double firstLine,
           QColor ink)
{
    return {millimetres, [lines = std::move(lines), glyphsAcross, linesAcross, firstLine, ink](
                             QPainter& painter, const QRectF& paper) {
                QFont font(QStringLiteral("DejaVu Sans Mono"));
                // The divisor counts font sizes, not characters. A monospaced glyph is about 0.6
                // of the font size wide, so at 32 a row of 32 dashes covers about 0.6 of the
                // paper. The cast rounds down to whole pixels.
                font.setPixelSize(int(paper.width() / glyphsAcross));
                painter.setFont(font);
                // Line spacing follows the width too, so the paper's height has to be chosen to
                // hold the text. For 80 mm and 17 it is about 4.7 mm a line.
                const double line = paper.width() / linesAcross;
                const double left = paper.left() + paper.width() * 0.06;
                painter.setPen(ink);
                drawLines(painter, QPointF(left, paper.top() + line * firstLine), lines, line);
            }};
}

// The seed changes the last digit of the telephone number and the total, while the items and the
// tax table stay as they are. Seed 7 prints 29,17. The cents run from 10 to 89 for seeds from zero
// up, so they keep two digits, and the total and the card payment use the same expressions and
// must stay equal.
Sheet supermarketReceipt(int seed)
{
    // The 27 lines end at a baseline of 27.5 line heights, about 129 mm down, so the rest of the
    // 210 mm stays blank.
    return slip(QSizeF(80, 210),
                {
                    QStringLiteral("      Frischmarkt Lindner"),
                    QStringLiteral("      Hauptstraße 12"),
                    QStringLiteral("      80331 München"),
                    QStringLiteral("   Telefon 089 2233%1").arg(seed % 10),
                    QStringLiteral("--------------------------------"),
                    QStringLiteral("Vollmilch frisch 1l      1,19 A"),
                    QStringLiteral("Bananen lose             1,68 A"),
                    QStringLiteral("Vollkornbrot geschnitten 2,49 A"),
                    QStringLiteral("Butter irische           2,29 A"),
                    QStringLiteral("Tomaten Strauch          2,99 A"),
                    QStringLiteral("Mineralwasser Kiste      5,49 B"),
                    QStringLiteral("Pfand                    3,30 B"),
                    QStringLiteral("Kaffee gemahlen          6,99 A"),
                    QStringLiteral("Spülmittel Zitrone       1,45 B"),
                    QStringLiteral("--------------------------------"),
                    QStringLiteral("SUMME EUR               %1,%2").arg(27 + seed % 5).arg(10 + seed % 80),
                    QStringLiteral("Geg. Kartenzahlung      %1,%2").arg(27 + seed % 5).arg(10 + seed % 80),
                    QStringLiteral(""),
                    QStringLiteral("Steuer   Netto   Steuer  Brutto"),
                    QStringLiteral("A  7%    16,46    1,15   17,61"),
                    QStringLiteral("B 19%     8,61    1,63   10,24"),
                    QStringLiteral(""),
                    QStringLiteral("Datum 14.03.2024  Uhrzeit 18:22"),
                    QStringLiteral("Beleg 4711  Kasse 2  Bediener 5"),
                    QStringLiteral(""),
                    QStringLiteral("  Vielen Dank für Ihren Einkauf"),
                    QStringLiteral("     und bis zum nächsten Mal"),
                },
                32, 17, 1.5, QColor(35, 35, 40));
}

// A receipt of nothing but food by weight, which reads like a recipe's ingredients.
Sheet groceryReceipt()
{
    // Takes no seed, so the text is the same in each picture and only the paper, table and camera
    // vary. At this spacing 150 mm has room for 31 baselines; a longer list from RecipeImages
    // needs a taller sheet.
    return slip(QSizeF(80, 150), RecipeImages::groceryReceiptLines(), 32, 17, 1.5, QColor(35, 35, 40));
}

// Only the bill number depends on the seed. The five items add up to the printed 49,60, and 7,92
// is the 19% tax contained in it, so a changed price means changing both.
Sheet restaurantBill(int seed)
{
    return slip(QSizeF(80, 170),
                {
                    QStringLiteral("    Gasthaus zur Alten Brücke"),
                    QStringLiteral("       Brückenstraße 4"),
                    QStringLiteral("       93047 Regensburg"),
                    QStringLiteral(""),
                    QStringLiteral("Rechnung Nr. %1   Tisch 7").arg(1200 + seed),
                    QStringLiteral("------------------------------"),
                    QStringLiteral("2 Apfelschorle        7,80"),
                    QStringLiteral("1 Schweinebraten     16,90"),
                    QStringLiteral("1 Käsespätzle        13,50"),
                    QStringLiteral("1 Salat der Saison    6,40"),
                    QStringLiteral("2 Espresso            5,00"),
                    QStringLiteral("------------------------------"),
                    QStringLiteral("Gesamt EUR           49,60"),
                    QStringLiteral("inkl. Mehrwertsteuer  7,92"),
                    QStringLiteral("Bezahlt mit Karte"),
                    QStringLiteral(""),
                    QStringLiteral("Es bediente Sie Frau Huber"),
                    QStringLiteral("Danke für Ihren Besuch"),
                },
                30, 15, 1.3, QColor(45, 40, 50));
}

Sheet letter(int seed)
{
    return {QSizeF(210, 297), [seed](QPainter& painter, const QRectF& paper) {
                // Pixels per millimetre of an A4 page, which lets the layout below be written in
                // millimetres. A paper 1680 pixels wide gives 8, so the body text is 32 pixels
                // high.
                const double mm = paper.width() / 210;
                QFont small(QStringLiteral("DejaVu Sans"));
                small.setPixelSize(int(2.6 * mm));
                QFont body(QStringLiteral("DejaVu Serif"));
                body.setPixelSize(int(4.0 * mm));
                // Copied after the size is set, so the subject line has the size of the body text.
                QFont bold = body;
                bold.setBold(true);
                painter.setPen(QColor(30, 30, 35));
                const double left = paper.left() + 25 * mm;
                painter.setFont(small);
                painter.drawText(QPointF(left, paper.top() + 45 * mm),
                                 QStringLiteral("Stadtwerke Musterstadt · Postfach 1020 · 12345 Musterstadt"));
                painter.setFont(body);
                // The four address lines have baselines from 55 to 71.5 mm, clear of the date at
                // 95 mm.
                drawLines(painter, QPointF(left, paper.top() + 55 * mm),
                          {QStringLiteral("Frau"), QStringLiteral("Anna Beispiel"), QStringLiteral("Lindenweg 7"),
                           QStringLiteral("12345 Musterstadt")},
                          5.5 * mm);
                // The day runs from 3 to 22 for seeds from zero up, so it is a real date in March.
                painter.drawText(QPointF(paper.left() + 140 * mm, paper.top() + 95 * mm),
                                 QStringLiteral("Musterstadt, %1. März 2024").arg(3 + seed % 20));
                painter.setFont(bold);
                painter.drawText(QPointF(left, paper.top() + 110 * mm),
                                 QStringLiteral("Ihre Jahresabrechnung für Strom und Wasser"));
                painter.setFont(body);
                // The text is broken by hand because drawText at a point does not wrap. Its 14
                // lines end at 122 + 13 * 6.2 = 202.6 mm, well above the foot of the page.
                drawLines(painter, QPointF(left, paper.top() + 122 * mm),
                          {
                              QStringLiteral("Sehr geehrte Frau Beispiel,"),
                              QString(),
                              QStringLiteral("anbei erhalten Sie Ihre Abrechnung für das vergangene Jahr."),
                              QStringLiteral("Ihr Verbrauch ist gegenüber dem Vorjahr leicht gesunken."),
                              QStringLiteral("Daraus ergibt sich eine Gutschrift von 84,20 Euro, die wir"),
                              QStringLiteral("in den nächsten Tagen auf Ihr Konto überweisen werden."),
                              QStringLiteral("Ihr neuer monatlicher Abschlag beträgt ab April 62,00 Euro."),
                              QString(),
                              QStringLiteral("Bei Fragen zu Ihrer Rechnung erreichen Sie uns montags bis"),
                              QStringLiteral("freitags von 8 bis 18 Uhr unter der unten stehenden Nummer."),
                              QString(),
                              QStringLiteral("Mit freundlichen Grüßen"),
                              QString(),
                              QStringLiteral("Ihre Stadtwerke Musterstadt"),
                          },
                          6.2 * mm);
            }};
}

// The seed changes only the invoice number. The amounts agree with each other: 149,00 + 23,60 +
// 35,00 = 207,60, and 19% of that is 39,44, which makes 247,04.
Sheet invoice(int seed)
{
    return {QSizeF(210, 297), [seed](QPainter& painter, const QRectF& paper) {
                const double mm = paper.width() / 210;
                QFont body(QStringLiteral("DejaVu Sans"));
                body.setPixelSize(int(4.0 * mm));
                QFont title = body;
                title.setPixelSize(int(7 * mm));
                title.setBold(true);
                painter.setPen(QColor(25, 25, 30));
                const double left = paper.left() + 20 * mm;
                painter.setFont(title);
                painter.drawText(QPointF(left, paper.top() + 35 * mm), QStringLiteral("Rechnung"));
                painter.setFont(body);
                drawLines(painter, QPointF(left, paper.top() + 50 * mm),
                          {QStringLiteral("Rechnungsnummer: 2024-%1").arg(300 + seed),
                           QStringLiteral("Rechnungsdatum: 15.03.2024"), QStringLiteral("Kundennummer: 48213")},
                          6 * mm);
                drawLines(painter, QPointF(left, paper.top() + 85 * mm),
                          {QStringLiteral("Position   Beschreibung                 Menge   Betrag"),
                           QStringLiteral("1          Wartung der Heizung            1     149,00"),
                           QStringLiteral("2          Dichtungen und Kleinteile      4      23,60"),
                           QStringLiteral("3          Anfahrt pauschal               1      35,00"),
                           QString(), QStringLiteral("                          Nettobetrag          207,60"),
                           QStringLiteral("                          Umsatzsteuer 19%      39,44"),
                           QStringLiteral("                          Gesamtbetrag         247,04"), QString(),
                           QStringLiteral("Bitte überweisen Sie den Betrag innerhalb von 14 Tagen."),
                           QStringLiteral("Vielen Dank für Ihren Auftrag.")},
                          7 * mm);
            }};
}

// A wooden table top under the paper.
QImage table(QSize size, Dice& dice)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(dice.around(QColor(120, 80, 50), 15));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Each streak takes a fresh colour strength, width, height and wave from the dice. The number
    // of draws grows with the picture's width, so changing the size or this loop also changes the
    // random values used after the table.
    for (int i = 0; i < 220; ++i) {
        painter.setPen(QPen(QColor(70, 45, 25, dice.whole(30, 90)), dice.real(1, 4)));
        const double y = dice.real(0, size.height());
        QPainterPath grain(QPointF(0, y));
        // Each point divides by a newly drawn length, so the wave is irregular, but it stays
        // within 12 pixels of the streak's height. Adding i shifts the wave from one streak to the
        // next.
        for (double x = 0; x <= size.width(); x += 100)
            grain.lineTo(x, y + 12 * std::sin(x / dice.real(150, 400) + i));
        painter.drawPath(grain);
    }
    return image;
}

// By default the paper fills most of the picture's height and is turned by up to 4°;
// a phone's full picture (frame) shows it smaller and turned by hand (fill, turn).
QImage photographPaper(const Sheet& sheet, Dice& dice, std::optional<double> turn = std::nullopt,
                       double fill = 0, QSize frame = kPortrait)
{
    // Drawn even when the caller gives a fill, so that a given fill does not shift the dice's
    // later values. The random turn below is handled the same way.
    const double randomFill = dice.real(0.78, 0.88);
    // The smaller scale wins, so the unturned paper takes at most 90% of the frame's width even if
    // the fill asks for more. With a fill of 0.8 in a 900 x 1600 frame, an A4 page could be 1280 /
    // 297 = 4.31 pixels per mm by height but only 810 / 210 = 3.86 by width, and gets 3.86.
    const double scale = std::min(frame.height() * (fill > 0 ? fill : randomFill) / sheet.millimetres.height(),
                                  frame.width() * 0.9 / sheet.millimetres.width());
    const QSizeF paperSize = sheet.millimetres * scale;
    // Drawn twice as large, then brought down: the lens smooths the letters' edges.
    QImage paper((paperSize * 2).toSize(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled before any text is drawn.
    paper.fill(dice.around(QColor(246, 244, 238), 4));
    {
        // The block ends this painter before the paper is itself drawn onto the table.
        QPainter painter(&paper);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        sheet.draw(painter, QRectF(QPointF(0, 0), QSizeF(paper.size())));
    }
    QImage image = table(frame, dice);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The origin moves to about the frame's middle before the rotation, and the paper is
        // placed around that origin, so it turns about its own centre.
        painter.translate(frame.width() / 2.0 + dice.real(-30, 30), frame.height() / 2.0 + dice.real(-30, 30));
        const double randomTurn = dice.real(-4, 4);
        // A given turn of 0 is kept as a straight paper, unlike a fill of 0, which means a random
        // one. Positive degrees turn clockwise.
        painter.rotate(turn.value_or(randomTurn));
        // A shadow under the paper's edge, then the paper.
        const QRectF placed(-paperSize.width() / 2, -paperSize.height() / 2, paperSize.width(), paperSize.height());
        // Drawn first, so the paper covers all but a strip 8 pixels wide on its right and 10
        // below. The offset turns with the paper.
        painter.fillRect(placed.translated(8, 10), QColor(0, 0, 0, 70));
        // Halves the paper's size while drawing, which is why SmoothPixmapTransform is set above.
        painter.drawImage(placed, paper);
    }
    // Applied after table and paper are joined, so both lie under the same light.
    lightUnevenly(image, dice, 0.62);
    return photographed(image, dice, dice.real(1.2, 1.8), 6);
}

} // namespace

// These strings are the keys that paper() compares with. A new kind has to be added in both
// places, or paper() returns a null image for it.
QStringList paperKinds()
{
    return {QStringLiteral("Kassenbon"), QStringLiteral("Lebensmittelbon"), QStringLiteral("Restaurantrechnung"),
            QStringLiteral("Brief"), QStringLiteral("Rechnung")};
}

QImage paper(const QString& kind, int seed)
{
    // One set of dice, seeded from kind and number, serves the whole picture, so the order in
    // which the steps draw from it is part of the result. Renaming a kind changes the seed's input
    // as well.
    Dice dice(seedOf(kind, seed));
    if (kind == QStringLiteral("Kassenbon"))
        return photographPaper(supermarketReceipt(seed), dice);
    if (kind == QStringLiteral("Lebensmittelbon"))
        return photographPaper(groceryReceipt(), dice);
    if (kind == QStringLiteral("Restaurantrechnung"))
        return photographPaper(restaurantBill(seed), dice);
    if (kind == QStringLiteral("Brief"))
        return photographPaper(letter(seed), dice);
    if (kind == QStringLiteral("Rechnung"))
        return photographPaper(invoice(seed), dice);
    // An unknown kind gives a null image, not an error; the comparison is exact, including upper
    // and lower case.
    return {};
}

// Shows the same printed text as a "Kassenbon" of the same seed, but seeds its dice from a word of
// its own. A fill of 0 or less falls back to the random one.
QImage turnedReceipt(int seed, double degrees, double fill, double blur, int grain)
{
    Dice dice(seedOf(QStringLiteral("gedreht"), seed));
    const QImage image = photographPaper(supermarketReceipt(seed), dice, degrees, fill, kPhonePortrait);
    // A second pass with the caller's blur and grain, on top of the blur of 1.2 to 1.8 and grain
    // of 6 that photographPaper has already passed on. It continues with the same dice.
    return photographed(image, dice, blur, grain);
}

} // namespace PictureFixtures
