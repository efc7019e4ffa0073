#include "core/FolderSizes.h"
#include "core/Volumes.h"
#include "features/StorageModel.h"
#include "features/StorageView.h"
#include "platform/Background.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/VolumeName.h"
#include "support/Buttons.h"
#include "support/StoppingShare.h"
#include "support/WidgetTestMain.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QThreadPool>

#include <unistd.h>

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

// What `du -ab` counts for everything below the paths that is no folder of its own
// (files and links, each by its own bytes), by path; a file with several names once,
// at the first name met, the paths walked in the order given. A folder's own bytes
// are left out: they are no content the size cache counts.
QHash<QString, qint64> duEntries(const QStringList& paths)
{
    QProcess du;
    du.start(QStringLiteral("du"), QStringList{QStringLiteral("-ab"), QStringLiteral("--")} + paths);
    if (!du.waitForFinished(int(TestSupport::kPatience)) || du.exitCode() != 0)
        return {};
    QHash<QString, qint64> entries;
    for (const QByteArray& line : du.readAllStandardOutput().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab < 0)
            continue;
        const QString path = QString::fromUtf8(line.mid(tab + 1));
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink())
            continue;
        entries.insert(path, line.left(tab).toLongLong());
    }
    return entries;
}

// The row showing the entry with that name.
// Has the model list its folder, and waits until every row's size is added up.
bool loadsWhole(StorageModel& model)
{
    QSignalSpy listed(&model, &StorageModel::listed);
    model.load();
    return listed.wait(TestSupport::kPatience)
           && QTest::qWaitFor([&model] { return model.computing() == 0; }, TestSupport::kPatience);
}

QModelIndex rowNamed(const StorageModel& model, const QString& name)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row).data().toString() == name)
            return model.index(row);
    }
    return {};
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

    // A link is what the folder holds, not what it points to: its row and „Inhalt“
    // count the link's own bytes, as du counts it, however big the folder or file it
    // leads to; it is never walked and never entered.
    void linksCountAsLinksAsDuCountsThem()
    {
        const QString elsewhere = folder();
        TestSupport::writeFile(elsewhere + QStringLiteral("/Videos/film.mkv"), QByteArray(3'000'000, 'v'));
        TestSupport::writeFile(elsewhere + QStringLiteral("/gross.iso"), QByteArray(2'000'000, 'i'));
        const QString root = folder();
        TestSupport::writeFile(root + QStringLiteral("/klein.txt"), QByteArray(10, 'x'));
        TestSupport::writeFile(root + QStringLiteral("/Ordner/a"), QByteArray(1000, 'x'));
        TestSupport::writeFile(root + QStringLiteral("/Ordner/b"), QByteArray(500, 'x'));
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/Videos"), root + QStringLiteral("/Videos")));
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/gross.iso"), root + QStringLiteral("/Abbild.iso")));
        QVERIFY(QFile::link(QStringLiteral("Ordner"), root + QStringLiteral("/Ordner-Verweis"))); // relative
        QVERIFY(QFile::link(root + QStringLiteral("/fehlt"), root + QStringLiteral("/verwaist")));
        // A link inside a subfolder counts nothing there, as the size cache walks it.
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/Videos"), root + QStringLiteral("/Ordner/Videos")));

        FolderSizes& sizes = freshSizes();
        StorageModel model(root, sizes);
        QVERIFY(loadsWhole(model));
        QCOMPARE(model.rowCount(), 6);

        const QHash<QString, qint64> du = duEntries({root});
        QVERIFY(!du.isEmpty());
        qint64 content = 0;
        for (auto it = du.cbegin(); it != du.cend(); ++it) {
            if (!it.key().startsWith(root + QStringLiteral("/Ordner/")))
                content += it.value();
        }
        // The subfolder counts its files; the link in it counts nothing.
        content += 1500;
        const QString video = root + QStringLiteral("/Videos");
        for (const QString& name : {QStringLiteral("klein.txt"), QStringLiteral("Videos"), QStringLiteral("Abbild.iso"),
                                    QStringLiteral("Ordner-Verweis"), QStringLiteral("verwaist")}) {
            const QModelIndex row = rowNamed(model, name);
            QVERIFY2(row.isValid(), qPrintable(name));
            const qint64 bytes = du.value(root + u'/' + name, -1);
            QCOMPARE(row.data(StorageModel::bytesRole).toLongLong(), bytes);
            QCOMPARE(row.data(StorageModel::sizeTextRole).toString(), FolderSizes::text(bytes));
            QVERIFY2(!row.data(StorageModel::isFolderRole).toBool(), qPrintable(name));
        }
        QCOMPARE(rowNamed(model, QStringLiteral("Ordner")).data(StorageModel::bytesRole).toLongLong(), 1500);
        QCOMPARE(model.total(), content);
        QCOMPARE(model.infoText(), QStringLiteral("Inhalt: ") + FolderSizes::text(content));
        // The folder holds the most; no link's target was walked.
        QTRY_COMPARE(rowNames(model).first(), QStringLiteral("Ordner"));
        QCOMPARE(rowNamed(model, QStringLiteral("Ordner")).data(StorageModel::shareTextRole).toString(),
                 QString::asprintf("%.0f %%", 1500.0 / double(content) * 100.0));
        QVERIFY(!sizes.size(video) && !sizes.size(root + QStringLiteral("/Ordner-Verweis")));

        // A click on a link's row stays where it is.
        const FileItem link = model.sorted().at(rowNamed(model, QStringLiteral("Videos")).row());
        QCOMPARE(link.kind, FileItem::linkKind());
        model.open(link);
        QCOMPARE(model.folder(), root);
        QVERIFY(model.history().isEmpty());
    }

    // Backups that keep unchanged files as further names of the same file: each file
    // counts once, in the first row of the listing's order that holds a name of it, so
    // the rows add up to what du counts for the whole folder, and each row shows what
    // du counts for it walking the rows in that order. A file whose names all lie in
    // one folder counts once there.
    void aFileWithSeveralNamesCountsOnce()
    {
        const QString root = folder();
        const auto write = [&](const QString& name, int bytes) {
            TestSupport::writeFile(root + u'/' + name, QByteArray(bytes, 'x'));
        };
        const auto link = [&](const QString& from, const QString& to) {
            return ::link(Paths::encode(root + u'/' + from).constData(), Paths::encode(root + u'/' + to).constData())
                   == 0;
        };
        write(QStringLiteral("Sicherung-1/fotos.tar"), 600'000);
        write(QStringLiteral("Sicherung-1/Briefe/brief.odt"), 30'000);
        write(QStringLiteral("Sicherung-1/alt.txt"), 5'000);
        QVERIFY(QDir(root).mkpath(QStringLiteral("Sicherung-2/Briefe")));
        QVERIFY(QDir(root).mkpath(QStringLiteral("Sicherung-3/Briefe")));
        for (const char* name : {"fotos.tar", "Briefe/brief.odt"}) {
            const QString path = QString::fromLatin1(name);
            QVERIFY(link(QStringLiteral("Sicherung-1/") + path, QStringLiteral("Sicherung-2/") + path));
            QVERIFY(link(QStringLiteral("Sicherung-1/") + path, QStringLiteral("Sicherung-3/") + path));
        }
        write(QStringLiteral("Sicherung-3/neu.txt"), 7'000);
        // Two names in one folder, and a file beside the backups with a name in one.
        QVERIFY(link(QStringLiteral("Sicherung-1/alt.txt"), QStringLiteral("Sicherung-1/Briefe/alt-kopie.txt")));
        write(QStringLiteral("liste.txt"), 900);
        QVERIFY(link(QStringLiteral("liste.txt"), QStringLiteral("Sicherung-2/liste.txt")));
        write(QStringLiteral("notiz.txt"), 40);
        QVERIFY(link(QStringLiteral("notiz.txt"), QStringLiteral("notiz-zweiter-name.txt")));

        FolderSizes& sizes = freshSizes();
        StorageModel model(root, sizes);
        QVERIFY(loadsWhole(model));
        QCOMPARE(model.rowCount(), 6);

        qint64 content = 0;
        for (const qint64 bytes : duEntries({root}))
            content += bytes;
        QCOMPARE(content, 600'000 + 30'000 + 5'000 + 7'000 + 900 + 40);
        QCOMPARE(model.total(), content);
        QCOMPARE(model.infoText(), QStringLiteral("Inhalt: ") + FolderSizes::text(content));

        // du walking the rows in the listing's order.
        QStringList rows;
        for (const FileItem& item : model.entries())
            rows.append(item.url());
        const QHash<QString, qint64> du = duEntries(rows);
        for (const QString& row : std::as_const(rows)) {
            qint64 expected = 0;
            for (auto it = du.cbegin(); it != du.cend(); ++it) {
                if (it.key() == row || it.key().startsWith(row + u'/'))
                    expected += it.value();
            }
            const QModelIndex index = rowNamed(model, QFileInfo(row).fileName());
            QCOMPARE(index.data(StorageModel::bytesRole).toLongLong(), expected);
            QCOMPARE(index.data(StorageModel::sizeTextRole).toString(), FolderSizes::text(expected));
        }
        // A backup holds what it holds for the size column, each file once.
        QCOMPARE(sizes.size(root + QStringLiteral("/Sicherung-1")), std::optional<qint64>(635'000));
        QCOMPARE(sizes.size(root + QStringLiteral("/Sicherung-3")), std::optional<qint64>(637'000));
    }

    // A link onto a share that stopped answering is the link: the folder lists at once,
    // the link counts its own bytes, and nothing asks the share.
    void aLinkOntoAStoppedShareCountsItself()
    {
        TestSupport::StoppingShare share({QStringLiteral("Projekte")}, {QStringLiteral("Bericht.txt")});
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        const QString root = folder();
        TestSupport::writeFile(root + QStringLiteral("/notiz.txt"), QByteArray(7, 'x'));
        const QString target = share.path() + QStringLiteral("/Projekte");
        QVERIFY(QFile::link(target, root + QStringLiteral("/Projekte")));
        share.stopAnswering();
        FolderSizes& sizes = freshSizes();
        StorageModel model(root, sizes);
        QSignalSpy listed(&model, &StorageModel::listed);
        model.load();
        QVERIFY(listed.wait(TestSupport::kPatience));
        QCOMPARE(model.rowCount(), 2);
        const QModelIndex link = rowNamed(model, QStringLiteral("Projekte"));
        QVERIFY(link.isValid());
        QCOMPARE(link.data(StorageModel::bytesRole).toLongLong(), qint64(Paths::encode(target).size()));
        QCOMPARE(model.total(), 7 + qint64(Paths::encode(target).size()));
        QCOMPARE(model.computing(), 0);
        QCOMPARE(share.askedByWindow(), QStringList());
        share.answerAgain();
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
