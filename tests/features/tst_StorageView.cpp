#include "core/FolderSizes.h"
#include "core/Volumes.h"
#include "features/StorageModel.h"
#include "features/StorageView.h"
#include "platform/Background.h"
#include "platform/Defaults.h"
#include "platform/VolumeName.h"
#include "support/Buttons.h"
#include "support/StoppingShare.h"
#include "support/WidgetTestMain.h"

#include <QAbstractItemModelTester>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QThreadPool>

namespace {

QString folder()
{
    return QFileInfo(TestSupport::makeFolder(QStringLiteral("speicher"))).canonicalFilePath();
}

// A cache of its own, so sizes stored by one test do not show in the next.
FolderSizes& freshSizes()
{
    static int count = 0;
    auto* defaults = new Defaults(TestSupport::makeFolder(QStringLiteral("einstellungen"))
                                      + QStringLiteral("/%1.json").arg(++count),
                                  qApp);
    return *new FolderSizes(*defaults, Clock::system(), qApp);
}

// True when a label of the sheet shows exactly this text.
bool labelShowing(const QWidget& sheet, const QString& text)
{
    const QList<QLabel*> labels = sheet.findChildren<QLabel*>();
    return std::any_of(labels.cbegin(), labels.cend(), [&](const QLabel* label) { return label->text() == text; });
}

QStringList rowNames(const StorageModel& model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.append(model.index(row).data().toString());
    return names;
}

} // namespace

class tst_StorageView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nearlyFullAbove90Percent_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::addColumn<bool>("red");
        QTest::newRow("95 % belegt") << 5LL << true;
        QTest::newRow("genau 90 % belegt") << 10LL << false;
        QTest::newRow("leer") << 100LL << false;
    }
    void nearlyFullAbove90Percent()
    {
        QFETCH(qint64, free);
        QFETCH(bool, red);
        StorageModel::Volume volume;
        volume.total = 100;
        volume.free = free;
        QCOMPARE(volume.nearlyFull(), red);
        QCOMPARE(volume.used(), 100 - free);
    }

    void unreadableVolumeIsZero()
    {
        const StorageModel::Volume volume = StorageModel::Volume::of(QStringLiteral("/gibt/es/nicht"));
        QCOMPARE(volume.name, QStringLiteral("Laufwerk"));
        QCOMPARE(volume.total, 0);
        QVERIFY(!volume.nearlyFull());
        QCOMPARE(StorageModel::Volume::of(QStringLiteral("/")).name.isEmpty(), false);
        // Named as the sidebar names it.
        StorageModel::Volume root = StorageModel::Volume::of(QStringLiteral("/"));
        root.named();
        QCOMPARE(root.name, VolumeName::of(QStringLiteral("/")));
    }

    void listsLargestFirstAsSizesArrive()
    {
        const QString root = folder();
        TestSupport::writeFile(root + QStringLiteral("/klein.txt"), QByteArray(10, 'x'));
        TestSupport::writeFile(root + QStringLiteral("/.versteckt"), QByteArray(20, 'x'));
        TestSupport::writeFile(root + QStringLiteral("/Gross/a"), QByteArray(1000, 'x'));
        TestSupport::writeFile(root + QStringLiteral("/Mittel/b"), QByteArray(100, 'x'));
        FolderSizes& sizes = freshSizes();
        StorageModel model(root, sizes);
        QAbstractItemModelTester tester(&model);
        QSignalSpy listed(&model, &StorageModel::listed);
        model.load();
        QVERIFY(listed.wait(TestSupport::kPatience));
        QCOMPARE(model.rowCount(), 4);
        // Sizes asked for afresh: the folders count while they are computed.
        QVERIFY(model.computing() > 0 || sizes.size(root + QStringLiteral("/Gross")));
        QTRY_COMPARE(model.computing(), 0);
        QTRY_COMPARE(rowNames(model), (QStringList{"Gross", "Mittel", ".versteckt", "klein.txt"}));
        QCOMPARE(model.infoText(), QStringLiteral("Inhalt: 1 KB"));
        QCOMPARE(model.index(0).data(StorageModel::shareTextRole).toString(), QStringLiteral("88 %"));
        QCOMPARE(model.index(0).data(StorageModel::barRole).toDouble(), 1.0);
        QCOMPARE(model.index(3).data(StorageModel::sizeTextRole).toString(), QStringLiteral("10 Byte"));
    }

    void emptyEntriesHaveNoShare()
    {
        const QString root = folder();
        TestSupport::writeFile(root + QStringLiteral("/leer.txt"));
        StorageModel model(root, freshSizes());
        QSignalSpy listed(&model, &StorageModel::listed);
        model.load();
        QVERIFY(listed.wait(TestSupport::kPatience));
        QCOMPARE(model.index(0).data(StorageModel::shareTextRole).toString(), QString());
        QCOMPARE(model.index(0).data(StorageModel::sizeTextRole).toString(), QStringLiteral("0 Byte"));
        QCOMPARE(model.infoText(), QStringLiteral("Inhalt: 0 Byte"));
    }

    void lateListingOfALeftFolderIsDropped()
    {
        const QString root = folder();
        TestSupport::writeFile(root + QStringLiteral("/B/innen.txt"), "x");
        TestSupport::writeFile(root + QStringLiteral("/oben.txt"), "x");
        StorageModel model(root, freshSizes());
        QSignalSpy listed(&model, &StorageModel::listed);
        model.load();
        QVERIFY(listed.wait(TestSupport::kPatience));
        const int rows = model.rowCount();
        // Into B and back before B's listing arrives.
        model.open(*std::find_if(model.entries().cbegin(), model.entries().cend(),
                                 [](const FileItem& item) { return item.isFolder; }));
        QVERIFY(model.goBack());
        QVERIFY(model.history().isEmpty());
        QVERIFY(!model.goBack());
        Background::pool().waitForDone();
        QTRY_COMPARE(listed.size(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(listed.size(), 2); // B's listing never was taken
        QCOMPARE(model.folder(), root);
        QCOMPARE(model.rowCount(), rows);
    }

    void sheetGoesDownAndBack()
    {
        const QString root = folder();
        TestSupport::writeFile(root + QStringLiteral("/Ordner/Unter/datei"), "x");
        QString opened;
        QString analysed;
        bool closed = false;
        StorageView::Actions actions;
        actions.open = [&](const QString& at) { opened = at; };
        actions.analyze = [&](const QString& at) { analysed = at; };
        actions.close = [&] { closed = true; };
        StorageView sheet(root, actions);
        sheet.show();
        QPushButton* back = TestSupport::buttonNamed(&sheet, QStringLiteral("Zurück"));
        QVERIFY(!back->isEnabled());
        QSignalSpy listed(&sheet.model(), &StorageModel::listed);
        QVERIFY(listed.wait(TestSupport::kPatience));
        auto* list = sheet.findChild<QListView*>();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(sheet.model().index(0)).center());
        QCOMPARE(sheet.model().folder(), root + QStringLiteral("/Ordner"));
        QVERIFY(back->isEnabled());
        QVERIFY(listed.wait(TestSupport::kPatience));
        back->click();
        QCOMPARE(sheet.model().folder(), root);
        QVERIFY(!back->isEnabled());
        TestSupport::buttonNamed(&sheet, QStringLiteral("Mit Agent aufräumen"))->click();
        QCOMPARE(opened, root);
        QCOMPARE(analysed, root);
        QVERIFY(closed);
    }

    // On a share that does not answer, the sheet says that it waits for it instead of
    // showing figures, and shows them once the share answers.
    void aStoppedShareIsWaitedFor()
    {
        TestSupport::StoppingShare share({QStringLiteral("Projekte")}, {QStringLiteral("Bericht.txt")});
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        share.stopAnswering();
        StorageView sheet(share.path(), {});
        sheet.show();
        const StorageModel& model = sheet.model();
        const QString waiting = QStringLiteral("Warte auf das Laufwerk …");
        QTRY_VERIFY(share.waiting() > 0);
        QCOMPARE(model.infoText(), waiting);
        QCOMPARE(model.volumeText(), waiting);
        QVERIFY(labelShowing(sheet, waiting));
        QVERIFY(!labelShowing(sheet, QStringLiteral("0 Byte belegt · 0 Byte frei von 0 Byte")));
        QVERIFY(!labelShowing(sheet, QStringLiteral("Inhalt: 0 Byte")));
        QCOMPARE(share.askedByWindow(), QStringList());

        share.answerAgain();
        QTRY_COMPARE(model.rowCount(), 2);
        QTRY_VERIFY(model.volumeText().endsWith(QStringLiteral("frei von 4,1 MB")));
        QTRY_VERIFY(model.infoText().startsWith(QStringLiteral("Inhalt: ")));
        QTRY_VERIFY(!labelShowing(sheet, waiting));
    }

    // The folder goes to the pane under the program's name without an article.
    void openNamesTheProgram()
    {
        const QString root = folder();
        TestSupport::writeFile(root + QStringLiteral("/Ordner/datei"), "x");
        QString opened;
        bool closed = false;
        StorageView::Actions actions;
        actions.open = [&](const QString& at) { opened = at; };
        actions.close = [&] { closed = true; };
        StorageView sheet(root, actions);
        sheet.show();
        QCOMPARE(StorageView::openText(), QStringLiteral("In Kelvora öffnen"));
        QPushButton* open = TestSupport::buttonNamed(&sheet, QStringLiteral("In Kelvora öffnen"));
        QVERIFY(open);
        open->click();
        QCOMPARE(opened, root);
        QVERIFY(closed);
    }
};

ORVALIS_TEST_MAIN(tst_StorageView)
#include "tst_StorageView.moc"
