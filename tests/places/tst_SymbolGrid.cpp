/*
 * Tests the symbol picker: which cells it marks for a value, where the cells lie, and what it
 * reports after a click or a custom entry. A value is an optional string in which nullopt means no
 * symbol, distinct from an empty string. The grid passes each pick to the callback given at
 * construction, and the tests collect these calls in a list. It does not change its own selection
 * on a click; the owner does that through setSelected().
 */
#include "places/SymbolCatalog.h"
#include "places/SymbolGrid.h"
#include "support/WidgetTestMain.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

using Value = std::optional<QString>;

// Spelled with the variation selector, like the catalogue's entry, because cells are found by
// exact string comparison.
const QString kStar = QStringLiteral("emoji:⭐️");

// The values of the marked cells; "-" stands for the cell for nothing.
QStringList markedValues(const SymbolGrid& grid)
{
    // An empty string stays empty here and only nullopt turns into "-", so the two cannot be
    // confused in a comparison.
    QStringList marked;
    for (const Value& value : grid.markedValues())
        marked.append(value.value_or(QStringLiteral("-")));
    return marked;
}

// The grid and index of the first cell with value.
std::pair<SymbolCells*, int> cellOf(const SymbolGrid& grid, const Value& value)
{
    for (SymbolCells* cells : grid.grids()) {
        // Compares whole optionals, so nullopt finds only the cell for nothing.
        const int i = int(cells->values().indexOf(value));
        if (i >= 0)
            return {cells, i};
    }
    // Callers have to check the pointer before using the index.
    return {nullptr, -1};
}

} // namespace

class tst_SymbolGrid : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void marking_data()
    {
        QTest::addColumn<Value>("selected");
        QTest::addColumn<bool>("includeNone");
        QTest::addColumn<QStringList>("marked");

        const QStringList folder{QStringLiteral("folder")};
        QTest::newRow("nichts, mit „Kein Symbol“") << Value() << true << QStringList{QStringLiteral("-")};
        QTest::newRow("nichts, ohne „Kein Symbol“") << Value() << false << QStringList();
        // An empty string is still a value, so it does not mark the cell for nothing even though
        // that cell is present.
        QTest::newRow("leerer Text markiert nichts") << Value(QString()) << true << QStringList();
        QTest::newRow("folder") << Value(QStringLiteral("folder")) << true << folder;
        // The cells list the outline name, so a selected filled name has to be traced back to it
        // to be marked.
        QTest::newRow("folder.fill markiert folder") << Value(QStringLiteral("folder.fill")) << false << folder;
        QTest::newRow("Stern-Emoji") << Value(kStar) << true << QStringList{kStar};
        QTest::newRow("unbekanntes Symbol") << Value(QStringLiteral("gibt.es.nicht")) << true << QStringList();
    }

    void marking()
    {
        QFETCH(Value, selected);
        QFETCH(bool, includeNone);
        QFETCH(QStringList, marked);
        SymbolGrid grid(selected, includeNone, std::nullopt, {});
        QCOMPARE(markedValues(grid), marked);
        // The cell for nothing leads the first grid exactly when it was asked for.
        QCOMPARE(grid.grids().first()->values().first() == Value(), includeNone);
        // The embedding sheet hands in a new value; the grid follows.
        grid.setSelected(Value(QStringLiteral("folder")));
        // The new value replaces the old marking; a leftover mark would show up as a second entry.
        QCOMPARE(markedValues(grid), QStringList{QStringLiteral("folder")});
    }

    void layout()
    {
        SymbolGrid grid(std::nullopt, true, std::nullopt, {});
        const QList<SymbolCells*> grids = grid.grids();
        // "Kein Symbol", the emoji, then one grid per category, also an empty one.
        QCOMPARE(grids.size(), 2 + SymbolCatalog::sections().size());
        QCOMPARE(grids.at(1)->values().size(), SymbolCatalog::emojis().size());
        SymbolCells* emoji = grids.at(1);
        // Cells are 32 pixels square, 40 apart across and 38 apart down, 13 to a row. Index 12
        // starts at 12 * 40 + 1 = 481, and index 13 wraps to the second row. The width is 481 + 32
        // plus one pixel at the right: 514.
        QCOMPARE(emoji->cellRect(0), QRect(1, 0, 32, 32));
        QCOMPARE(emoji->cellRect(12), QRect(12 * 40 + 1, 0, 32, 32));
        QCOMPARE(emoji->cellRect(13), QRect(1, 38, 32, 32));
        QCOMPARE(emoji->sizeHint().width(), 514);
        // Cell 0 covers x from 1 to 32 and cell 1 starts at 41, so x = 35 hits neither.
        QCOMPARE(emoji->cellAt(QPoint(35, 10)), -1); // between two cells
        QCOMPARE(grid.customField()->width(), 290);
        QCOMPARE(grid.customField()->placeholderText(), QStringLiteral("Eigenes Emoji eintippen oder einfügen"));
        QCOMPARE(SymbolCells::help(std::nullopt), QStringLiteral("Kein Symbol"));
        QCOMPARE(SymbolCells::help(kStar), QStringLiteral("⭐️"));
        QCOMPARE(SymbolCells::help(QStringLiteral("folder")), QStringLiteral("folder"));
    }

    void clickPicksTheCellsValue_data()
    {
        QTest::addColumn<Value>("value");
        QTest::newRow("Kein Symbol") << Value();
        QTest::newRow("Emoji") << Value(kStar);
        QTest::newRow("Symbol") << Value(QStringLiteral("folder"));
    }

    void clickPicksTheCellsValue()
    {
        QFETCH(Value, value);
        QList<Value> picked;
        // "folder" is selected from the start, so the "Symbol" row also shows that clicking the
        // marked cell still reports a pick.
        SymbolGrid grid(QStringLiteral("folder"), true, std::nullopt, [&](const Value& v) { picked.append(v); });
        grid.resize(560, 400);
        grid.show();
        const auto [cells, i] = cellOf(grid, value);
        QVERIFY(cells);
        // cellRect() is in the coordinates of the cells widget, so the click goes to that widget
        // and not to the grid.
        QTest::mouseClick(cells, Qt::LeftButton, {}, cells->cellRect(i).center());
        QCOMPARE(picked, QList<Value>{value});
        // The grid keeps no choice of its own.
        QCOMPARE(grid.selected(), Value(QStringLiteral("folder")));
    }

    // Leading whitespace is skipped, then the first grapheme is taken and prefixed, be it an emoji
    // or a letter: "abc" gives "emoji:a". A successful pick clears the field. Blank input picks
    // nothing and keeps its text.
    void useCustom_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Value>("picked");
        QTest::addColumn<QString>("left"); // the field's text afterwards

        QTest::newRow("zwei Emoji: das erste") << QStringLiteral("🚀🎉") << Value(QStringLiteral("emoji:🚀")) << QString();
        QTest::newRow("Leerzeichen davor") << QStringLiteral(" \t🎉") << Value(QStringLiteral("emoji:🎉")) << QString();
        QTest::newRow("Familie ist ein Zeichen")
            << QStringLiteral("👨‍👩‍👧x") << Value(QStringLiteral("emoji:👨‍👩‍👧")) << QString();
        QTest::newRow("nur Leerzeichen") << QStringLiteral("  \t ") << Value() << QStringLiteral("  \t ");
        QTest::newRow("Buchstaben") << QStringLiteral("abc") << Value(QStringLiteral("emoji:a")) << QString();
    }

    void useCustom()
    {
        QFETCH(QString, typed);
        QFETCH(Value, picked);
        QFETCH(QString, left);
        // The Return key and the button must behave alike; each pass builds a fresh grid, so no
        // text or picks carry over.
        for (const bool byReturn : {false, true}) {
            QList<Value> picks;
            SymbolGrid grid(std::nullopt, false, std::nullopt, [&](const Value& v) { picks.append(v); });
            grid.show();
            QVERIFY(!grid.useButton()->isEnabled());
            grid.customField()->setFocus();
            grid.customField()->insert(typed); // typed or pasted
            // Any text enables the button, even the row with only whitespace; such input is turned
            // down only on use.
            QVERIFY(grid.useButton()->isEnabled());
            if (byReturn)
                QTest::keyClick(grid.customField(), Qt::Key_Return);
            else
                grid.useButton()->click();
            // An empty expected value means that the callback is not called at all, not that it
            // receives nullopt.
            QCOMPARE(picks, picked ? QList<Value>{picked} : QList<Value>());
            QCOMPARE(grid.customField()->text(), left);
        }
    }

    void symbolCellsDrawInTheGridsTint()
    {
        SymbolCells plain({QStringLiteral("star")}, {});
        SymbolCells tinted({QStringLiteral("star")}, {});
        tinted.setTint(QStringLiteral("Rot"));
        // Both widgets hold the same single symbol and get their own size hint, leaving the tint
        // as the only setting that differs between the two images.
        plain.resize(plain.sizeHint());
        tinted.resize(tinted.sizeHint());
        QVERIFY(plain.grab().toImage() != tinted.grab().toImage());
    }
};

ORVALIS_TEST_MAIN(tst_SymbolGrid)
#include "tst_SymbolGrid.moc"
