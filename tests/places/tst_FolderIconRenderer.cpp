/*
 * Checks the drawn folder icon, from its geometry up to single pixels. Positions are given for a
 * picture of 512 pixels, and smaller sizes are expected to be the same drawing scaled down.
 * Expected colours are mixed here from the folder's base colour, and symbols, emoji and logos are
 * recognised by comparing a picture with that of the bare folder.
 */
#include "places/FolderColors.h"
#include "places/FolderIconRenderer.h"
#include "support/TestMain.h"

#include <QPainter>

namespace {

// Mixes each channel in proportion: fraction 0 gives the first colour, 1 the second. A channel of
// 0.5 mixed with white at 0.18 becomes 0.5 * 0.82 + 0.18 = 0.59. The result is opaque.
QColor blend(const QColor& color, const QColor& with, double fraction)
{
    return QColor::fromRgbF(float(color.redF() * (1 - fraction) + with.redF() * fraction),
                            float(color.greenF() * (1 - fraction) + with.greenF() * fraction),
                            float(color.blueF() * (1 - fraction) + with.blueF() * fraction));
}

// The tolerance applies to each channel on the scale of 0 to 255 and absorbs rounding in
// gradients. Alpha has none: a pixel that is partly transparent never matches.
bool near(const QColor& seen, const QColor& expected, int tolerance = 3)
{
    return seen.alpha() == 255 && std::abs(seen.red() - expected.red()) <= tolerance
        && std::abs(seen.green() - expected.green()) <= tolerance
        && std::abs(seen.blue() - expected.blue()) <= tolerance;
}

QString describe(const QColor& color)
{
    return QStringLiteral("%1,%2,%3,%4").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

// The position is scaled along with the size, since the whole drawing shrinks towards the origin.
QRectF scaled(const QRectF& rect, qreal factor)
{
    return QRectF(rect.x() * factor, rect.y() * factor, rect.width() * factor, rect.height() * factor);
}

QImage logo(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(200, 20, 20));
    return image;
}

// Needs an entry "Blau" in the colour table, because the lookup result is dereferenced.
const QColor kBlue = *FolderColors::color(QStringLiteral("Blau"));

} // namespace

class tst_FolderIconRenderer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A logo is fitted into a box of 300 by 210 around the point 256, 300, keeping its
    // proportions. The factor is the smaller of 300 / width and 210 / height: for 600 by 100 that
    // is 0.5, giving 300 by 50 at x = 256 - 150 = 106 and y = 300 - 25 = 275.
    void logoRect_data()
    {
        QTest::addColumn<QSizeF>("logo");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QRectF>("expected");
        // Small logos are enlarged too: 210 / 16 = 13.125 makes 16 by 16 fill the height.
        QTest::newRow("klein, vergrößert") << QSizeF(16, 16) << 1.0 << QRectF(151, 195, 210, 210);
        QTest::newRow("breit, verkleinert") << QSizeF(600, 100) << 1.0 << QRectF(106, 275, 300, 50);
        QTest::newRow("hoch") << QSizeF(100, 700) << 1.0 << QRectF(241, 195, 30, 210);
        QTest::newRow("bei 64 Punkten") << QSizeF(600, 100) << 0.125 << QRectF(13.25, 34.375, 37.5, 6.25);
        // A logo without size has no factor to divide out; it becomes an empty rectangle at the
        // centre.
        QTest::newRow("leer") << QSizeF(0, 0) << 1.0 << QRectF(256, 300, 0, 0);
    }
    void logoRect()
    {
        QFETCH(QSizeF, logo);
        QFETCH(qreal, scale);
        QFETCH(QRectF, expected);
        const QRectF rect = FolderIconRenderer::logoRect(logo.width(), logo.height(), scale);
        QCOMPARE(rect, expected);
        QCOMPARE(rect.isEmpty(), logo.isEmpty());
    }

    // One point for each part of the folder. The back wall and tab are darker than the base
    // colour, and the front panel runs from a lighter tone at its top to the base colour at its
    // bottom.
    void probes_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QString>("part");
        QTest::newRow("Reiter") << QPoint(100, 85) << "dark";
        QTest::newRow("Rückwand rechts oben") << QPoint(400, 125) << "dark";
        QTest::newRow("Vorderseite oben") << QPoint(100, 160) << "light";
        QTest::newRow("Vorderseite unten") << QPoint(100, 447) << "base";
        // Lies two pixels below the top edge of the front panel, which is at 150.
        QTest::newRow("Glanzlinie") << QPoint(256, 152) << "highlight";
        QTest::newRow("außerhalb") << QPoint(10, 10) << "transparent";
        QTest::newRow("über der Rückwand rechts") << QPoint(400, 90) << "transparent";
    }
    void probes()
    {
        QFETCH(QPoint, point);
        QFETCH(QString, part);
        const QColor base = kBlue.toRgb();
        const QColor dark = blend(base, Qt::black, 0.22);
        const QColor light = blend(base, Qt::white, 0.18);
        // For transparent points this falls through to the base colour, which is not used because
        // the loop checks only their alpha.
        QColor expected = part == u"dark" ? dark : part == u"light" ? light : base;
        if (part == u"highlight")
            expected = blend(light, Qt::white, 0.35);
        for (const int side : {512, 64}) {
            const QImage image = FolderIconRenderer::image(kBlue, std::nullopt, std::nullopt, side);
            QCOMPARE(image.size(), QSize(side, side));
            // Integer division maps the point to the smaller picture: 100, 447 becomes 12, 55 at
            // 64 pixels.
            const QPoint at(point.x() * side / 512, point.y() * side / 512);
            const QColor seen = image.pixelColor(at);
            if (part == u"transparent") {
                QCOMPARE(seen.alpha(), 0);
                continue;
            }
            // At 64 pixels the thin highlight line is blended with its surroundings.
            if (side == 64 && part == u"highlight")
                continue;
            // At 64 pixels one pixel covers eight steps of the gradient, so more deviation is
            // allowed.
            QVERIFY2(near(seen, expected, side == 512 ? 3 : 8),
                     qPrintable(QStringLiteral("%1 at %2: %3, expected %4")
                                    .arg(part)
                                    .arg(side)
                                    .arg(describe(seen), describe(expected))));
        }
    }

    void aLogoWinsOverASymbol()
    {
        const QImage bare = FolderIconRenderer::image(kBlue, std::nullopt, std::nullopt);
        const QImage withLogo = FolderIconRenderer::image(kBlue, std::nullopt, logo(60, 40));
        QVERIFY(withLogo != bare);
        QCOMPARE(FolderIconRenderer::image(kBlue, QStringLiteral("folder"), logo(60, 40)), withLogo);
        QCOMPARE(FolderIconRenderer::image(kBlue, QStringLiteral("emoji:🏖️"), logo(60, 40)), withLogo);
        // The logo fills its box: its colour at the centre of the front panel.
        QVERIFY(near(withLogo.pixelColor(256, 300), QColor(200, 20, 20)));
        // An empty logo still wins: the folder stays bare.
        QCOMPARE(FolderIconRenderer::image(kBlue, QStringLiteral("folder"), QImage()), bare);
    }

    // Symbols that cannot be drawn, and an emoji prefix with nothing behind it, leave the folder
    // bare instead of failing.
    void marks_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("bare");
        QTest::newRow("unbekanntes Symbol") << "gibt.es.nicht" << true;
        QTest::newRow("nicht abgebildetes Symbol") << "instagram" << true;
        QTest::newRow("leeres Emoji") << "emoji:" << true;
        QTest::newRow("Symbol") << "folder" << false;
        QTest::newRow("schon gefüllt") << "star.fill" << false;
        QTest::newRow("aus der Schrift") << "eurosign.circle" << false;
        QTest::newRow("Emoji") << "emoji:🏖️" << false;
    }
    void marks()
    {
        QFETCH(QString, symbol);
        QFETCH(bool, bare);
        const QImage plain = FolderIconRenderer::image(kBlue, std::nullopt, std::nullopt);
        const QImage marked = FolderIconRenderer::image(kBlue, symbol, std::nullopt);
        QCOMPARE(marked == plain, bare);
        // The same arguments always give the same picture.
        QCOMPARE(FolderIconRenderer::image(kBlue, symbol, std::nullopt), marked);
        if (!bare) {
            // The mark lies on the front panel, around its centre, and nowhere else.
            bool changedInside = false;
            for (int y = 0; y < 512; ++y) {
                for (int x = 0; x < 512; ++x) {
                    if (marked.pixel(x, y) == plain.pixel(x, y))
                        continue;
                    // The square spans 136 to 376 and 180 to 420, which is 120 pixels to each side
                    // of the centre at 256, 300.
                    QVERIFY2(QRect(136, 180, 241, 241).contains(x, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                    changedInside = true;
                }
            }
            QVERIFY(changedInside);
        }
    }

    void sixtyFourIsAnEighth()
    {
        const FolderIconRenderer::Geometry large = FolderIconRenderer::geometry(512);
        const FolderIconRenderer::Geometry small = FolderIconRenderer::geometry(64);
        QCOMPARE(large.scale, 1.0);
        QCOMPARE(small.scale, 0.125);
        // Pairs each rectangle with its smaller counterpart, so all four parts go through the same
        // check.
        for (const auto& [big, little] : {std::pair{large.tab, small.tab}, std::pair{large.back, small.back},
                                          std::pair{large.front, small.front},
                                          std::pair{large.highlight, small.highlight}})
            QCOMPARE(little, scaled(big, 0.125));
        QCOMPARE(small.tabRadius, large.tabRadius / 8);
        QCOMPARE(small.panelRadius, large.panelRadius / 8);
        QCOMPARE(small.highlightRadius, large.highlightRadius / 8);
        QCOMPARE(small.markCentre, large.markCentre / 8);
        QCOMPARE(small.symbolSize, large.symbolSize / 8);
        QCOMPARE(small.logoBox, large.logoBox / 8);
        // An eighth of 175, so the size of the emoji is not rounded to whole pixels.
        QCOMPARE(small.emojiPixels, 21.875);
        // Ratios alone would also hold for a wrong drawing, so a few absolute values are fixed as
        // well. The front panel's middle, 36 + 220 and 150 + 150, is the centre of the marks.
        QCOMPARE(large.tab, QRectF(36, 70, 200, 90));
        QCOMPARE(large.front, QRectF(36, 150, 440, 300));
        QCOMPARE(large.markCentre, QPointF(256, 300));
    }

    // The icon draws itself at the size it is asked for, as the image of that size.
    void theIconDrawsAtAnySize()
    {
        const QIcon icon = FolderIconRenderer::icon(kBlue, QStringLiteral("doc.fill"), std::nullopt, 64);
        // Only the nominal size is announced, although the icon can be drawn at others.
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(64, 64)});
        for (const int side : {16, 64, 200}) {
            // Images of different formats never compare as equal, so the pixmap is first brought
            // to the one used for the comparison.
            const QImage drawn = icon.pixmap(QSize(side, side)).toImage().convertToFormat(
                QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(drawn.size(), QSize(side, side));
            // Pixel for pixel equality at 16 and 200 shows that the icon is drawn anew at each
            // size; a scaled picture of 64 pixels would differ.
            QCOMPARE(drawn, FolderIconRenderer::image(kBlue, QStringLiteral("doc.fill"), std::nullopt, side));
        }
        // A wide rectangle gets the square picture in its middle.
        const QImage wide = icon.pixmap(QSize(96, 64)).toImage();
        // The square of 64 pixels starts at x = (96 - 64) / 2 = 16, so x = 5 lies in the empty
        // margin and 48, 40 on the front panel.
        QCOMPARE(wide.pixelColor(5, 32).alpha(), 0);
        QCOMPARE(wide.pixelColor(48, 40).alpha(), 255);
    }
};

// QPixmap needs a QGuiApplication, so this test uses the GUI form of the macro.
ORVALIS_TEST_GUI_MAIN(tst_FolderIconRenderer)
#include "tst_FolderIconRenderer.moc"
