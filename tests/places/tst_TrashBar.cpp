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
                               << "12345 Element(e) werden endgültig gelöscht. Das kann nicht rückgängig gemacht "
                                  "werden.";
    }

    void messageCountsInPlainDecimal()
    {
        QFETCH(int, count);
        QFETCH(QString, message);
        QCOMPARE(TrashBar::message(count), message);
    }

    // Emptying deletes hidden items and the Trashes of other volumes too, though the
    // pane lists neither: the confirmation counts them all.
    void confirmationCountsEverythingEmptyingDeletes()
    {
        const QString folder = TestSupport::makeFolder();
        for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral(".versteckt")})
            trash(TestSupport::writeFile(folder + u'/' + name, "x"));
        int expected = 3;
        TestSupport::ScratchMount volume(QStringLiteral("tmpfs"), QStringLiteral("size=4m"));
        if (volume.isMounted()) {
            const QString top = QFileInfo(volume.path()).canonicalFilePath();
            trash(TestSupport::writeFile(top + QStringLiteral("/Auf dem Stick.txt"), "y"));
            ++expected;
        }

        BrowserModel model(KnownFolders::trash());
        QCOMPARE(model.items().size(), 2); // the hidden item is not listed
        TrashBar bar(model);
        bar.show();
        QVERIFY(bar.emptyButton()->isEnabled());
        bar.emptyButton()->click();
        QMessageBox* box = bar.confirmation();
        QVERIFY(box);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->text(), QStringLiteral("Papierkorb wirklich leeren?"));
        QCOMPARE(box->informativeText(), TrashBar::message(expected));

        TestSupport::buttonNamed(box, QStringLiteral("Abbrechen"))->click();
        QTRY_VERIFY(!bar.confirmation());
        QCOMPARE(Trash::count(), expected); // nothing deleted

        bar.emptyButton()->click();
        QVERIFY(bar.confirmation());
        TestSupport::buttonNamed(bar.confirmation(), QStringLiteral("Endgültig löschen"))->click();
        QTRY_COMPARE(Trash::count(), 0);
        QTRY_VERIFY(model.items().isEmpty());
        QVERIFY(!bar.emptyButton()->isEnabled());
        emptyEverything(); // the volume goes away with this test
    }

    void hiddenItemsAloneCanBeEmptied()
    {
        trash(TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/.nur-versteckt"), "x"));
        BrowserModel model(KnownFolders::trash());
        QVERIFY(model.items().isEmpty());
        TrashBar bar(model);
        bar.show();
        QVERIFY(bar.emptyButton()->isEnabled());
        bar.emptyButton()->click();
        QCOMPARE(bar.confirmation()->informativeText(), TrashBar::message(1));
        bar.confirmation()->reject();
    }

    // While the Trash is being emptied the button rests, in every pane's bar.
    void buttonRestsWhileEmptying()
    {
        trash(TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/a.txt"), "x"));
        BrowserModel model(KnownFolders::trash());
        BrowserModel other(KnownFolders::trash());
        TrashBar bar(model);
        TrashBar otherBar(other, nullptr, [] { return 5; }); // something is always left to empty
        bar.show();
        otherBar.show();
        QVERIFY(otherBar.emptyButton()->isEnabled());

        model.emptyTrash();
        QVERIFY(model.emptyingTrash());
        QVERIFY(!bar.emptyButton()->isEnabled());
        QVERIFY(!otherBar.emptyButton()->isEnabled());
        QTRY_VERIFY(otherBar.emptyButton()->isEnabled());
        QVERIFY(!bar.emptyButton()->isEnabled()); // the Trash is empty now
        QCOMPARE(Trash::count(), 0);
    }
};

ORVALIS_TEST_MAIN(tst_TrashBar)
#include "tst_TrashBar.moc"
