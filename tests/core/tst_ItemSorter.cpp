#include "core/ItemSorter.h"
#include "support/TestMain.h"

#include <QHash>

// Entries are written "Name" (file of 0 bytes), "Name=120" (file of 120 bytes),
// "Name/" (folder without a computed size) or "Name/=500" (folder of 500 bytes).
// Orders are written "name+" or "size-,name+" (+ ascending, - descending).
namespace {

struct Fixture {
    QList<FileItem> items;
    QHash<QString, qint64> folderSizes;
};

Fixture makeItems(const QStringList& entries)
{
    Fixture fixture;
    qint64 minute = 0;
    for (const QString& entry : entries) {
        const QString text = entry.section(u'=', 0, 0);
        const QString size = entry.section(u'=', 1, 1);
        FileItem item;
        item.isFolder = text.endsWith(u'/');
        item.name = item.isFolder ? text.chopped(1) : text;
        item.setUrl(QStringLiteral("/sortierung/") + item.name);
        item.kind = item.isFolder ? QStringLiteral("Ordner") : QStringLiteral("Datei");
        item.modified = QDateTime::fromSecsSinceEpoch(1700000000 + 60 * minute++, Qt::UTC);
        if (item.isFolder && !size.isEmpty())
            fixture.folderSizes.insert(item.url(), size.toLongLong());
        else if (!item.isFolder)
            item.size = size.toLongLong();
        fixture.items.append(item);
    }
    return fixture;
}

SortOrder parseOrder(const QString& text)
{
    SortOrder order;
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
        QTest::newRow("Groß und klein gleich, Gleichstand in Listenfolge")
            << QStringList{"b", "A", "a", "B"} << "name+" << false << QStringList{"A", "a", "b", "B"};
        QTest::newRow("Name absteigend, Ordner zuerst")
            << QStringList{"a", "Z/", "m", "B/"} << "name-" << false << QStringList{"Z", "B", "m", "a"};
        QTest::newRow("Ordner zuerst auch nach Datum")
            << QStringList{"neu", "Ordner/", "alt"} << "date-" << false << QStringList{"Ordner", "alt", "neu"};
        QTest::newRow("Größe ohne berechnete Ordnergrößen")
            << QStringList{"groß=900", "B/=50", "klein=10", "A/=700", "mittel=300"} << "size+" << false
            << QStringList{"B", "A", "klein", "mittel", "groß"};
        QTest::newRow("Größe aufsteigend mit berechneten Ordnergrößen")
            << QStringList{"groß=900", "B/=50", "klein=10", "Neu/", "A/=700", "mittel=300"} << "size+" << true
            << QStringList{"Neu", "B", "A", "klein", "mittel", "groß"};
        QTest::newRow("Größe absteigend mit berechneten Ordnergrößen")
            << QStringList{"groß=900", "B/=50", "klein=10", "Neu/", "A/=700", "mittel=300"} << "size-" << true
            << QStringList{"A", "B", "Neu", "groß", "mittel", "klein"};
        QTest::newRow("gleiche Größe: Name entscheidet")
            << QStringList{"c=5", "a=5", "b=5"} << "size+,name+" << true << QStringList{"a", "b", "c"};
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
            sizes = [&](const QString& url) -> std::optional<qint64> {
                const auto it = fixture.folderSizes.constFind(url);
                return it == fixture.folderSizes.constEnd() ? std::nullopt : std::optional<qint64>(*it);
            };
        }
        QCOMPARE(itemNames(sorter.sorted(parseOrder(order), {}, sizes)), expected);
    }

    void filterIsAppliedFirst()
    {
        const Fixture fixture = makeItems({"b.txt", "a.jpg", "Ordner/", "c.jpg"});
        ItemSorter sorter;
        sorter.setItems(fixture.items);
        const auto onlyPictures = [](const FileItem& item) { return item.name.endsWith(QStringLiteral(".jpg")); };
        QCOMPARE(itemNames(sorter.sorted(parseOrder("name+"), onlyPictures)), (QStringList{"a.jpg", "c.jpg"}));
    }

    void manyNamesAreCollatedLikeFewNames()
    {
        // Long lists make their collation keys in parallel; the order must be the same.
        QStringList entries;
        for (int i = 5000; i > 0; --i)
            entries.append(QStringLiteral("Datei %1").arg(i));
        entries.append(QStringLiteral("Äpfel"));
        entries.append(QStringLiteral("apfel"));
        const Fixture fixture = makeItems(entries);
        ItemSorter sorter;
        sorter.setItems(fixture.items);
        const QStringList sorted = itemNames(sorter.sorted(parseOrder("name+")));
        QCOMPARE(sorted.at(0), QStringLiteral("apfel"));
        QCOMPARE(sorted.at(1), QStringLiteral("Äpfel"));
        QCOMPARE(sorted.at(2), QStringLiteral("Datei 1"));
        QCOMPARE(sorted.at(11), QStringLiteral("Datei 10"));
        QCOMPARE(sorted.last(), QStringLiteral("Datei 5000"));
        // Reversing uses the same keys.
        QCOMPARE(itemNames(sorter.sorted(parseOrder("name-"))).first(), QStringLiteral("Datei 5000"));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_ItemSorter)
#include "tst_ItemSorter.moc"
