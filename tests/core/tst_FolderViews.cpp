/*
 * Checks how a BrowserModel picks the view mode and icon size for the folder it shows, and what it
 * writes back when either is changed. The tests put values into the shared Defaults or leave them
 * out, open a model on a folder, act on it, and compare both the model and the stored values. A
 * folder's own entry is text of the form "icons:72" in a map under "folderViews"; a folder without
 * one takes "lastViewMode" and "lastIconSize". Because those keys outlive a model, they have to be
 * cleared before each test.
 */
#include "core/BrowserModel.h"
#include "core/FolderViews.h"
#include "platform/Defaults.h"
#include "support/TestMain.h"

#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace {

Defaults& defaults()
{
    return Defaults::shared();
}

// A folder missing from the map gives an empty string, just as an entry stored as "" does, so
// isEmpty() on the result can stand for "nothing was written".
QString storedEntry(const QString& folder)
{
    return FolderViews::stored(defaults()).value(folder).toString();
}

} // namespace

class tst_FolderViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so what one row
    // stores cannot become the starting point of the next.
    void init()
    {
        defaults().remove(QStringLiteral("folderViews"));
        defaults().remove(QStringLiteral("lastViewMode"));
        defaults().remove(QStringLiteral("lastIconSize"));
    }

    void firstStartWritesNothing()
    {
        const QString root = TestSupport::makeFolder();
        BrowserModel model(root);
        QCOMPARE(model.viewMode(), ViewMode::details);
        // With no entry and no last values, a model starts in details at 72, the size the later
        // tests count on as the default.
        QCOMPARE(model.iconSize(), 72.0);
        QVERIFY(!defaults().contains(QStringLiteral("folderViews")));
        QVERIFY(!defaults().contains(QStringLiteral("lastViewMode")));
    }

    void aChangeIsRememberedAndCarriedOver()
    {
        const QString root = TestSupport::makeFolder();
        const QString other = TestSupport::makeFolder();
        {
            // The inner block destroys this model before the checks, so the second model below can
            // take its values from the Defaults alone.
            BrowserModel model(root);
            model.setViewMode(ViewMode::icons);
        }
        QCOMPARE(storedEntry(root), QStringLiteral("icons:72"));
        QCOMPARE(defaults().string(QStringLiteral("lastViewMode")), QStringLiteral("icons"));
        // Changing the mode stores the current size as well, although setIconSize was not called.
        QCOMPARE(defaults().number(QStringLiteral("lastIconSize")), 72.0);

        // A folder visited for the first time opens like the last change anywhere,
        // and visiting writes nothing.
        BrowserModel model(other);
        QCOMPARE(model.viewMode(), ViewMode::icons);
        QCOMPARE(model.iconSize(), 72.0);
        QVERIFY(storedEntry(other).isEmpty());

        model.setIconSize(100.7);
        // The folder's entry holds a whole number, cut off and not rounded: 100.7 becomes 100, not
        // 101. The last size used anywhere keeps its fraction.
        QCOMPARE(storedEntry(other), QStringLiteral("icons:100"));
        QCOMPARE(defaults().number(QStringLiteral("lastIconSize")), 100.7);
    }

    void storedEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<ViewMode>("mode");
        QTest::addColumn<double>("size");

        // The previous folder is shown at 96; "unchanged" means 96.
        QTest::newRow("icons ohne Doppelpunkt") << "icons" << ViewMode::icons << 96.0;
        // Without a mode the 80 is not taken either, whereas the unknown mode "Icons" further down
        // still lets its 80 through.
        QTest::newRow(":80") << ":80" << ViewMode::details << 96.0;
        QTest::newRow("details:abc") << "details:abc" << ViewMode::details << 96.0;
        // The limits of 40 and 256 belong to zooming; a stored size beyond them is restored as it
        // is.
        QTest::newRow("icons:300 über dem Zoombereich") << "icons:300" << ViewMode::icons << 300.0;
        // Reading accepts a fraction even though the model itself writes whole numbers.
        QTest::newRow("Bruchzahl") << "icons:50.5" << ViewMode::icons << 50.5;
        QTest::newRow("Icons groß geschrieben") << "Icons:80" << ViewMode::details << 80.0;
        QTest::newRow("weitere Stücke") << "icons:80:90" << ViewMode::icons << 80.0;
        QTest::newRow("leer") << "" << ViewMode::details << 96.0;
        // "nan", "inf" and 1e300 can be read as doubles but not turned into a whole number, so
        // they count as no size while the mode beside them still applies.
        QTest::newRow("nan") << "icons:nan" << ViewMode::icons << 96.0;
        QTest::newRow("inf") << "icons:inf" << ViewMode::icons << 96.0;
        QTest::newRow("jenseits ganzer Zahlen") << "icons:1e300" << ViewMode::icons << 96.0;
        QTest::newRow("Leerzeichen") << "icons: 80" << ViewMode::icons << 96.0;
    }

    void storedEntries()
    {
        QFETCH(QString, entry);
        QFETCH(ViewMode, mode);
        QFETCH(double, size);
        const QString previous = TestSupport::makeFolder();
        const QString folder = TestSupport::makeFolder();
        defaults().setValue(QStringLiteral("folderViews"),
                            QVariantMap{{previous, QStringLiteral("details:96")}, {folder, entry}});
        // Starting in a folder shown at 96 and not at the default 72 shows that an unreadable size
        // leaves the current one alone; a fallback to the default would give 72.
        BrowserModel model(previous);
        QCOMPARE(model.iconSize(), 96.0);
        model.navigate(folder);
        QCOMPARE(model.viewMode(), mode);
        QCOMPARE(model.iconSize(), size);
        // Restoring writes nothing back.
        QCOMPARE(storedEntry(folder), entry);
    }

    // The columns are QVariant so that rows can store a wrong type; an invalid mode stands for a
    // key that is not set.
    void lastValuesForFoldersWithoutEntry_data()
    {
        QTest::addColumn<QVariant>("lastViewMode");
        QTest::addColumn<QVariant>("lastIconSize");
        QTest::addColumn<ViewMode>("mode");
        QTest::addColumn<double>("size");

        // Mode and size are judged separately: the unknown mode gives details, yet the 80 beside
        // it is used.
        QTest::newRow("Icons groß geschrieben") << QVariant(QStringLiteral("Icons")) << QVariant(80.0)
                                                << ViewMode::details << 80.0;
        QTest::newRow("ganze Zahl") << QVariant(QStringLiteral("icons")) << QVariant(64) << ViewMode::icons << 64.0;
        QTest::newRow("null") << QVariant() << QVariant(0.0) << ViewMode::details << 72.0;
        QTest::newRow("negativ") << QVariant() << QVariant(-5.0) << ViewMode::details << 72.0;
        // A size stored as text is refused, although QVariant could convert "80" to a number.
        QTest::newRow("falscher Typ") << QVariant(true) << QVariant(QStringLiteral("80")) << ViewMode::details << 72.0;
        QTest::newRow("unendlich") << QVariant() << QVariant(std::numeric_limits<double>::infinity())
                                   << ViewMode::details << 72.0;
        QTest::newRow("jenseits ganzer Zahlen") << QVariant() << QVariant(1e300) << ViewMode::details << 72.0;
    }

    void lastValuesForFoldersWithoutEntry()
    {
        QFETCH(QVariant, lastViewMode);
        QFETCH(QVariant, lastIconSize);
        QFETCH(ViewMode, mode);
        QFETCH(double, size);
        if (lastViewMode.isValid())
            defaults().setValue(QStringLiteral("lastViewMode"), lastViewMode);
        defaults().setValue(QStringLiteral("lastIconSize"), lastIconSize);
        BrowserModel model(TestSupport::makeFolder());
        QCOMPARE(model.viewMode(), mode);
        QCOMPARE(model.iconSize(), size);
    }

    void aSizeWithoutWholeNumberIsNotSaved()
    {
        const QString root = TestSupport::makeFolder();
        BrowserModel model(root);
        // NaN has no whole number to put into an entry, so the change leaves the map unwritten.
        model.setIconSize(std::numeric_limits<double>::quiet_NaN());
        QVERIFY(!defaults().contains(QStringLiteral("folderViews")));
        // Zooming from there starts at the default size.
        model.zoomIcons(24);
        // 72 + 24 = 96. Adding to the NaN itself would give NaN again.
        QCOMPARE(model.iconSize(), 96.0);
        // The mode is icons because zooming in details switches to icons first.
        QCOMPARE(storedEntry(root), QStringLiteral("icons:96"));
    }

    void wrongStoredTypeCountsAsEmpty()
    {
        defaults().setValue(QStringLiteral("folderViews"), QVariantMap{{QStringLiteral("/a"), 5}});
        const QString root = TestSupport::makeFolder();
        BrowserModel model(root);
        model.setViewMode(ViewMode::icons);
        const QVariantMap stored = FolderViews::stored(defaults());
        // One value that is not a string makes the whole map count as empty. Had "/a" been kept,
        // there would be two entries here.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.value(root).toString(), QStringLiteral("icons:72"));
    }

    void atMost500Folders()
    {
        // Fills the map exactly to its limit, so the next new folder is the one that goes over it.
        // Padding to three digits makes the keys sort by number.
        QVariantMap full;
        for (int i = 0; i < FolderViews::kMaxEntries; ++i)
            full.insert(QStringLiteral("/ordner/%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("details:72"));
        defaults().setValue(QStringLiteral("folderViews"), full);

        // A folder without an entry: one entry goes, never the new one.
        const QString root = TestSupport::makeFolder();
        BrowserModel model(root);
        model.setViewMode(ViewMode::icons);
        QVariantMap stored = FolderViews::stored(defaults());
        QCOMPARE(stored.size(), FolderViews::kMaxEntries);
        QCOMPARE(stored.value(root).toString(), QStringLiteral("icons:72"));

        // A folder with an entry: replaced, nothing dropped.
        model.setIconSize(90);
        const QVariantMap again = FolderViews::stored(defaults());
        QCOMPARE(again.size(), FolderViews::kMaxEntries);
        // Compares the keys alone, since the value for root has just changed from "icons:72" to
        // "icons:90".
        QCOMPARE(QSet<QString>(again.keyBegin(), again.keyEnd()), QSet<QString>(stored.keyBegin(), stored.keyEnd()));

        // "/" sorts before every other key; it is kept as well when it is the new one.
        BrowserModel rootPane(QStringLiteral("/"));
        rootPane.setViewMode(ViewMode::icons);
        // The 90 is the last size, left behind by the other model; this one has set just the mode.
        QCOMPARE(FolderViews::stored(defaults()).value(QStringLiteral("/")).toString(), QStringLiteral("icons:90"));
    }

    // "saves" counts writes to "folderViews" during the zoom. 250 + 24 = 274 is held at 256 and 50
    // - 24 = 26 at 40. From details there are two writes, one for the switch to icons and one for
    // the size.
    void zooming_data()
    {
        QTest::addColumn<ViewMode>("startMode");
        QTest::addColumn<double>("startSize");
        QTest::addColumn<double>("delta");
        QTest::addColumn<double>("expected");
        QTest::addColumn<int>("saves");

        QTest::newRow("größer bis 256") << ViewMode::icons << 250.0 << 24.0 << 256.0 << 1;
        QTest::newRow("kleiner bis 40") << ViewMode::icons << 50.0 << -24.0 << 40.0 << 1;
        QTest::newRow("aus Details: zuerst Symbole") << ViewMode::details << 72.0 << 24.0 << 96.0 << 2;
        // 300 + 24 = 324 is brought down to 256, so zooming in from above the range makes the
        // icons smaller.
        QTest::newRow("von 300 zurück in den Bereich") << ViewMode::icons << 300.0 << 24.0 << 256.0 << 1;
    }

    void zooming()
    {
        QFETCH(ViewMode, startMode);
        QFETCH(double, startSize);
        QFETCH(double, delta);
        QFETCH(double, expected);
        QFETCH(int, saves);
        BrowserModel model(TestSupport::makeFolder());
        model.setViewMode(startMode);
        model.setIconSize(startSize);
        // Created after the starting values are set, so that their writes are not counted.
        QSignalSpy written(&defaults(), &Defaults::valueChanged);
        model.zoomIcons(delta);
        QCOMPARE(model.viewMode(), ViewMode::icons);
        QCOMPARE(model.iconSize(), expected);
        // The signal's first argument is the key. Writes to other keys, such as the last mode and
        // size, add 0.
        int folderViewWrites = 0;
        for (const QList<QVariant>& signal : written)
            folderViewWrites += signal.first().toString() == u"folderViews";
        QCOMPARE(folderViewWrites, saves);
    }
};

// A Q_OBJECT class defined in a .cpp file needs its .moc file included at the end, or its
// meta-object code is missing when linking.
ORVALIS_TEST_GUILESS_MAIN(tst_FolderViews)
#include "tst_FolderViews.moc"
