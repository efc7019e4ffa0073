/*
 * Builds property sheets over real files and folders in temporary folders and reads them back as a
 * user would, through labels found by object name. A local sheet fills its rows in the
 * constructor, while the size is counted afterwards and announced by the counted signal, so tests
 * first check the provisional texts and then wait for the signal. Counting is also tested directly
 * through ItemCount, without a sheet. The desktop button needs a session bus, so a private
 * dbus-daemon is started before the first test and stopped after the last. The share test needs a
 * mount that can stop answering and skips itself without one.
 */
#include "core/PaneWait.h"
#include "core/Volumes.h"
#include "features/ItemCount.h"
#include "features/PropertiesView.h"
#include "platform/Paths.h"
#include "support/Buttons.h"
#include "support/StoppingShare.h"
#include "support/WidgetTestMain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>

namespace {

// A missing row gives a text of its own instead of a null pointer, so a comparison fails with a
// readable message rather than a crash.
QString valueOf(const PropertiesView& sheet, const QString& label)
{
    const auto* value = sheet.findChild<QLabel*>(QStringLiteral("value:") + label);
    return value ? value->text() : QStringLiteral("<keine Zeile>");
}

// Rows are recognised by the object name: "value:Ort" loses the six characters of its prefix and
// gives "Ort". Callers compare the whole list, so the order in which findChildren meets the labels
// matters too.
QStringList labelsOf(const PropertiesView& sheet)
{
    QStringList labels;
    for (const QLabel* label : sheet.findChildren<QLabel*>()) {
        if (label->objectName().startsWith(QStringLiteral("value:")))
            labels.append(label->objectName().mid(6));
    }
    return labels;
}

} // namespace

// The desktop's file manager as the session bus sees it: records the items it was
// asked to describe.
class FakeFileManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Replaced by each call, not appended to, and empty until the first one.
    QStringList shown;

public Q_SLOTS:
    // Q_SCRIPTABLE is needed because the object is registered with ExportScriptableSlots. The
    // second parameter goes unused but must stay: it is part of the D-Bus signature callers
    // address.
    Q_SCRIPTABLE void ShowItemProperties(const QStringList& uris, const QString&) { shown = uris; }
};

class tst_PropertiesView : public QObject {
    Q_OBJECT

    QProcess m_bus;

    // Canonical, because tests compare it with the path shown under "Ort" and a symbolic link in
    // the temporary path would make equal folders look different.
    QString folder()
    {
        return QFileInfo(TestSupport::makeFolder(QStringLiteral("eigenschaften"))).canonicalFilePath();
    }

private Q_SLOTS:
    // An item of a share: read on a worker, the sheet saying that it waits meanwhile;
    // filled as for a local item once the share answers, and never asking it on the
    // window's thread when it does not.
    void anItemOfAShareIsReadOnAWorker_data()
    {
        QTest::addColumn<bool>("answering");
        QTest::newRow("die Freigabe antwortet") << true;
        QTest::newRow("die Freigabe antwortet nicht mehr") << false;
    }
    void anItemOfAShareIsReadOnAWorker()
    {
        QFETCH(bool, answering);
        TestSupport::StoppingShare share({}, {QStringLiteral("Bericht.txt")});
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        const auto refreshed = qScopeGuard([] { Volumes::refresh(); });
        const QString report = Paths::appending(share.path(), QStringLiteral("Bericht.txt"));
        // The share has answered once (the kernel's greeting with it) before it stops.
        QVERIFY(QFileInfo::exists(share.path()));
        if (!answering)
            share.stopAnswering();

        PropertiesView sheet({report}, {});
        // Checked straight after the constructor, before any event is processed, so this covers
        // what building the sheet asks on the window's thread, in both data rows.
        QCOMPARE(share.askedByWindow(), QStringList());
        const auto* waiting = sheet.findChild<QLabel*>(QStringLiteral("waiting"));
        QVERIFY(waiting);
        QCOMPARE(waiting->text(), PaneWait::text());
        // With the share still stopped there is no result to wait for; leaving here also destroys
        // the sheet while its item is unread.
        if (!answering)
            return;
        // Empty until the worker's result has been taken. QTRY_VERIFY runs the event loop
        // meanwhile, and the next line may dereference the count only after this has passed.
        QTRY_VERIFY(sheet.count());
        QCOMPARE(sheet.count()->bytes, 11);
        // Hiding the label would not do: findChild finds hidden children as well.
        QVERIFY(!sheet.findChild<QLabel*>(QStringLiteral("waiting")));
        QCOMPARE(valueOf(sheet, QStringLiteral("Ort")), share.path());
        QVERIFY(labelsOf(sheet).contains(QStringLiteral("Typ")));
    }

    // Qt Test runs this before the first test, wherever it is declared. Each early return leaves
    // the environment as it was, and the test that needs the bus decides for itself whether to
    // skip.
    void initTestCase()
    {
        // A private session bus, before anything asks the bus: the desktop button is
        // shown only while some program owns the file manager's name on it.
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        // --nofork keeps the daemon the direct child of m_bus, so that cleanupTestCase() can kill
        // it; --print-address makes it write its address to standard output, which is read below.
        m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!m_bus.waitForReadyRead(TestSupport::kPatience))
            return;
        // The address ends in a newline that must not get into the variable. QtDBus reads the
        // variable when it first connects to the session bus and then keeps that connection, so
        // setting it later would have no effect.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.readLine().trimmed());
    }

    void cleanupTestCase()
    {
        // The daemon does not end by itself, and a QProcess should not be destroyed while its
        // process runs. The state is NotRunning when no daemon was found.
        if (m_bus.state() != QProcess::NotRunning) {
            m_bus.kill();
            m_bus.waitForFinished();
        }
    }

    // Entries of "tree" that end in a slash are folders, the others files. The expected bytes fit
    // files that are as long as their own entry: "a" has 1 byte.
    void count_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("files");
        QTest::addColumn<qint64>("folders");
        QTest::newRow("leerer Ordner") << QStringList{"leer/"} << QStringList{"leer"} << 0LL << 0LL << 0LL;
        // "o/a" gives 3 bytes and "o/b/.versteckt" 14, together 17, so the hidden file counts. The
        // one folder is b; o itself was named and is left out.
        QTest::newRow("Ordner zählt sich nicht") << QStringList{"o/a", "o/b/", "o/b/.versteckt"} << QStringList{"o"}
                                                 << 17LL << 2LL << 1LL;
        QTest::newRow("zweimal genannt zählt zweimal") << QStringList{"a"} << QStringList{"a", "a"} << 2LL << 2LL << 0LL;
        // A path that does not exist still counts as one file, of 0 bytes.
        QTest::newRow("fehlende Datei") << QStringList{} << QStringList{"weg"} << 0LL << 1LL << 0LL;
    }
    void count()
    {
        QFETCH(QStringList, tree);
        QFETCH(QStringList, items);
        QFETCH(qint64, bytes);
        QFETCH(qint64, files);
        QFETCH(qint64, folders);
        const QString root = folder();
        TestSupport::makeTree(root, tree);
        QStringList paths;
        for (const QString& item : items)
            paths.append(root + u'/' + item);
        const ItemCount count = ItemCount::of(paths);
        QCOMPARE(count.bytes, bytes);
        QCOMPARE(count.files, files);
        QCOMPARE(count.folders, folders);
    }

    // The link's own size is the length of its target text: "daten" adds 5 bytes, giving 1005.
    // Following the link would give 2000. The target is relative, so that the sum does not depend
    // on where the test folder lies.
    void linkCountsAsAFileOfItsOwnSize()
    {
        const QString root = folder();
        TestSupport::writeFile(root + QStringLiteral("/o/daten"), QByteArray(1000, 'x'));
        const QString target = QStringLiteral("daten");
        QVERIFY(QFile::link(target, root + QStringLiteral("/o/verweis")));
        const ItemCount count = ItemCount::of({root + QStringLiteral("/o")});
        QCOMPARE(count.files, 2);
        QCOMPARE(count.folders, 0);
        QCOMPARE(count.bytes, 1000 + target.size());
    }

    void oneFile()
    {
        const QString root = folder();
        const QString file = TestSupport::writeFile(root + QStringLiteral("/Bericht.txt"), QByteArray(1234567, 'x'));
        PropertiesView sheet({file}, {});
        QCOMPARE(sheet.findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("Bericht.txt"));
        // A single file has no "Inhalt" row; a folder does, as oneFolderAndSeveralItems() checks.
        QCOMPARE(labelsOf(sheet), (QStringList{"Typ", "Ort", "Größe", "Erstellt", "Geändert"}));
        QCOMPARE(valueOf(sheet, QStringLiteral("Ort")), root);
        // Must be checked before the event loop runs, since the count replaces this text.
        QCOMPARE(valueOf(sheet, QStringLiteral("Größe")), QStringLiteral("wird berechnet …"));
        QVERIFY(valueOf(sheet, QStringLiteral("Typ")) != QStringLiteral("–"));
        QVERIFY(valueOf(sheet, QStringLiteral("Geändert")) != QStringLiteral("–"));
        QSignalSpy counted(&sheet, &PropertiesView::counted);
        QVERIFY(counted.wait(TestSupport::kPatience));
        // Units are decimal: 1,234,567 bytes are 1.23 million, shown with one decimal as 1,2 MB.
        // The comma and the dots are the German separators.
        QCOMPARE(valueOf(sheet, QStringLiteral("Größe")), QStringLiteral("1,2 MB (1.234.567 Bytes)"));
    }

    // A copied file is born today but was changed last in May 2024: it was made then.
    void createdOfACopiedFile()
    {
        const QString file = TestSupport::writeFile(folder() + QStringLiteral("/Kopie.txt"), "x");
        const QDateTime may(QDate(2024, 5, 7), QTime(10, 0));
        QVERIFY(TestSupport::setTimes(file, may, may));
        PropertiesView sheet({file}, {});
        // No wait for counted here: the dates of a local item are in place once the constructor
        // returns.
        QVERIFY(valueOf(sheet, QStringLiteral("Erstellt")).contains(QStringLiteral("2024")));
        QCOMPARE(valueOf(sheet, QStringLiteral("Erstellt")), valueOf(sheet, QStringLiteral("Geändert")));
    }

    void oneFolderAndSeveralItems()
    {
        const QString root = folder();
        TestSupport::makeTree(root, {QStringLiteral("Projekt/a.txt"), QStringLiteral("Projekt/sub/b.txt"),
                                     QStringLiteral("c.txt")});
        PropertiesView one({root + QStringLiteral("/Projekt")}, {});
        QCOMPARE(labelsOf(one), (QStringList{"Typ", "Ort", "Größe", "Inhalt", "Erstellt", "Geändert"}));
        // Until the count arrives this row shows zeros, unlike "Größe", which says that it is
        // being computed.
        QCOMPARE(valueOf(one, QStringLiteral("Inhalt")), QStringLiteral("0 Dateien, 0 Ordner"));
        QSignalSpy counted(&one, &PropertiesView::counted);
        QVERIFY(counted.wait(TestSupport::kPatience));
        // a.txt and sub/b.txt are the two files and sub the one folder; Projekt does not count
        // itself.
        QCOMPARE(valueOf(one, QStringLiteral("Inhalt")), QStringLiteral("2 Dateien, 1 Ordner"));

        // The third item is the root itself, which lies in another folder than the first two;
        // "Ort" still shows the folder of those two.
        PropertiesView three({root + QStringLiteral("/c.txt"), root + QStringLiteral("/Projekt"), root}, {});
        QCOMPARE(three.findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("3 Elemente"));
        QCOMPARE(labelsOf(three), (QStringList{"Ort", "Größe", "Inhalt"}));
        QCOMPARE(valueOf(three, QStringLiteral("Ort")), root);
    }

    void unreadableItemShowsDashes()
    {
        PropertiesView sheet({folder() + QStringLiteral("/gibt-es-nicht")}, {});
        QCOMPARE(valueOf(sheet, QStringLiteral("Typ")), QStringLiteral("–"));
        QCOMPARE(valueOf(sheet, QStringLiteral("Erstellt")), QStringLiteral("–"));
        QCOMPARE(valueOf(sheet, QStringLiteral("Geändert")), QStringLiteral("–"));
        // The count finishes for a missing item too, with one file of 0 bytes, so the sheet does
        // not stay at its provisional text.
        QSignalSpy counted(&sheet, &PropertiesView::counted);
        QVERIFY(counted.wait(TestSupport::kPatience));
        QCOMPARE(sheet.count()->files, 1);
        QCOMPARE(valueOf(sheet, QStringLiteral("Größe")), QStringLiteral("0 Byte (0 Bytes)"));
    }

    void okCloses()
    {
        bool closed = false;
        PropertiesView sheet({folder()}, [&closed] { closed = true; });
        TestSupport::buttonNamed(&sheet, QStringLiteral("OK"))->click();
        QVERIFY(closed);
    }

    void desktopButtonOnlyWhileAFileManagerListens()
    {
        // The space in the name makes the URL differ from the plain path: it has to arrive
        // encoded, as "a%20b.txt".
        const QString file = TestSupport::writeFile(folder() + QStringLiteral("/a b.txt"), "x");
        const QString button = QStringLiteral("Im Eigenschaften-Fenster des Desktops öffnen");
        {
            PropertiesView sheet({file}, {});
            QVERIFY(!TestSupport::buttonNamed(&sheet, button));
        }
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no dbus-daemon for a private session bus");
        FakeFileManager fake;
        // The object is registered before the name is claimed, so whoever sees the name owned also
        // finds the object behind it.
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake,
                                   QDBusConnection::ExportScriptableSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        bool closed = false;
        // A new sheet, built now that the name has an owner; the one above was built without one.
        PropertiesView sheet({file}, [&closed] { closed = true; });
        QPushButton* desktop = TestSupport::buttonNamed(&sheet, button);
        QVERIFY(desktop);
        desktop->click();
        QTRY_COMPARE(fake.shown, QStringList{QString::fromLatin1(Paths::fileUrl(file).toEncoded())});
        QVERIFY(!closed); // the sheet stays open
        // The name goes first and the object after it, the reverse of the registration.
        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }
};

ORVALIS_TEST_MAIN(tst_PropertiesView)
#include "tst_PropertiesView.moc"
