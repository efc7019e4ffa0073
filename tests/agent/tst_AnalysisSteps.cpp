/*
 * Checks single steps of the folder analysis: which group an entry belongs to, which category
 * prevails in a folder, which files lie loose, and which items scripts depend on. Apart from the
 * media check, which needs only a name, the tests build a small tree on disk and compare a step's
 * result with a fixed one. A single scripted language model is installed before the first test and
 * shared by them all. Only the group test switches it on, and it switches it off again at its end.
 */
#include "AgentTestSupport.h"
#include "agent/AgentFiles.h"
#include "agent/FolderAnalysis.h"
#include "agent/ScriptReferences.h"
#include "support/ScriptedLanguageModel.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>

#include <memory>

using Availability = LanguageModel::Availability;

class tst_AnalysisSteps : public QObject {
    Q_OBJECT

    std::shared_ptr<ScriptedLanguageModel> m_model;

private Q_SLOTS:
    void initTestCase()
    {
        // Held as a member so that groupFor can reconfigure the same object that is installed as
        // the current model.
        m_model = std::make_shared<ScriptedLanguageModel>(Availability::unsupportedSystem);
        LanguageModel::setCurrent(m_model);
    }

    void groupFor_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("group");
        const QStringList standard = FolderProfile::newProfileGroups();
        QTest::newRow("Ordner Alt-Bindestrich") << QStringList{"Alt-Fotos/a.jpg"} << "Alt-Fotos" << standard << ""
                                                << "Archiv";
        QTest::newRow("Ordner mit Kopie am Ende") << QStringList{"Bericht Kopie/a.pdf"} << "Bericht Kopie" << standard
                                                  << "" << "Archiv";
        // The same words as in the row above, but here ".pdf" follows them, and the result is
        // Unterlagen instead of Archiv.
        QTest::newRow("Datei mit Kopie vor der Endung") << QStringList{"Bericht Kopie.pdf"} << "Bericht Kopie.pdf"
                                                        << standard << "" << "Unterlagen";
        // The word counts even inside a longer name and in lower case, and it outweighs the PDF
        // ending.
        QTest::newRow("archiv im Namen") << QStringList{"Steuerarchiv.pdf"} << "Steuerarchiv.pdf" << standard << ""
                                         << "Archiv";
        QTest::newRow("Foto") << QStringList{"a.jpg"} << "a.jpg" << standard << "" << "Medien";
        // With no Medien group on offer the photo goes to Ablage, not to the first group in the
        // list.
        QTest::newRow("Foto ohne Medien-Gruppe") << QStringList{"a.jpg"} << "a.jpg"
                                                 << QStringList{"Unterlagen", "Ablage"} << "" << "Ablage";
        QTest::newRow("ZIP-Archiv") << QStringList{"x.zip"} << "x.zip" << standard << "" << "Archiv";
        // The group is matched regardless of case, and the result keeps the spelling of the given
        // list.
        QTest::newRow("Archiv klein geschrieben") << QStringList{"x.zip"} << "x.zip"
                                                  << QStringList{"Unterlagen", "archiv"} << "" << "archiv";
        QTest::newRow("unbekannte Art ohne KI") << QStringList{"x.qqq"} << "x.qqq" << standard << "" << "Unterlagen";
        QTest::newRow("KI wählt eine Gruppe") << QStringList{"x.qqq"} << "x.qqq" << standard << "Social Media"
                                              << "Social Media";
        // An answer from the model counts only if it is one of the given groups. "Reisen" is not,
        // so the result is the same as without a model.
        QTest::newRow("KI-Antwort ist keine Gruppe") << QStringList{"x.qqq"} << "x.qqq" << standard << "Reisen"
                                                     << "Unterlagen";
        // Two pictures against one PDF: the majority of the contents decides for the folder.
        QTest::newRow("Ordner voller Bilder") << QStringList{"Sammlung/a.png", "Sammlung/b.png", "Sammlung/c.pdf"}
                                              << "Sammlung" << standard << "" << "Medien";
        QTest::newRow("leerer Ordner") << QStringList{"Nichts/"} << "Nichts" << standard << "" << "Unterlagen";
        // Even an empty list yields a group name, so the result need not be an element of the list
        // passed in.
        QTest::newRow("keine Gruppen") << QStringList{"a.pdf"} << "a.pdf" << QStringList{} << "" << "Unterlagen";
    }
    void groupFor()
    {
        QFETCH(QStringList, tree);
        QFETCH(QString, entry);
        QFETCH(QStringList, groups);
        QFETCH(QString, answer);
        QFETCH(QString, group);
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, tree);
        // An empty answer column stands for a run without a model. The same condition supplies the
        // last argument of groupFor, so availability and argument always agree within a row.
        m_model->setAvailability(answer.isEmpty() ? Availability::unsupportedSystem : Availability::available);
        // The answer is captured by value because the script stays in the shared model after this
        // row's locals are gone.
        m_model->setScript([answer](const QString&) { return std::optional(answer); });
        QCOMPARE(FolderAnalysis::groupFor(root + u'/' + entry, groups, !answer.isEmpty()), group);
        // Later tests share this model and expect the state that initTestCase gave it.
        m_model->setAvailability(Availability::unsupportedSystem);
    }

    void dominantCategory()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"a.pdf", "b.mp3", "tief/c.mp3", ".versteckt.pdf", ".v/d.pdf", "e.pdf", "f.jpg"});
        // Two PDFs and two songs: the category met first wins the tie; hidden files do not count.
        const std::optional<QString> category = FolderAnalysis::dominantCategory(root);
        // Either answer passes because the tie hangs on which file is met first. Were the hidden
        // files counted, there would be four PDFs and no tie.
        QVERIFY(category == u"Dokumente" || category == u"Musik");
        // The third song, one level down, breaks the tie at three to two. It also shows that
        // subfolders are counted.
        TestSupport::makeTree(root, {"tief/g.mp3"});
        QCOMPARE(FolderAnalysis::dominantCategory(root), QStringLiteral("Musik"));
        // An empty folder and a missing one both give no category rather than a default one.
        QVERIFY(!FolderAnalysis::dominantCategory(TestSupport::makeFolder()));
        QVERIFY(!FolderAnalysis::dominantCategory(root + QStringLiteral("/fehlt")));
    }

    void isMedia_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("media");
        QTest::newRow("Foto") << "IMG_1.JPG" << true;
        QTest::newRow("Film") << "clip.mov" << true;
        QTest::newRow("Lied") << "song.mp3" << true;
        QTest::newRow("PDF") << "a.pdf" << false;
        QTest::newRow("ohne Endung") << "README" << false;
        QTest::newRow("unbekannt") << "x.qqq" << false;
    }
    void isMedia()
    {
        QFETCH(QString, name);
        QFETCH(bool, media);
        // Nothing is created under /p, so the verdict has to come from the name alone. "IMG_1.JPG"
        // covers an ending in capitals.
        QCOMPARE(AgentFiles::isMedia(u"/p/"_qs + name), media);
    }

    void looseFiles()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"a.pdf", "b.txt", ".versteckt", "Ordner/c.pdf"});
        // The link points to a file that is itself listed, yet it must not appear in the result.
        // Neither may the hidden file or the one inside Ordner.
        QVERIFY(QFile::link(root + QStringLiteral("/a.pdf"), root + QStringLiteral("/Verweis.pdf")));
        QStringList files = AgentFiles::looseFiles(root);
        // Sorting keeps the comparison independent of the order in which the files are returned.
        files.sort();
        QCOMPARE(files, (QStringList{root + "/a.pdf", root + "/b.txt"}));
        QVERIFY(AgentFiles::looseFiles(root + QStringLiteral("/fehlt")).isEmpty());
    }

    void check()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"data.csv", "Werkzeuge/tief/x.py", "Fotos/a.jpg", "ab"});
        const QList<ScriptReferences::ScriptText> scripts{{"run.sh", "python3 convert.py data.csv ab"}};
        using Check = ScriptReferences::ItemCheck;
        QCOMPARE(ScriptReferences::check(root + QStringLiteral("/run.sh"), scripts), (Check{true, false, QString()}));
        // The text names the script that mentions the file. For run.sh itself, one line up, it
        // stays empty.
        QCOMPARE(ScriptReferences::check(root + QStringLiteral("/data.csv"), scripts), (Check{true, false, "run.sh"}));
        // The script lies two levels down in tief/x.py, so the search has to go below the folder's
        // direct children.
        QCOMPARE(ScriptReferences::check(root + QStringLiteral("/Werkzeuge"), scripts),
                 (Check{false, true, " · ⚠️ enthält Skripte – bitte prüfen"}));
        QCOMPARE(ScriptReferences::check(root + QStringLiteral("/Fotos"), scripts), Check());
        // The script does contain "ab" as its last word, yet the result is the default one: a
        // mention alone is not enough to flag an item.
        QCOMPARE(ScriptReferences::check(root + QStringLiteral("/ab"), scripts), Check());
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_AnalysisSteps)
#include "tst_AnalysisSteps.moc"
