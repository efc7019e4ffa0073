/*
 * Checks the order in which ItemSorter returns files and folders, by name, size, kind or date,
 * with and without a filter and computed folder sizes. Tests write their input as short text:
 * makeItems turns it into a Fixture, parseOrder builds the SortOrder, and itemNames reduces the
 * result to names that can be compared. A sorter gets its items once through setItems and can then
 * be asked for several orders. Most name tests take their expected order from StandardCompare
 * itself, so they check agreement with the collator and not a fixed list.
 */
#include "core/ItemSorter.h"
#include "platform/StandardCompare.h"
#include "support/TestMain.h"

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>

// Entries are written "Name" (file of 0 bytes), "Name=120" (file of 120 bytes),
// "Name/" (folder without a computed size) or "Name/=500" (folder of 500 bytes).
// Orders are written "name+" or "size-,name+" (+ ascending, - descending).
namespace {

// Folder sizes lie beside the items, keyed by url, because the sorter asks for them through a
// callback. A folder missing from the hash has no computed size, which is not the same as a size
// of 0.
struct Fixture {
    QList<FileItem> items;
    QHash<QString, qint64> folderSizes;
};

// "Name/=500" splits into "Name/" and "500": the slash makes it a folder called "Name", and 500
// goes into folderSizes. A name may therefore not contain "=" itself, and a file's name may not
// end in "/".
Fixture makeItems(const QStringList& entries)
{
    Fixture fixture;
    qint64 minute = 0;
    for (const QString& entry : entries) {
        const QString text = entry.section(u'=', 0, 0);
        // Without a "=" this is empty, which toLongLong reads as 0; that is how a plain "Name"
        // becomes a file of 0 bytes.
        const QString size = entry.section(u'=', 1, 1);
        FileItem item;
        item.isFolder = text.endsWith(u'/');
        item.name = item.isFolder ? text.chopped(1) : text;
        item.setUrl(QStringLiteral("/sortierung/") + item.name);
        item.kind = item.isFolder ? QStringLiteral("Ordner") : QStringLiteral("Datei");
        // Each entry is one minute newer than the one before, so the order of the list is also the
        // order by date.
        item.modified = QDateTime::fromSecsSinceEpoch(1700000000 + 60 * minute++, Qt::UTC);
        if (item.isFolder && !size.isEmpty())
            fixture.folderSizes.insert(item.url(), size.toLongLong());
        else if (!item.isFolder)
            item.size = size.toLongLong();
        fixture.items.append(item);
    }
    return fixture;
}

// "size-,name+" gives two comparators, size descending and then name ascending, where the second
// decides ties of the first. The last character is cut off as the sign, so a part has to end in +
// or -. A key other than name, size or kind, such as "date", sorts by modification date.
SortOrder parseOrder(const QString& text)
{
    SortOrder order;
    // Skipping empty parts turns "" into an empty order; otherwise one empty part would be read as
    // a comparator by date.
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        SortComparator comparator;
        const QString key = part.chopped(1);
        comparator.order = part.endsWith(u'-') ? Qt::DescendingOrder : Qt::AscendingOrder;
        if (key == u"name")
            comparator.key = SortComparator::Key::name;
        else if (key == u"size")
            comparator.key = SortComparator::Key::size;
        else if (key == u"kind")
            comparator.key = SortComparator::Key::kind;
        else
            comparator.key = SortComparator::Key::modified;
        order.append(comparator);
    }
    return order;
}

QStringList itemNames(const QList<FileItem>& items)
{
    QStringList result;
    for (const FileItem& item : items)
        result.append(item.name);
    return result;
}

// The names in the collator's order; equal names keep their order in the list.
QStringList collatorOrder(QStringList names)
{
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return StandardCompare::compare(a, b) < 0; });
    return names;
}

// Names of a few characters drawn from these, the same every run.
QStringList drawnNames(const QString& characters, int count, quint32 seed)
{
    // The fixed seed makes a failing name come up again in the next run.
    QRandomGenerator random(seed);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        QString name;
        // The upper bound is exclusive, so 1 to 8 characters are drawn. A beginning taken from the
        // name before can make the result longer.
        const int length = random.bounded(1, 9);
        for (int k = 0; k < length; ++k)
            name.append(characters.at(random.bounded(int(characters.size()))));
        // Now and then the start of the name before, so that names share beginnings.
        if (!names.isEmpty() && random.bounded(3) == 0)
            name.prepend(names.constLast().left(random.bounded(int(names.constLast().size()) + 1)));
        names.append(name);
    }
    return names;
}

} // namespace

class tst_ItemSorter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sortOrders_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("withSizes");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("Zahlen im Namen nach Wert")
            << QStringList{"Datei10", "Datei9", "datei1", "Datei2", "Datei100"} << "name+" << false
            << QStringList{"datei1", "Datei2", "Datei9", "Datei10", "Datei100"};
        QTest::newRow("Umlaute neben ihrem Grundbuchstaben")
            << QStringList{"Zebra", "Ölkanne", "Apfelbaum", "Äpfel", "Ofen", "Apfel"} << "name+" << false
            << QStringList{"Apfel", "Äpfel", "Apfelbaum", "Ofen", "Ölkanne", "Zebra"};
        // "A" and "a" compare equal, as do "b" and "B", so the pairs stay as they stand in the
        // list: b, A, a, B becomes A, a, b, B.
        QTest::newRow("Groß und klein gleich, Gleichstand in Listenfolge")
            << QStringList{"b", "A", "a", "B"} << "name+" << false << QStringList{"A", "a", "b", "B"};
        // Descending turns the order round within the folders and within the files, but does not
        // move the folders behind the files.
        QTest::newRow("Name absteigend, Ordner zuerst")
            << QStringList{"a", "Z/", "m", "B/"} << "name-" << false << QStringList{"Z", "B", "m", "a"};
        // The dates come from the position, not from the words: "neu" is the oldest entry and
        // "alt" the newest, so "date-" puts "alt" first.
        QTest::newRow("Ordner zuerst auch nach Datum")
            << QStringList{"neu", "Ordner/", "alt"} << "date-" << false << QStringList{"Ordner", "alt", "neu"};
        // The sizes 50 and 700 are in the fixture but are not handed to the sorter, so the folders
        // tie and keep their list order, B before A.
        QTest::newRow("Größe ohne berechnete Ordnergrößen")
            << QStringList{"groß=900", "B/=50", "klein=10", "A/=700", "mittel=300"} << "size+" << false
            << QStringList{"B", "A", "klein", "mittel", "groß"};
        // "Neu" has no computed size and sorts below the 50 of "B"; descending, in the next row,
        // it comes last among the folders. Folders are not mixed with files by size: A with 700
        // stands before "klein" with 10.
        QTest::newRow("Größe aufsteigend mit berechneten Ordnergrößen")
            << QStringList{"groß=900", "B/=50", "klein=10", "Neu/", "A/=700", "mittel=300"} << "size+" << true
            << QStringList{"Neu", "B", "A", "klein", "mittel", "groß"};
        QTest::newRow("Größe absteigend mit berechneten Ordnergrößen")
            << QStringList{"groß=900", "B/=50", "klein=10", "Neu/", "A/=700", "mittel=300"} << "size-" << true
            << QStringList{"A", "B", "Neu", "groß", "mittel", "klein"};
        QTest::newRow("gleiche Größe: Name entscheidet")
            << QStringList{"c=5", "a=5", "b=5"} << "size+,name+" << true << QStringList{"a", "b", "c"};
        // The two files share one kind, so the name decides between them.
        QTest::newRow("Art, dann Name")
            << QStringList{"Zettel", "Ordner/", "Akte"} << "kind+,name+" << false
            << QStringList{"Ordner", "Akte", "Zettel"};
        QTest::newRow("leere Sortierung: Listenfolge, Ordner zuerst")
            << QStringList{"b", "X/", "a"} << "" << false << QStringList{"X", "b", "a"};
    }

    void sortOrders()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, order);
        QFETCH(bool, withSizes);
        QFETCH(QStringList, expected);

        const Fixture fixture = makeItems(entries);
        ItemSorter sorter;
        sorter.setItems(fixture.items);
        ItemSorter::FolderSize sizes;
        if (withSizes) {
            // Captures the fixture by reference, which holds because the sort below runs while the
            // fixture is still alive.
            sizes = [&](const QString& url) -> std::optional<qint64> {
                const auto it = fixture.folderSizes.constFind(url);
                // An unknown folder yields nullopt and not 0. The explicit optional gives both
                // branches of the conditional a common type.
                return it == fixture.folderSizes.constEnd() ? std::nullopt : std::optional<qint64>(*it);
            };
        }
        // The empty braces mean no filter.
        QCOMPARE(itemNames(sorter.sorted(parseOrder(order), {}, sizes)), expected);
    }

    void filterIsAppliedFirst()
    {
        const Fixture fixture = makeItems({"b.txt", "a.jpg", "Ordner/", "c.jpg"});
        ItemSorter sorter;
        sorter.setItems(fixture.items);
        const auto onlyPictures = [](const FileItem& item) { return item.name.endsWith(QStringLiteral(".jpg")); };
        // The folder is dropped too, since its name does not end in ".jpg"; standing first does
        // not exempt it from the filter. The list is in parentheses because the macro would
        // otherwise split it at its comma.
        QCOMPARE(itemNames(sorter.sorted(parseOrder("name+"), onlyPictures)), (QStringList{"a.jpg", "c.jpg"}));
    }

    void namesInTheCollatorsOrder_data()
    {
        QTest::addColumn<QStringList>("names");

        QTest::newRow("Groß und klein, Ziffern, Satzzeichen")
            << QStringList{"b", "A", "a", "B", "a b", "a-b", "a_b", "a.b", "ab", "a,b", "a(b)", "a~b", "a!", "a ",
                           "Z", "z", "_", "-", " ", "~", "@", "[x]", "{x}", "a'b", "a\"b", "#1", "$1", "%1", "&1"};
        QTest::newRow("Zahlen nach Wert, führende Nullen")
            << QStringList{"Datei 10", "Datei 9", "datei 1", "Datei 01", "Datei 001", "Datei 0", "Datei 00", "Datei",
                           "Datei10", "Datei 1a", "Datei 1 a", "Datei 2.5", "Datei 2.10", "x9y", "x10", "x9", "9", "10",
                           "0", "x 9", "x9 ", "1.txt", "01.txt", "1-2", "1_2", "12"};
        // Numbers of 39 to 60 digits do not fit a 64-bit integer. From 45 ones down to 39 fours
        // the shorter number begins with the higher digit, so comparing character by character
        // would give the opposite of the order by value. Forty zeros before a 7 have the same
        // value as the plain "n7".
        QTest::newRow("sehr lange Zahlen")
            << QStringList{"n" + QString(60, u'9'), "n" + QString(45, u'1'), "n" + QString(41, u'2'), "n" + QString(40, u'3'),
                           "n" + QString(39, u'4'), "n" + QString(40, u'0') + "7", "n7", "n10"};
        QTest::newRow("Umlaute und ß zwischen einfachen Namen")
            << QStringList{"Apfel", "Äpfel", "apfel", "Apfelbaum", "Ofen", "Ölkanne", "Zebra", "Straße", "Strasse",
                           "Strasse 2", "Straße 10", "über", "Uber", "ueber", "é", "e", "E", "ß", "ss", "s"};
        QTest::newRow("Steuer- und Sonderzeichen")
            << QStringList{"a\tb", "ab", "a b", "a\u00adb", "a\u00a0b", "a\u2013b", "a-b", "\u00bd", "1", "2",
                           "\u0661", "x\u0301", "x"};
        // The characters to draw from must not include "=" or "/", which makeItems would take for
        // a size or a folder.
        QTest::newRow("gezogene einfache Namen")
            << drawnNames(QStringLiteral("aAbBzZ0019 _-.,()~'#"), 3000, 7);
        QStringList fewOthers = drawnNames(QStringLiteral("aAbBoO0019 _-."), 6000, 11);
        const QStringList others{"Äpfel", "ä", "Öl 2", "Öl 10", "ü-", "ß", "a\u00adb", "ab", "Ab", "a\u00adB", "\u00e9"};
        // Spreads the eleven names over the list at positions 0, 500 and so on up to 5000, so that
        // names with special characters turn up among long runs of plain ones.
        for (qsizetype i = 0; i < others.size(); ++i)
            fewOthers.insert(i * 500, others.at(i));
        QTest::newRow("viele einfache, wenige mit Umlaut") << fewOthers;
        QTest::newRow("viele mit Umlaut")
            << drawnNames(QStringLiteral("aAäÄoOöÖ0019 _-."), 6000, 13);
    }

    void namesInTheCollatorsOrder()
    {
        QFETCH(QStringList, names);
        const Fixture fixture = makeItems(names);
        ItemSorter sorter;
        sorter.setItems(fixture.items);
        const QStringList expected = collatorOrder(names);
        QCOMPARE(itemNames(sorter.sorted(parseOrder("name+"))), expected);
        // Equal names keep their order in the list in both directions.
        QStringList descending = expected;
        // Simply reversing the ascending list would turn ties round as well: A, a, b would become
        // b, a, A, where b, A, a is wanted. A stable sort of that list keeps them.
        std::stable_sort(descending.begin(), descending.end(),
                         [](const QString& a, const QString& b) { return StandardCompare::compare(a, b) > 0; });
        QCOMPARE(itemNames(sorter.sorted(parseOrder("name-"))), descending);
    }

    void manyNamesAreCollatedLikeFewNames()
    {
        // Long lists make their collation keys in parallel; the order must be the same.
        QStringList entries;
        // Counts down, so the list starts out in the reverse of the expected order.
        for (int i = 5000; i > 0; --i)
            entries.append(QStringLiteral("Datei %1").arg(i));
        entries.append(QStringLiteral("Äpfel"));
        entries.append(QStringLiteral("apfel"));
        const Fixture fixture = makeItems(entries);
        ItemSorter sorter;
        sorter.setItems(fixture.items);
        const QStringList sorted = itemNames(sorter.sorted(parseOrder("name+")));
        // "apfel" was appended after "Äpfel", so it is the collation that puts it first and not
        // its place in the list.
        QCOMPARE(sorted.at(0), QStringLiteral("apfel"));
        QCOMPARE(sorted.at(1), QStringLiteral("Äpfel"));
        QCOMPARE(sorted.at(2), QStringLiteral("Datei 1"));
        // Two names stand before the numbered ones, so "Datei n" belongs at index n + 1. Compared
        // character by character, "Datei 10" would follow "Datei 1" directly, at index 3.
        QCOMPARE(sorted.at(11), QStringLiteral("Datei 10"));
        QCOMPARE(sorted.last(), QStringLiteral("Datei 5000"));
        // Reversing uses the same keys.
        QCOMPARE(itemNames(sorter.sorted(parseOrder("name-"))).first(), QStringLiteral("Datei 5000"));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_ItemSorter)
#include "tst_ItemSorter.moc"
