/*
 * Covers the path from a symbol name to its drawing: the theme icon behind a name, the catalogue's
 * lists and filtering, emoji values, filled forms and tints. A slot with a matching _data slot
 * runs once per row of it, while the others loop over fixed names or the catalogue itself. Drawing
 * checks render an icon to an image and inspect its pixels, because a non-null icon can still come
 * out blank. The slots share no state and can run in any order.
 */
#include "places/FolderColors.h"
#include "places/SymbolCatalog.h"
#include "places/SymbolTint.h"
#include "platform/Graphemes.h"
#include "platform/SymbolIcons.h"
#include "support/TestMain.h"

#include <QSet>

namespace {

// Stops at the first matching pixel. An image without pixels never enters the loops and gives
// false, which is why painted() also reports false for a null icon.
bool anyPixel(const QImage& image, const std::function<bool(const QColor&)>& test)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (test(image.pixelColor(x, y)))
                return true;
        }
    }
    return false;
}

// Any alpha above zero counts, so faint antialiased strokes pass and only a fully transparent
// result fails.
bool painted(const QIcon& icon)
{
    return anyPixel(icon.pixmap(QSize(32, 32)).toImage(), [](const QColor& pixel) { return pixel.alpha() > 0; });
}

// Keeps catalogue order and any repeated name. rawCategories() relies on both: it reads the first
// and last entry and compares the list's size with that of a set.
QStringList allRawNames()
{
    QStringList names;
    for (const SymbolSection& category : SymbolCatalog::raw())
        names += category.names;
    return names;
}

} // namespace

class tst_SymbolCatalog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Looks up a name as it stands before falling back: "star.fill" has its own entry and gives
    // "rating", while "pin.fill" has none and is resolved through "pin".
    void symbolNamesMapToThemeIcons_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("theme");
        QTest::newRow("Pfeil") << QStringLiteral("arrow.left") << QStringLiteral("go-previous");
        QTest::newRow("neuer Ordner") << QStringLiteral("folder.badge.plus") << QStringLiteral("folder-new");
        QTest::newRow("gefüllte Form ohne eigenen Eintrag") << QStringLiteral("pin.fill") << QStringLiteral("pin");
        QTest::newRow("gefüllte Form mit eigenem Bild") << QStringLiteral("star.fill") << QStringLiteral("rating");
        // An empty theme name does not mean undrawable. The emoji row expects one too, yet
        // emojiAreDrawnAsText() requires that same value to be drawable.
        QTest::newRow("aus der Schrift gezeichnet") << QStringLiteral("eurosign.circle") << QString();
        QTest::newRow("unbekannt") << QStringLiteral("gibt.es.nicht") << QString();
        QTest::newRow("Emoji") << QStringLiteral("emoji:🏖️") << QString();
    }
    void symbolNamesMapToThemeIcons()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, theme);
        QCOMPARE(SymbolIcons::themeName(symbol), theme);
    }

    void symbolsAreDrawnFromTheInstalledTheme()
    {
        for (const char16_t* symbol : {u"arrow.left", u"arrow.right", u"arrow.up", u"arrow.clockwise", u"chevron.right",
                                       u"magnifyingglass", u"xmark.circle.fill", u"square.grid.3x3", u"square.grid.2x2",
                                       u"folder.badge.plus", u"pin.fill"}) {
            // The name goes into the failure message, since every pass through the loop fails on
            // the same source line.
            const QString name = QString::fromUtf16(symbol);
            QVERIFY2(SymbolIcons::canDraw(name), qPrintable(name));
            QVERIFY2(!SymbolIcons::icon(name).pixmap(QSize(16, 16)).isNull(), qPrintable(name));
        }
        // For an unknown name canDraw() and icon() must agree: no drawing and a null icon, not a
        // placeholder image.
        QVERIFY(!SymbolIcons::canDraw(QStringLiteral("gibt.es.nicht")));
        QVERIFY(SymbolIcons::icon(QStringLiteral("gibt.es.nicht")).isNull());
    }

    // Every symbol a pin, the catalogue, the sidebar, the network screen or a standard
    // folder shows draws something here, unless it is known to stay undrawn.
    void everySymbolInUseIsMapped()
    {
        // Starts from the unfiltered catalogue, because sections() has already dropped what cannot
        // be drawn and would hide a missing mapping. Names that appear again below, such as
        // "folder", are merely checked twice.
        QStringList names = allRawNames();
        names += QStringList{
            // Quick-access pins and the sidebar's places, devices and shares.
            "folder", "folder.fill", "person.crop.square", "menubar.dock.rectangle", "arrow.down.circle",
            "square.grid.3x3", "photo.on.rectangle.angled", "network", "trash", "iphone", "camera",
            "externaldrive", "internaldrive", "icloud", "externaldrive.connected.to.line.below", "server.rack",
            "nosign", "star.fill",
            // The symbols of the standard folders under a folder colour.
            "house.fill", "doc.fill", "arrow.down.circle.fill", "photo.fill", "music.note", "film.fill", "app.fill",
            "icloud.fill"};
        const QStringList& unmapped = SymbolIcons::deliberatelyUnmapped();
        // Pins the exact list of exceptions. Without this, adding a name to it would silently
        // exempt that name from the drawing checks in the loop.
        QCOMPARE(unmapped, QStringList{QStringLiteral("instagram")});
        for (const QString& name : std::as_const(names)) {
            // An exception has to be truly undrawable, so a name that gains a drawing must also
            // leave the list.
            if (unmapped.contains(name)) {
                QVERIFY2(!SymbolIcons::canDraw(name), qPrintable(name));
                continue;
            }
            QVERIFY2(SymbolIcons::canDraw(name), qPrintable(name));
            QVERIFY2(painted(SymbolIcons::icon(name)), qPrintable(name));
            // Tinted drawings use the filled form, so that name must be drawable as well, in one
            // colour and in full colour. Where no filled form exists, filled() returns the name
            // itself and the check still applies.
            QVERIFY2(painted(SymbolIcons::icon(SymbolCatalog::filled(name), Qt::red)), qPrintable(name));
            QVERIFY2(painted(SymbolIcons::fullColourIcon(SymbolCatalog::filled(name))), qPrintable(name));
        }
    }

    // Separates "not an emoji value" from "an emoji value with nothing in it": "folder" gives
    // nullopt, "emoji:" gives an optional holding an empty string. The prefix is case-sensitive,
    // and everything after it is returned uncut, so "emoji:abc" yields "abc".
    void emojiValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("Emoji") << QStringLiteral("emoji:⭐️") << std::optional(QStringLiteral("⭐️"));
        QTest::newRow("nur das Präfix") << QStringLiteral("emoji:") << std::optional(QString());
        QTest::newRow("mehrere Zeichen") << QStringLiteral("emoji:abc") << std::optional(QStringLiteral("abc"));
        QTest::newRow("Symbolname") << QStringLiteral("folder") << std::optional<QString>();
        QTest::newRow("Präfix in Großbuchstaben") << QStringLiteral("Emoji:x") << std::optional<QString>();
    }
    void emojiValues()
    {
        QFETCH(QString, value);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(SymbolCatalog::emoji(value), expected);
    }

    // Without a listed filled form the input comes back unchanged, so callers can pass any value,
    // emoji included, without checking first. Applying it twice is harmless: "star" becomes
    // "star.fill", which stays "star.fill".
    void filled_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Ordner") << QStringLiteral("folder") << QStringLiteral("folder.fill");
        QTest::newRow("Stern") << QStringLiteral("star") << QStringLiteral("star.fill");
        QTest::newRow("schon gefüllt") << QStringLiteral("star.fill") << QStringLiteral("star.fill");
        QTest::newRow("ohne gefüllte Form") << QStringLiteral("music.note") << QStringLiteral("music.note");
        // The table draws "pin.fill" like "pin", but lists no filled form of its own.
        QTest::newRow("nur über die Ersatzregel") << QStringLiteral("pin") << QStringLiteral("pin");
        // A filled form does not depend on a theme icon: symbolNamesMapToThemeIcons() expects an
        // empty theme name for this same symbol.
        QTest::newRow("Währung") << QStringLiteral("eurosign.circle") << QStringLiteral("eurosign.circle.fill");
        QTest::newRow("unbekannt") << QStringLiteral("gibt.es.nicht") << QStringLiteral("gibt.es.nicht");
        QTest::newRow("nicht abgebildet") << QStringLiteral("instagram") << QStringLiteral("instagram");
        QTest::newRow("Emoji") << QStringLiteral("emoji:⭐️") << QStringLiteral("emoji:⭐️");
        QTest::newRow("leeres Emoji") << QStringLiteral("emoji:") << QStringLiteral("emoji:");
    }
    void filled()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(SymbolCatalog::filled(name), expected);
    }

    void emojiList()
    {
        const QStringList& emojis = SymbolCatalog::emojis();
        // The count and the positions below fix the order as well as the content; index 94 and the
        // last entry, 95, guard the tail of the list.
        QCOMPARE(emojis.size(), 96);
        QCOMPARE(emojis.first(), QStringLiteral("💩"));
        // Escapes keep the invisible zero-width joiners visible in the source. Without them this
        // would be three separate people, not one family.
        QCOMPARE(emojis.last(), QString::fromUtf16(u"👨\u200D👩\u200D👧"));
        // The variation selector U+FE0F is part of the entry. Comparisons are exact, so a star
        // without it would be a different string.
        QCOMPARE(emojis.at(14), QString::fromUtf16(u"⭐\uFE0F"));
        QCOMPARE(emojis.at(94), QStringLiteral("👶"));
        for (const QString& emoji : emojis) {
            // Entries are bare emoji. The prefix belongs to the stored value, and each entry must
            // be a single grapheme even when it consists of several code points.
            QVERIFY(!emoji.startsWith(SymbolIcons::kEmojiPrefix));
            QCOMPARE(Graphemes::count(emoji), 1);
        }
        // A set drops repeats, so an unchanged size of 96 proves that there are no duplicates.
        QCOMPARE(QSet<QString>(emojis.cbegin(), emojis.cend()).size(), 96);
        // Compares addresses, not contents: both calls must return a reference to the same list
        // instead of building a new one.
        QCOMPARE(&SymbolCatalog::emojis(), &SymbolCatalog::emojis());
    }

    void rawCategories()
    {
        QStringList titles;
        QList<qsizetype> counts;
        for (const SymbolSection& category : SymbolCatalog::raw()) {
            titles.append(category.title);
            counts.append(category.names.size());
        }
        // The inner parentheses are needed because the preprocessor would otherwise split the
        // braced list at its commas into extra macro arguments.
        QCOMPARE(titles, (QStringList{"Ordner & Dateien", "Geld & Business", "Medien & Kreativ", "Arbeit & Lernen",
                                      "Leben & Freizeit", "Zeichen"}));
        QCOMPARE(counts, (QList<qsizetype>{18, 19, 16, 20, 23, 17}));
        const QStringList names = allRawNames();
        // Sum of the section counts above: 18 + 19 + 16 + 20 + 23 + 17 = 113. Adding a symbol
        // means changing its section's count and both totals here.
        QCOMPARE(names.size(), 113);
        QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), 113);
        QCOMPARE(names.first(), QStringLiteral("folder"));
        QCOMPARE(names.last(), QStringLiteral("instagram"));
    }

    void sectionsKeepOnlyDrawableNames()
    {
        const QList<SymbolSection>& sections = SymbolCatalog::sections();
        QCOMPARE(sections.size(), 6);
        // Works on a copy of the raw catalogue and takes out the one undrawable name, leaving 16
        // of the 17 in the last section. Titles, order and all other names must match exactly.
        QList<SymbolSection> expected = SymbolCatalog::raw();
        expected.last().names.removeAll(QStringLiteral("instagram"));
        QCOMPARE(sections, expected);
        QCOMPARE(&SymbolCatalog::sections(), &SymbolCatalog::sections());
    }

    // Filtering removes names but never sections, so an index into the filtered list still refers
    // to the same section in the raw one, even when the predicate rejects everything.
    void emptyCategoriesStay()
    {
        const QList<SymbolSection> none = SymbolCatalog::filtered(SymbolCatalog::raw(), [](const QString&) {
            return false;
        });
        QCOMPARE(none.size(), 6);
        for (qsizetype i = 0; i < none.size(); ++i) {
            QCOMPARE(none.at(i).title, SymbolCatalog::raw().at(i).title);
            QVERIFY(none.at(i).names.isEmpty());
        }
        const QList<SymbolSection> some = SymbolCatalog::filtered(SymbolCatalog::raw(), [](const QString& name) {
            return name.startsWith(u'c');
        });
        // The surviving names keep their catalogue order.
        QCOMPARE(some.at(1).names, (QStringList{"creditcard", "cart", "chart.bar", "chart.line.uptrend.xyaxis",
                                                "chart.pie"}));
        QVERIFY(some.at(0).names.isEmpty());
    }

    // The tint decides both name and mode. No tint leaves the plain outline name; any tint
    // switches to the filled form. "multicolor" then selects full colour and a known folder colour
    // selects coloured, while other values stay plain. Emoji ignore the tint entirely.
    void looks_data()
    {
        using Mode = SymbolLook::Mode;
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("tint");
        QTest::addColumn<SymbolLook>("expected");
        const std::optional<QColor> green = FolderColors::color(QStringLiteral("Grün"));
        QTest::newRow("Stern ohne Farbe") << QStringLiteral("star") << std::optional<QString>()
                                          << SymbolLook{"star", Mode::plain, std::nullopt};
        QTest::newRow("Stern in eigenen Farben") << QStringLiteral("star") << std::optional<QString>("multicolor")
                                                 << SymbolLook{"star.fill", Mode::fullColour, std::nullopt};
        QTest::newRow("Stern in Grün") << QStringLiteral("star") << std::optional<QString>("Grün")
                                       << SymbolLook{"star.fill", Mode::coloured, green};
        QTest::newRow("Stern mit Systemfarbe") << QStringLiteral("star") << std::optional<QString>("system")
                                               << SymbolLook{"star.fill", Mode::plain, std::nullopt};
        // Colour names are case-sensitive: "grün" matches no folder colour, but as a tint was
        // given the filled form is still used.
        QTest::newRow("kleingeschriebene Farbe") << QStringLiteral("star") << std::optional<QString>("grün")
                                                 << SymbolLook{"star.fill", Mode::plain, std::nullopt};
        QTest::newRow("ohne gefüllte Form") << QStringLiteral("music.note") << std::optional<QString>("Blau")
                                            << SymbolLook{"music.note", Mode::coloured,
                                                          FolderColors::color(QStringLiteral("Blau"))};
        QTest::newRow("Emoji mit Farbe") << QStringLiteral("emoji:🏖️") << std::optional<QString>("Rot")
                                         << SymbolLook{"emoji:🏖️", Mode::plain, std::nullopt};
        QTest::newRow("Emoji in eigenen Farben") << QStringLiteral("emoji:🏖️") << std::optional<QString>("multicolor")
                                                 << SymbolLook{"emoji:🏖️", Mode::plain, std::nullopt};
    }
    void looks()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, tint);
        QFETCH(SymbolLook, expected);
        QCOMPARE(SymbolTint::look(name, tint), expected);
    }

    void tintsColourTheDrawing()
    {
        const QColor green = *FolderColors::color(QStringLiteral("Grün"));
        // Only opaque pixels are compared, since blending and rounding at antialiased edges can
        // shift the colour away from an exact match.
        const auto isGreen = [&](const QColor& pixel) { return pixel.alpha() == 255 && pixel.rgb() == green.rgb(); };
        QVERIFY(anyPixel(SymbolTint::icon(QStringLiteral("star"), QStringLiteral("Grün")).pixmap(QSize(32, 32)).toImage(),
                         isGreen));
        // Counter-check: the same star without a tint must not contain this green, so the match
        // above really comes from the tint.
        QVERIFY(!anyPixel(SymbolTint::icon(QStringLiteral("star")).pixmap(QSize(32, 32)).toImage(), isGreen));
        // A full-colour folder from the theme is not one flat colour.
        const QImage folder = SymbolTint::icon(QStringLiteral("folder"), QStringLiteral("multicolor"))
                                  .pixmap(QSize(48, 48))
                                  .toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < folder.height(); ++y) {
            for (int x = 0; x < folder.width(); ++x) {
                // Skips translucent pixels, as soft edges could add extra values to the set even
                // for a flat drawing.
                if (qAlpha(folder.pixel(x, y)) == 255)
                    colours.insert(folder.pixel(x, y));
            }
        }
        QVERIFY(colours.size() > 3);
        // A tint does not make an unknown name drawable; the icon stays null.
        QVERIFY(SymbolTint::icon(QStringLiteral("gibt.es.nicht"), QStringLiteral("Rot")).isNull());
    }

    void emojiAreDrawnAsText()
    {
        QVERIFY(SymbolIcons::canDraw(QStringLiteral("emoji:🏖️")));
        const QImage drawn = SymbolIcons::icon(QStringLiteral("emoji:🏖️")).pixmap(QSize(32, 32)).toImage();
        // The size alone would also fit a fully transparent pixmap, hence the painted() check that
        // follows.
        QCOMPARE(drawn.size(), QSize(32, 32));
        QVERIFY(painted(SymbolIcons::icon(QStringLiteral("emoji:🏖️"))));
    }
};

// The class carries Q_OBJECT and is defined in a .cpp file, so its generated moc code has to be
// included after it.
ORVALIS_TEST_GUI_MAIN(tst_SymbolCatalog)
#include "tst_SymbolCatalog.moc"
