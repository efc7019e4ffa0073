#include "core/BrowserModel.h"
#include "core/KnownFolders.h"
#include "places/TrashBar.h"
#include "platform/Trash.h"
#include "support/Buttons.h"
#include "support/WidgetTestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

void trash(const QString& path)
{
    const Expected<Trash::Location> result = Trash::moveToTrash(path);
    QVERIFY2(result.ok(), qPrintable(result.errorText()));
}

} // namespace

class tst_TrashBar : public QObject {
    Q_OBJECT

    void emptyEverything()
    {
        Trash::empty();
        QCOMPARE(Trash::count(), 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QDir().mkpath(KnownFolders::trash());
    }

    void init()
    {
        emptyEverything();
    }

    void emptyTrashDisablesTheButton()
    {
        BrowserModel model(KnownFolders::trash());
        TrashBar bar(model);
        bar.show();
        QTRY_VERIFY(!model.loading());
        QVERIFY(model.items().isEmpty());
        QVERIFY(!bar.emptyButton()->isEnabled());
    }

    void messageCountsInPlainDecimal_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("message");
        QTest::newRow("eins") << 1
                              << "1 Element(e) werden endgültig gelöscht. Das kann nicht rückgängig gemacht werden.";
        QTest::newRow("drei") << 3
                              << "3 Element(e) werden endgültig gelöscht. Das kann nicht rückgängig gemacht werden.";
        QTest::newRow("viele") << 12345
                               << "12.345 Element(e) werden endgültig gelöscht. Das kann nicht rückgängig gemacht "
                                  "werden.";
    }

    void messageCountsInPlainDecimal()
    {
        QFETCH(int, count);
        QFETCH(QString, message);
        QCOMPARE(TrashBar::message(count), message);
    }

    // Emptying deletes what the Trash view lists and nothing else: the confirmation
    // counts those, with what another volume's Trash holds, and hidden items (while
    // not shown) stay, since nobody saw them; so does whatever the Trash takes while
    // the question is open, even under the name of an item asked about.
    void confirmationCountsWhatTheViewLists()
    {
        const QString folder = TestSupport::makeFolder();
        QString putBack;
        for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt"),
                                    QStringLiteral(".versteckt")}) {
            const QString original = TestSupport::writeFile(folder + u'/' + name, "x");
            const Expected<Trash::Location> result = Trash::moveToTrash(original);
            QVERIFY2(result.ok(), qPrintable(result.errorText()));
            if (name == u"a.txt")
                putBack = result->filesPath;
        }
        TestSupport::ScratchMount volume(QStringLiteral("tmpfs"), QStringLiteral("size=4m"));
        QString onStick;
        if (volume.isMounted()) {
            const QString top = QFileInfo(volume.path()).canonicalFilePath();
            const Expected<Trash::Location> result = Trash::moveToTrash(TestSupport::writeFile(top + QStringLiteral("/Auf dem Stick.txt"), "y"));
            QVERIFY2(result.ok(), qPrintable(result.errorText()));
            onStick = result->filesPath;
        }
        const int listed = onStick.isEmpty() ? 3 : 4; // the hidden item is not listed

        BrowserModel model(KnownFolders::trash());
        QTRY_VERIFY(!model.loading());
        QCOMPARE(model.items().size(), listed);
        TrashBar bar(model);
        bar.show();
        QVERIFY(bar.emptyButton()->isEnabled());
        bar.emptyButton()->click();
        QMessageBox* box = bar.confirmation();
        QVERIFY(box);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->text(), QStringLiteral("Papierkorb wirklich leeren?"));
        QCOMPARE(box->informativeText(), TrashBar::message(listed));

        TestSupport::buttonNamed(box, QStringLiteral("Abbrechen"))->click();
        QTRY_VERIFY(!bar.confirmation());
        QCOMPARE(Trash::count({}), 4); // nothing deleted
        if (!onStick.isEmpty())
            QVERIFY(QFileInfo::exists(onStick));

        bar.emptyButton()->click();
        QVERIFY(bar.confirmation());
        // What the Trash takes while the question is open was not asked about: a new
        // item, and one that took the name of an item put back meanwhile.
        trash(TestSupport::writeFile(folder + QStringLiteral("/danach.txt"), "z"));
        QVERIFY(Trash::restore(putBack, folder + QStringLiteral("/a.txt")).ok());
        trash(TestSupport::writeFile(folder + QStringLiteral("/neu/a.txt"), "neu"));
        QVERIFY(QFileInfo::exists(putBack));
        TestSupport::buttonNamed(bar.confirmation(), QStringLiteral("Endgültig löschen"))->click();
        QTRY_VERIFY(!model.emptyingTrash());
        QCOMPARE(Trash::count({}), 3);
        QTRY_COMPARE(model.items().size(), 2);
        QVERIFY(QFileInfo::exists(KnownFolders::trash() + QStringLiteral("/danach.txt")));
        QCOMPARE(TestSupport::readFile(putBack), QByteArray("neu"));
        QVERIFY(QFileInfo::exists(KnownFolders::trash() + QStringLiteral("/.versteckt")));
        if (!onStick.isEmpty())
            QVERIFY(!QFileInfo::exists(onStick));
        emptyEverything(); // the volume goes away with this test
    }

    // Hidden items alone: the view lists nothing, so there is nothing to empty until
    // hidden items are shown; then they are listed, counted and emptied.
    void hiddenItemsAreEmptiedOnceShown()
    {
        trash(TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/.nur-versteckt"), "x"));
        BrowserModel model(KnownFolders::trash());
        QTRY_VERIFY(!model.loading());
        QVERIFY(model.items().isEmpty());
        TrashBar bar(model);
        bar.show();
        QVERIFY(!bar.emptyButton()->isEnabled());
        model.setShowHidden(true);
        QTRY_VERIFY(bar.emptyButton()->isEnabled());
        bar.emptyButton()->click();
        QCOMPARE(bar.confirmation()->informativeText(), TrashBar::message(1));
        TestSupport::buttonNamed(bar.confirmation(), QStringLiteral("Endgültig löschen"))->click();
        QTRY_VERIFY(!model.emptyingTrash());
        QCOMPARE(Trash::count({}), 0);
    }

    // Only another volume's Trash holds something: the Trash view lists it, and the
    // button empties it.
    void anotherVolumesTrashAloneIsListedAndEmptied()
    {
        TestSupport::ScratchMount volume(QStringLiteral("tmpfs"), QStringLiteral("size=4m"));
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.reason()));
        const QString top = QFileInfo(volume.path()).canonicalFilePath();
        trash(TestSupport::writeFile(top + QStringLiteral("/Auf dem Stick.txt"), "y"));
        QCOMPARE(Trash::count({top}), 1);
        BrowserModel model(KnownFolders::trash());
        TrashBar bar(model);
        bar.show();
        QTRY_VERIFY(bar.emptyButton()->isEnabled());
        QCOMPARE(model.items().size(), 1);
        bar.emptyButton()->click();
        QCOMPARE(bar.confirmation()->informativeText(), TrashBar::message(1));
        TestSupport::buttonNamed(bar.confirmation(), QStringLiteral("Endgültig löschen"))->click();
        QTRY_VERIFY(!model.emptyingTrash());
        QCOMPARE(Trash::count({top}), 0);
        QTRY_VERIFY(model.items().isEmpty());
        QVERIFY(!bar.emptyButton()->isEnabled());
    }

    // While the Trash is being emptied the button rests, in every pane's bar; then
    // each follows what its pane lists.
    void buttonRestsWhileEmptying()
    {
        const QString folder = TestSupport::makeFolder();
        trash(TestSupport::writeFile(folder + QStringLiteral("/a.txt"), "x"));
        BrowserModel model(KnownFolders::trash());
        BrowserModel other(KnownFolders::trash());
        TrashBar bar(model);
        TrashBar otherBar(other);
        bar.show();
        otherBar.show();
        QTRY_VERIFY(otherBar.emptyButton()->isEnabled());
        QTRY_VERIFY(bar.emptyButton()->isEnabled());

        model.emptyTrash();
        QVERIFY(model.emptyingTrash());
        QVERIFY(!bar.emptyButton()->isEnabled());
        QVERIFY(!otherBar.emptyButton()->isEnabled());
        QTRY_VERIFY(!model.emptyingTrash());
        QCOMPARE(Trash::count({}), 0);
        // Each pane lists the Trash again on its own, in either order.
        QTRY_VERIFY(model.items().isEmpty());
        QTRY_VERIFY(other.items().isEmpty());
        QVERIFY(!bar.emptyButton()->isEnabled());
        QVERIFY(!otherBar.emptyButton()->isEnabled());

        trash(TestSupport::writeFile(folder + QStringLiteral("/b.txt"), "x"));
        QTRY_VERIFY(otherBar.emptyButton()->isEnabled());
        QTRY_VERIFY(bar.emptyButton()->isEnabled());
    }
};

ORVALIS_TEST_MAIN(tst_TrashBar)
#include "tst_TrashBar.moc"
