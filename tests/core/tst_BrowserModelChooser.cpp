#include "core/BrowserModel.h"
#include "core/FolderChooser.h"
#include "platform/Paths.h"
#include "support/ScriptedChooser.h"
#include "support/TestMain.h"

#include <QDir>

#include <memory>

namespace {

using TestSupport::drainQueue;
using TestSupport::ScriptedChooser;

QStringList visibleEntries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

class tst_BrowserModelChooser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void transfersToTheChosenFolder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("move");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("prompt");

        QTest::newRow("ein Element kopieren") << QStringList{QStringLiteral("Ordner")} << false << false
                                              << "1 Element kopieren nach …" << "Hierhin kopieren";
        QTest::newRow("zwei Elemente verschieben")
            << QStringList{QStringLiteral("a.txt"), QStringLiteral("Ordner")} << true << false
            << "2 Elemente verschieben nach …" << "Hierhin verschieben";
        QTest::newRow("abgebrochen") << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")} << true << true
                                     << "2 Elemente verschieben nach …" << "Hierhin verschieben";
    }

    void transfersToTheChosenFolder()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, move);
        QFETCH(bool, cancelled);
        QFETCH(QString, title);
        QFETCH(QString, prompt);

        const QString source = TestSupport::makeFolder(QStringLiteral("quelle"));
        const QString target = TestSupport::makeFolder(QStringLiteral("ziel"));
        TestSupport::makeTree(source, {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("Ordner/c.txt")});
        QStringList urls;
        for (const QString& name : std::as_const(names))
            urls.append(Paths::appending(source, name));
        const QStringList before = visibleEntries(source);

        ScriptedChooser chooser;
        BrowserModel pane(source);
        pane.chooseFolderAndTransfer(urls, move);
        QCOMPARE(chooser.asked, 1);
        QCOMPARE(chooser.title, title);
        QCOMPARE(chooser.prompt, prompt);
        QCOMPARE(chooser.start, source);
        QVERIFY(!pane.job()); // nothing happens before the answer

        chooser.answer(cancelled ? std::nullopt : std::optional<QString>(target));
        drainQueue();
        if (cancelled) {
            QVERIFY(!pane.job());
            QVERIFY(visibleEntries(target).isEmpty());
            QCOMPARE(visibleEntries(source), before);
            return;
        }
        names.sort();
        QTRY_VERIFY(!pane.job() && visibleEntries(target) == names);
        for (const QString& name : std::as_const(names))
            QCOMPARE(TestSupport::exists(Paths::appending(source, name)), !move);
    }

    void paneGoneBeforeTheAnswerChangesNothing()
    {
        const QString source = TestSupport::makeFolder(QStringLiteral("quelle"));
        const QString target = TestSupport::makeFolder(QStringLiteral("ziel"));
        const QString file = TestSupport::writeFile(Paths::appending(source, QStringLiteral("a.txt")));
        ScriptedChooser chooser;
        auto pane = std::make_unique<BrowserModel>(source);
        pane->chooseFolderAndTransfer({file}, true);
        pane.reset();
        chooser.answer(target);
        drainQueue();
        QVERIFY(TestSupport::exists(file));
        QVERIFY(visibleEntries(target).isEmpty());
    }

    void withoutAChooserNothingHappens()
    {
        const QString source = TestSupport::makeFolder(QStringLiteral("quelle"));
        const QString file = TestSupport::writeFile(Paths::appending(source, QStringLiteral("a.txt")));
        FolderChooser::setHandler({});
        BrowserModel pane(source);
        pane.chooseFolderAndTransfer({file}, true);
        drainQueue();
        QVERIFY(!pane.job());
        QCOMPARE(visibleEntries(source), QStringList{QStringLiteral("a.txt")});
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_BrowserModelChooser)
#include "tst_BrowserModelChooser.moc"
