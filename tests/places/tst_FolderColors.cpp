/*
 * Pins down the table of folder colours: its names and their order, that each colour is opaque,
 * and that a lookup takes a name only exactly as written.
 */
#include "places/FolderColors.h"
#include "support/TestMain.h"

#include <QSet>

#include <optional>

class tst_FolderColors : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void elevenColoursInTheirOrder()
    {
        QStringList names;
        for (const FolderColor& entry : FolderColors::all())
            names.append(entry.name);
        // The extra parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(names, (QStringList{"Gelb", "Orange", "Rot", "Pink", "Lila", "Blau", "Türkis", "Grün", "Braun", "Grau",
                                     "Schwarz"}));
        // A set drops repeats, so equal sizes mean that no name occurs twice.
        QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), names.size());
        // Built once: every call hands out the same table.
        QCOMPARE(&FolderColors::all(), &FolderColors::all());
        for (const FolderColor& entry : FolderColors::all())
            QCOMPARE(entry.color.alphaF(), 1.0f);
    }

    // Names that are not in the table give no colour instead of a default. Case, umlauts and
    // trailing blanks count: "Grün" is found, "grün" and "Grun" are not.
    void lookup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QColor>>("expected");
        QTest::newRow("erster Eintrag") << QStringLiteral("Gelb")
                                        << std::optional(QColor::fromRgbF(0.98f, 0.78f, 0.30f));
        QTest::newRow("Umlaut") << QStringLiteral("Grün") << std::optional(QColor::fromRgbF(0.35f, 0.75f, 0.40f));
        QTest::newRow("letzter Eintrag") << QStringLiteral("Schwarz")
                                         << std::optional(QColor::fromRgbF(0.25f, 0.25f, 0.28f));
        QTest::newRow("kleingeschrieben") << QStringLiteral("grün") << std::optional<QColor>();
        QTest::newRow("ohne Umlaut") << QStringLiteral("Grun") << std::optional<QColor>();
        QTest::newRow("Systemfarbe") << QStringLiteral("system") << std::optional<QColor>();
        QTest::newRow("eigene Farben eines Symbols") << QStringLiteral("multicolor") << std::optional<QColor>();
        QTest::newRow("leerer Name") << QString() << std::optional<QColor>();
        QTest::newRow("Leerzeichen dahinter") << QStringLiteral("Rot ") << std::optional<QColor>();
    }

    void lookup()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<QColor>, expected);
        // Compares both whether a colour was found and which one.
        QCOMPARE(FolderColors::color(name), expected);
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_FolderColors)
#include "tst_FolderColors.moc"
