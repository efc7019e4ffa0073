/*
 * Builds small folder trees on disk and checks which of them count as software projects and which
 * of their entries get protected, and why. The expected results are lines of path and reason, so a
 * changed reason text or a changed order fails a test just as a missing entry does. Scripts,
 * workflow files and skills of the user take part because a folder named in them counts as used.
 * The last test leaves detection aside and asks an agent, given hand-made profiles, which profile
 * covers a path and whether that path is protected.
 */
#include "AgentTestSupport.h"
#include "agent/ProjectDetection.h"
#include "platform/FolderWalker.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>

namespace {

// Flattens entries to "path | reason" and keeps their order, so comparing two lists also checks
// the sorting. The random ids are left out, since no expected text could name them.
QStringList describe(const QList<ProtectedEntry>& entries)
{
    QStringList lines;
    for (const ProtectedEntry& entry : entries)
        lines.append(entry.path + u" | " + entry.reason);
    return lines;
}

// The names the walk meets before `name`, in walk order.
QStringList walkedBefore(const QString& folder, const QString& name)
{
    QStringList names;
    FolderWalker::walk(folder, {}, [&](const FolderWalker::Entry& entry) {
        // Stops before the name itself is added, so the size of the result is the number of
        // entries in front of it. If the name is not met, the result holds all the names walked.
        if (entry.name() == name)
            return FolderWalker::Step::stop;
        names.append(entry.name());
        return FolderWalker::Step::next;
    });
    return names;
}

} // namespace

class tst_ProjectDetection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this first and then calls isProject() once for each row. A trailing slash in an
    // entry makes an empty folder, other entries become files.
    void isProject_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("project");
        QTest::newRow("Git-Ordner") << QStringList{".git/"} << true;
        QTest::newRow("package.json") << QStringList{"package.json"} << true;
        QTest::newRow("Package.swift") << QStringList{"Package.swift"} << true;
        QTest::newRow("pyproject.toml") << QStringList{"pyproject.toml"} << true;
        QTest::newRow("Cargo.toml") << QStringList{"Cargo.toml"} << true;
        QTest::newRow("go.mod") << QStringList{"go.mod"} << true;
        QTest::newRow("Gemfile") << QStringList{"Gemfile"} << true;
        QTest::newRow("composer.json") << QStringList{"composer.json"} << true;
        // The extension of a script is compared without regard to case, so ".SH" counts like
        // ".sh".
        QTest::newRow("Skript oben") << QStringList{"deploy.SH"} << true;
        // A leading dot does not hide a script from the check.
        QTest::newRow("verstecktes Skript") << QStringList{".hook.py"} << true;
        QTest::newRow("Xcode-Projekt") << QStringList{"App.xcodeproj/"} << true;
        QTest::newRow("nur Dokumente") << QStringList{"Brief.pdf", "Fotos/"} << false;
        // A script one level down does not make the outer folder a project; only the folder's own
        // entries decide here.
        QTest::newRow("Skript nur tiefer") << QStringList{"tools/run.sh"} << false;
        // Unlike script extensions, marker names are case-sensitive: "Gemfile" counts, "gemfile"
        // does not.
        QTest::newRow("Markierung kleingeschrieben") << QStringList{"gemfile"} << false;
        QTest::newRow("leer") << QStringList{} << false;
    }
    void isProject()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, project);
        const QString folder = TestSupport::makeFolder();
        TestSupport::makeTree(folder, entries);
        QCOMPARE(ProjectDetection::isProject(folder), project);
    }

    void unreadableFolderIsNoProject()
    {
        // A new folder has no "fehlt" in it, so both calls get a path that does not exist. They
        // answer with false and an empty list instead of failing.
        QVERIFY(!ProjectDetection::isProject(TestSupport::makeFolder() + QStringLiteral("/fehlt")));
        QVERIFY(ProjectDetection::detectProtected(TestSupport::makeFolder() + QStringLiteral("/fehlt")).isEmpty());
    }

    void detectProtectedGivesEachReason()
    {
        const QString project = TestSupport::makeFolder(QStringLiteral("App"));
        // Entries that must stay out of the result are mixed in: .DS_Store and .directory although
        // they are hidden, "1 Entwurf" because one digit is not enough for a numbered area,
        // "builder" because it merely resembles a program folder, and plain documents such as
        // Urlaub.jpg, LICENSE and Fotos. The code file in lib lies two levels down, so the search
        // for code has to descend.
        TestSupport::makeTree(project, {
                                           QStringLiteral(".git/HEAD"),
                                           QStringLiteral("node_modules/x/index.js"),
                                           QStringLiteral(".venv/"),
                                           QStringLiteral(".DS_Store"),
                                           QStringLiteral(".directory"),
                                           QStringLiteral("dist/"),
                                           QStringLiteral("supabase/"),
                                           QStringLiteral("mobile/settings.gradle"),
                                           QStringLiteral("web/package.json"),
                                           QStringLiteral("assets/logo.png"),
                                           QStringLiteral("bilder/a.jpg"),
                                           QStringLiteral("lib/util/helper.ts"),
                                           QStringLiteral("01 Entwürfe/a.txt"),
                                           QStringLiteral("1 Entwurf/a.txt"),
                                           QStringLiteral("Fotos/a.jpg"),
                                           QStringLiteral("README.md"),
                                           QStringLiteral("notes.TXT"),
                                           QStringLiteral("Urlaub.jpg"),
                                           QStringLiteral("LICENSE"),
                                           QStringLiteral("builder/x.txt"),
                                       });
        // The script makes "assets" a used folder: the name is followed by a slash. Without this
        // line nothing would protect a folder that holds just a picture.
        TestSupport::writeFile(project + QStringLiteral("/deploy.sh"), "cp -r assets/logo.png /srv/www\n");
        TestSupport::writeFile(project + QStringLiteral("/.gitignore"), "dist\n");
        TestSupport::writeFile(project + QStringLiteral("/package.json"), "{\"name\": \"app\"}");
        // A workflow file names its folder and its own name, not its path.
        TestSupport::writeFile(project + QStringLiteral("/.github/workflows/deploy.yml"), "run: ./scripts/\"bilder/x\"");

        // The order is by character code, which puts dots before digits, digits before capitals
        // and capitals before small letters; hence README.md stands before assets. Each entry has
        // a single reason, and a specific one wins over a general one: .git and .github are not
        // listed as mere hidden files. The extension in a reason is in small letters, even for
        // notes.TXT.
        const QStringList expected{
            u".git | Versionsverwaltung (Git)"_qs,
            u".github | GitHub-Automatik"_qs,
            u".gitignore | Versteckte Projektdatei"_qs,
            u".venv | Versteckte Projektdatei"_qs,
            u"01 Entwürfe | Nummerierter Doku-Bereich"_qs,
            u"README.md | Projektdatei (md)"_qs,
            u"assets | Wird benutzt in deploy.sh"_qs,
            u"bilder | Wird benutzt in .github/deploy.yml"_qs,
            u"deploy.sh | Projektdatei (sh)"_qs,
            u"dist | Programmordner"_qs,
            u"lib | Enthält Programmcode"_qs,
            u"mobile | Eigenes Software-Projekt"_qs,
            u"node_modules | Programmbausteine"_qs,
            u"notes.TXT | Projektdatei (txt)"_qs,
            u"package.json | Projektdatei (json)"_qs,
            u"supabase | Server-Funktionen (Supabase)"_qs,
            u"web | Eigenes Software-Projekt"_qs,
        };
        const QList<ProtectedEntry> entries = ProjectDetection::detectProtected(project);
        QCOMPARE(describe(entries), expected);
        // Every entry gets an id of its own.
        QSet<QUuid> ids;
        for (const ProtectedEntry& entry : entries)
            ids.insert(entry.id);
        // A set drops duplicates, so equal sizes mean that the 17 entries carry 17 different ids.
        QCOMPARE(ids.size(), entries.size());
    }

    // Each row is the text of a script beside a folder "Daten", and whether that text counts as
    // using the folder. The name has to touch a slash, and the rows vary what stands on its other
    // side: a slash, a quotation mark, a backtick, a space or the end of the line.
    void scriptPatternsAndSkills_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("named");
        QTest::newRow("Schrägstrich beidseitig") << "cd /x/Daten/y" << true;
        QTest::newRow("Schrägstrich und Anführungszeichen") << "open(\"/x/Daten\")" << true;
        QTest::newRow("Anführungszeichen vorne") << "cd \"Daten/x\"" << true;
        QTest::newRow("Name und Schrägstrich") << "ls Daten/" << true;
        QTest::newRow("Schrägstrich und Zeilenende") << "cd /srv/Daten\nls" << true;
        QTest::newRow("Backtick vorne") << "`Daten/x`" << true;
        // Without a slash or quotation mark next to it, the name is an ordinary word and protects
        // nothing.
        QTest::newRow("nur der Name") << "echo Daten fertig" << false;
        // The slash in front fits, but the name goes on after "Daten", so a longer folder name
        // does not protect a shorter one.
        QTest::newRow("anderer Ordner") << "cd /x/Datenbank/" << false;
    }
    void scriptPatternsAndSkills()
    {
        QFETCH(QString, script);
        QFETCH(bool, named);
        const QString project = TestSupport::makeFolder();
        TestSupport::makeTree(project, {QStringLiteral("Daten/a.pdf")});
        TestSupport::writeFile(project + QStringLiteral("/run.command"), script.toUtf8());
        // The script is protected as a project file in both cases, so the rows differ just in the
        // line for "Daten".
        const QStringList expected =
            named ? QStringList{u"Daten | Wird benutzt in run.command"_qs, u"run.command | Projektdatei (command)"_qs}
                  : QStringList{u"run.command | Projektdatei (command)"_qs};
        QCOMPARE(describe(ProjectDetection::detectProtected(project)), expected);
    }

    void skillsOfTheUserNameFolders()
    {
        // The skill lies below the home folder, outside the project, and still protects a folder
        // in it. The reason names the skill by its folder, "rechnungen", not by the file name
        // SKILL.md.
        const QString skill = QDir::homePath() + QStringLiteral("/.claude/skills/rechnungen/SKILL.md");
        TestSupport::writeFile(skill, "Lege Belege unter `Belege/` ab.");
        const QString project = TestSupport::makeFolder();
        TestSupport::makeTree(project, {QStringLiteral("Belege/a.pdf"), QStringLiteral("CLAUDE.md")});
        QCOMPARE(describe(ProjectDetection::detectProtected(project)),
                 (QStringList{u"Belege | Wird benutzt in Skill „rechnungen“"_qs, u"CLAUDE.md | Projektdatei (md)"_qs}));
        // The home folder is shared by the tests of this program, so a skill left behind would
        // count in later searches too.
        QVERIFY(QFile::remove(skill));
    }

    void largeOrBrokenTextsAreNotRead()
    {
        const QString project = TestSupport::makeFolder();
        TestSupport::makeTree(project, {QStringLiteral("Gross/a.pdf"), QStringLiteral("Kaputt/a.pdf")});
        // "Gross/ " has seven bytes and replaces seven spaces, so the size stays 1,999,999. The
        // space appended below makes it 2,000,000, the first size that is not read.
        QByteArray large(1'999'999, ' ');
        large.replace(0, 7, "Gross/ ");
        TestSupport::writeFile(project + QStringLiteral("/gross.sh"), large + " ");
        // The bytes ff and fe cannot occur in UTF-8. The text is dropped as a whole, although the
        // folder name in front of them is readable.
        TestSupport::writeFile(project + QStringLiteral("/kaputt.sh"), "cd Kaputt/ \xff\xfe");
        const QStringList entries = describe(ProjectDetection::detectProtected(project));
        QVERIFY(!entries.contains(u"Gross | Wird benutzt in gross.sh"_qs));
        QVERIFY(!entries.contains(u"Kaputt | Wird benutzt in kaputt.sh"_qs));
        // Exactly 1,999,999 bytes are still read.
        TestSupport::writeFile(project + QStringLiteral("/gross.sh"), large);
        QVERIFY(describe(ProjectDetection::detectProtected(project)).contains(u"Gross | Wird benutzt in gross.sh"_qs));
    }

    void codeSearchLooksAt401Entries()
    {
        // Main.java is moved across the limit of the search: with 401 entries before it, it is the
        // 402nd and goes unseen; with 400 before it, it is the 401st and is found.
        const QString project = TestSupport::makeFolder();
        const QString folder = project + QStringLiteral("/Sammlung");
        // Program code that is no script, so the folder is no project of its own.
        TestSupport::writeFile(folder + QStringLiteral("/Main.java"), "class Main {}");
        // Fill the folder until at least 401 entries come before the code file in the
        // walk, then take away those in front of it until exactly 401 or 400 remain.
        int made = 0;
        QStringList before = walkedBefore(folder, QStringLiteral("Main.java"));
        // The order of the walk need not be the order of creation, so new files may land behind
        // Main.java. The position is therefore measured again after each batch of 200 instead of
        // being calculated.
        while (before.size() < 401) {
            for (int i = 0; i < 200; ++i)
                QFile(folder + QStringLiteral("/f%1.txt").arg(made++)).open(QIODevice::WriteOnly);
            before = walkedBefore(folder, QStringLiteral("Main.java"));
        }
        // Keeps the indexes 0 to 400, which are 401 names. With 450 names in front, the 49 from
        // index 401 to 449 are removed.
        for (qsizetype i = 401; i < before.size(); ++i)
            QVERIFY(QFile::remove(folder + u'/' + before.at(i)));
        // Measured once more, because the removals could have changed the order of the walk.
        QCOMPARE(walkedBefore(folder, QStringLiteral("Main.java")).size(), 401);
        QCOMPARE(describe(ProjectDetection::detectProtected(project)), QStringList());
        // One entry fewer in front is the sole difference between the empty result above and the
        // finding below.
        QVERIFY(QFile::remove(folder + u'/' + before.at(0)));
        QCOMPARE(describe(ProjectDetection::detectProtected(project)), QStringList{u"Sammlung | Enthält Programmcode"_qs});
    }

    void profileAndProtection()
    {
        auto defaults = AgentTestSupport::quietDefaults();
        // The defaults are declared before the agent and so are destroyed after it.
        CleanupAgent agent(*defaults);
        const QString root = TestSupport::makeFolder(QStringLiteral("x"));
        const QString app = root + QStringLiteral("/app");
        // The path of a protected entry is relative to the folder of its profile, so "build"
        // stands for app/build.
        FolderProfile inner(app, QStringLiteral("app"), {ProtectedEntry{QUuid::createUuid(), "build", "Programmordner"}});
        FolderProfile outer(root, QStringLiteral("x"));
        agent.setProfiles({inner, outer});

        QCOMPARE(agent.profile(app)->name, QStringLiteral("app"));
        QCOMPARE(agent.profile(app + QStringLiteral("/src/main.c"))->name, QStringLiteral("app"));
        // "app2" begins with the text of the inner folder's path but does not lie in it. Paths are
        // compared by whole components, so the outer profile answers.
        QCOMPARE(agent.profile(root + QStringLiteral("/app2"))->name, QStringLiteral("x"));
        QVERIFY(!agent.profile(TestSupport::makeFolder()));
        agent.setProfiles({outer, inner});
        // The first profile in the list that covers the path wins, not the deepest one. With the
        // outer profile in front, the inner one is no longer reached for this folder.
        QCOMPARE(agent.profile(app)->name, QStringLiteral("x"));

        agent.setProfiles({inner});
        // The folder of a profile is protected itself, without an entry for it.
        QVERIFY(agent.isProtected(app));
        QVERIFY(agent.isProtected(app + QStringLiteral("/build")));
        // Protection extends to everything below an entry, but not to names that merely start like
        // it, such as "builder".
        QVERIFY(agent.isProtected(app + QStringLiteral("/build/out.txt")));
        QVERIFY(!agent.isProtected(app + QStringLiteral("/builder")));
        QVERIFY(!agent.isProtected(root + QStringLiteral("/app2")));
    }
};

// The moc file included after this has to see the complete class, since the class is defined in a
// source file and not in a header.
ORVALIS_TEST_GUILESS_MAIN(tst_ProjectDetection)
#include "tst_ProjectDetection.moc"
