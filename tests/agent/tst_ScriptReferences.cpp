/*
 * Checks how scripts are recognised, how their texts are collected from a folder and how a file is
 * found to be named in one of them. The collected pairs of relative name and text are what the
 * lookup for a referencing script searches, while the plain question whether a folder contains
 * scripts goes by file names. The collecting tests build real folder trees, and the lookup works
 * on texts given in a table. Much of the code pins down limits: depth, file size, number of
 * scripts and number of entries walked.
 */
#include "agent/ScriptReferences.h"
#include "platform/FolderWalker.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>

namespace {

using ScriptText = ScriptReferences::ScriptText;

// Sorted because the texts come in the order of the walk, which the file system decides.
QStringList namesOf(const QList<ScriptText>& texts)
{
    QStringList names;
    for (const ScriptText& text : texts)
        names.append(text.name);
    names.sort();
    return names;
}

// The entries the walk of containsScripts() sees before `name`, in walk order.
int entriesBefore(const QString& folder, const QString& name)
{
    int count = 0;
    // Stays -1 when the walk ends without meeting the name, so a missing file can't be mistaken
    // for one with nothing before it.
    int found = -1;
    FolderWalker::walk(folder, {}, [&](const FolderWalker::Entry& entry) {
        if (entry.name() == name) {
            // Folders count as entries too: for "a", "f0001.txt" and then the name sought, the
            // result is 2.
            found = count;
            return FolderWalker::Step::stop;
        }
        ++count;
        return FolderWalker::Step::next;
    });
    return found;
}

} // namespace

// The limits in these tests are exact: a changed bound in the code under test has to be changed
// here as well.
class tst_ScriptReferences : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isScript_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("script");
        // The row names are the extensions themselves, so a failure shows which one is no longer
        // recognised.
        for (const char* extension : {"py", "command", "sh", "zsh", "bash", "applescript", "scpt", "js", "mjs", "ts",
                                      "rb", "pl"})
            QTest::newRow(extension) << QStringLiteral("/p/run.") + QLatin1String(extension) << true;
        QTest::newRow("Großbuchstaben") << "/p/Setup.SH" << true;
        QTest::newRow("Text") << "/p/notes.txt" << false;
        // The name is just "sh": without a dot it is a name and not an extension. The next row has
        // the dot, but nothing in front of it.
        QTest::newRow("ohne Endung") << "/p/sh" << false;
        QTest::newRow("versteckt") << "/p/.sh" << false;
        QTest::newRow("cjs") << "/p/x.cjs" << false;
    }
    void isScript()
    {
        QFETCH(QString, path);
        QFETCH(bool, script);
        QCOMPARE(ScriptReferences::isScript(path), script);
        // Ties the list to the twelve rows above: an extension added to the code without a row
        // here makes this fail.
        QCOMPARE(ScriptReferences::scriptExtensions().size(), 12);
    }

    void referencingScript_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QList<ScriptText>>("scripts");
        QTest::addColumn<std::optional<QString>>("expected");
        // The first script names the second, a data file and itself; the third names the first.
        // The rows below rely on exactly these mentions.
        const QList<ScriptText> scripts{{"run.sh", "python3 tools/convert.py data.csv\n./run.sh --again"},
                                        {"tools/convert.py", "open('ab')\nopen('Bericht.pdf')"},
                                        {"deploy.sh", "scp run.sh server:"}};
        QTest::newRow("von einem Skript genannt") << "/p/data.csv" << scripts << std::optional<QString>("run.sh");
        // The file name alone is found in the text of run.sh. The second script is passed over as
        // the item itself.
        QTest::newRow("Unterordner-Skript") << "/p/tools/convert.py" << scripts << std::optional<QString>("run.sh");
        // run.sh mentions itself in its second line, but that doesn't count, so the search goes on
        // to deploy.sh.
        QTest::newRow("nicht von sich selbst") << "/p/run.sh" << scripts << std::optional<QString>("deploy.sh");
        // "ab" does occur in the second script, yet a name of two characters would turn up by
        // chance in too many texts.
        QTest::newRow("kurzer Name") << "/p/ab" << scripts << std::optional<QString>();
        QTest::newRow("Großschreibung zählt") << "/p/bericht.pdf" << scripts << std::optional<QString>();
        QTest::newRow("mitten im Text") << "/p/Bericht.pdf" << scripts << std::optional<QString>("tools/convert.py");
        // The search is for a plain part of the text: "data.cs" is found inside "data.csv". Such a
        // false hit only makes a file count as referenced.
        QTest::newRow("Teil eines längeren Namens") << "/p/data.cs" << scripts << std::optional<QString>("run.sh");
        QTest::newRow("nicht genannt") << "/p/Urlaub.jpg" << scripts << std::optional<QString>();
        QTest::newRow("keine Skripte") << "/p/data.csv" << QList<ScriptText>{} << std::optional<QString>();
        QTest::newRow("nur das gleichnamige Skript")
            << "/p/run.sh" << QList<ScriptText>{{"run.sh", "./run.sh"}} << std::optional<QString>();
    }
    void referencingScript()
    {
        QFETCH(QString, item);
        QFETCH(QList<ScriptText>, scripts);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(ScriptReferences::referencingScript(item, scripts), expected);
    }

    void scriptTextsCollectsWhatMayBeRead()
    {
        const QString root = TestSupport::makeFolder(QStringLiteral("scripts"));
        TestSupport::writeFile(root + "/run.sh", "cp data.csv backup/");
        // The third level below the root is still read; the file one folder further down is not.
        TestSupport::writeFile(root + "/a/b/level3.py", "print('ok')");
        TestSupport::writeFile(root + "/a/b/c/level4.py", "print('zu tief')");
        TestSupport::writeFile(root + "/node_modules/lib.js", "require('x')");
        TestSupport::writeFile(root + "/a/build/gen.sh", "make");
        TestSupport::writeFile(root + "/.hidden/secret.sh", "echo");
        TestSupport::writeFile(root + "/.dot.sh", "echo");
        // The bytes FC and DF are not valid UTF-8 here, so the file is left out instead of being
        // read with replacement characters.
        TestSupport::writeFile(root + "/latin1.sh", QByteArray("echo Gr\xfc\xdf"));
        TestSupport::writeFile(root + "/notes.txt", "run.sh");
        // The two sizes lie on either side of the limit: 999999 bytes are read, 1000000 are not.
        TestSupport::writeFile(root + "/largest.rb", QByteArray(999'999, 'x'));
        TestSupport::writeFile(root + "/toolarge.rb", QByteArray(1'000'000, 'x'));
        TestSupport::writeFile(root + "/Umlaut.sh", "echo „Grüße“");
        // A link to a script file is read under the link's own name. A link to a folder is not,
        // even when its name ends like a script.
        QVERIFY(QFile::link(root + "/run.sh", root + "/linked.sh"));
        QVERIFY(QFile::link(root + "/a", root + "/folderlink.sh"));

        const QList<ScriptText> texts = ScriptReferences::scriptTexts(root);
        // The sort is by character code, so the capital "U" comes before the small letters.
        QCOMPARE(namesOf(texts), QStringList({"Umlaut.sh", "a/b/level3.py", "largest.rb", "linked.sh", "run.sh"}));
        for (const ScriptText& text : texts) {
            if (text.name == u"run.sh")
                QCOMPARE(text.text, QStringLiteral("cp data.csv backup/"));
            if (text.name == u"Umlaut.sh")
                QCOMPARE(text.text, QStringLiteral("echo „Grüße“"));
        }
        // A trailing slash on the folder changes nothing.
        QCOMPARE(namesOf(ScriptReferences::scriptTexts(root + "/")), namesOf(texts));
    }

    void scriptTextsStopsAfter401()
    {
        const QString root = TestSupport::makeFolder(QStringLiteral("many"));
        for (int i = 0; i < 420; ++i)
            TestSupport::writeFile(root + QStringLiteral("/s%1.sh").arg(i), "echo");
        // The folder holds 420 scripts, so the 401 shows where collecting stops and not how many
        // there are.
        QCOMPARE(ScriptReferences::scriptTexts(root).size(), 401);
    }

    void scriptTextsOfAMissingFolder()
    {
        // A folder that doesn't exist gives an empty result rather than an error, so callers can't
        // tell it from one without scripts.
        QVERIFY(ScriptReferences::scriptTexts(TestSupport::home() + "/gibt-es-nicht").isEmpty());
        QVERIFY(!ScriptReferences::containsScripts(TestSupport::home() + "/gibt-es-nicht"));
    }

    void containsScriptsAtAnyDepth()
    {
        const QString root = TestSupport::makeFolder(QStringLiteral("deep"));
        // Seven levels down, far below where scriptTexts() stops reading, and with a capital
        // extension.
        TestSupport::writeFile(root + "/a/b/c/d/e/f/tool.PL", "print");
        TestSupport::writeFile(root + "/a/readme.txt", "");
        QVERIFY(ScriptReferences::containsScripts(root));

        const QString none = TestSupport::makeFolder(QStringLiteral("none"));
        TestSupport::writeFile(none + "/a/readme.txt", "");
        // The only script lies in a hidden folder, which the walk doesn't enter.
        TestSupport::writeFile(none + "/.git/hooks/pre-commit.sh", "");
        QVERIFY(!ScriptReferences::containsScripts(none));
    }

    // The walk looks at 2,001 other entries at most. Directory order is the file
    // system's, so the test learns it first and then removes files that come before
    // the script until exactly 2,001 (then 2,000) entries precede it.
    void containsScriptsLooksAt2001Entries()
    {
        const QString root = TestSupport::makeFolder(QStringLiteral("limit"));
        const QString folder = root + QStringLiteral("/a");
        for (int i = 0; i < 3000; ++i)
            TestSupport::writeFile(folder + QStringLiteral("/f%1.txt").arg(i, 4, 10, QLatin1Char('0')));
        QString script;
        // Where a new name lands in the directory order can't be chosen, so up to 60 names are
        // tried until one has enough entries before it. A rejected script is removed, or it would
        // be found first later on.
        for (int attempt = 0; attempt < 60 && script.isEmpty(); ++attempt) {
            const QString name = QStringLiteral("s%1.sh").arg(attempt);
            TestSupport::writeFile(folder + u'/' + name);
            if (entriesBefore(root, name) >= 2002)
                script = name;
            else
                QVERIFY(QFile::remove(folder + u'/' + name));
        }
        if (script.isEmpty())
            QSKIP("this file system lists new files first");

        // The names in walk order before the script ("a" itself comes first).
        QStringList before;
        FolderWalker::walk(root, {}, [&](const FolderWalker::Entry& entry) {
            if (entry.name() == script)
                return FolderWalker::Step::stop;
            before.append(entry.name());
            return FolderWalker::Step::next;
        });
        // Taking names from the end keeps "a", the first entry, which is a folder and couldn't be
        // removed as a file.
        while (before.size() > 2001)
            QVERIFY(QFile::remove(folder + u'/' + before.takeLast()));
        // Measured again, because removing files could have changed the directory order; the check
        // after it means something only with exactly this number.
        QCOMPARE(entriesBefore(root, script), 2001);
        QVERIFY(!ScriptReferences::containsScripts(root));

        // One entry fewer makes the script the 2,001st in the walk, which is the last one looked
        // at. Before, it was the 2,002nd and went unseen.
        QVERIFY(QFile::remove(folder + u'/' + before.takeLast()));
        QCOMPARE(entriesBefore(root, script), 2000);
        QVERIFY(ScriptReferences::containsScripts(root));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_ScriptReferences)
#include "tst_ScriptReferences.moc"
