/*
 * Checks that a symbol widget takes its size from its font, shows an emoji value as whole text and
 * paints in its tint. Sizes are read from sizeHint() alone. Colours are counted in a picture
 * grabbed from the widget at that size.
 */
#include "places/FolderColors.h"
#include "places/SymbolImage.h"
#include "support/WidgetTestMain.h"

namespace {

// QColor::rgb() leaves alpha out, so a translucent pixel counts if its colour matches exactly,
// while one blended to another shade does not.
int pixelsOf(const QImage& image, const QColor& color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).rgb() == color.rgb() ? 1 : 0;
    }
    return count;
}

QImage drawn(SymbolImage& image)
{
    // No layout sizes the widget here, so it takes its own hint before the grab.
    image.resize(image.sizeHint());
    return image.grab().toImage();
}

} // namespace

class tst_SymbolImage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void takesItsSizeFromItsFont()
    {
        SymbolImage star(QStringLiteral("star"));
        QFont font = star.font();
        font.setPixelSize(15);
        star.setFont(font);
        const QSize small = star.sizeHint();
        QCOMPARE(small.width(), small.height());
        font.setPixelSize(30);
        star.setFont(font);
        QVERIFY(star.sizeHint().height() > small.height());
        QCOMPARE(star.sizeHint().width(), star.sizeHint().height());
    }

    // Emoji values are text: more than one character (not from the pickers) shows whole.
    void emojiValuesAreText()
    {
        SymbolImage one(QStringLiteral("emoji:🏖️"));
        SymbolImage three(QStringLiteral("emoji:🏖️🏖️🏖️"));
        QVERIFY(three.sizeHint().width() > 2 * one.sizeHint().width());
        SymbolImage empty(QStringLiteral("emoji:"), QStringLiteral("Rot"));
        QVERIFY(empty.sizeHint().width() >= 1);
    }

    void tintsColourTheSymbol()
    {
        const QColor green = *FolderColors::color(QStringLiteral("Grün"));
        SymbolImage star(QStringLiteral("star"), QStringLiteral("Grün"));
        QFont font = star.font();
        font.setPixelSize(24);
        star.setFont(font);
        QVERIFY(pixelsOf(drawn(star), green) > 20);
        star.setTint(std::nullopt);
        QCOMPARE(pixelsOf(drawn(star), green), 0);
        QCOMPARE(star.name(), QStringLiteral("star"));
        // An unknown name, though tinted, must paint like an empty one. Both use the same font,
        // since images of different sizes compare unequal.
        star.setName(QStringLiteral("gibt.es.nicht"));
        star.setTint(QStringLiteral("Grün"));
        SymbolImage nothing(QString{});
        nothing.setFont(font);
        QCOMPARE(drawn(star), drawn(nothing));
    }
};

ORVALIS_TEST_MAIN(tst_SymbolImage)
#include "tst_SymbolImage.moc"
