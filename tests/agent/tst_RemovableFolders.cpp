/*
 * Checks which folders are proposed for removal: empty ones, old backups and those with the same
 * contents as another folder. Most tests build a tree, run the search over it and compare path,
 * reason and preselection of the findings as text, including their order. Mail stores and the
 * photo library must be passed over, even where their contents look empty, old or duplicated. The
 * last tests take the comparison of folders apart: a fingerprint made of names and sizes, and a
 * comparison of the bytes, which also notices what the fingerprint cannot.
 */
#include "agent/RemovableFolders.h"
#include "core/KnownFolders.h"
#include "support/MailStoreTree.h"
#include "support/TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QFile>

namespace {

using TestSupport::day;

// Cuts the root and the slash after it from each path, so the root must be given without a
// trailing slash: with "/t/x" as root, "/t/x/B" becomes "B". The last part tells whether the
// finding is ticked from the start ("an") or not ("aus").
QStringList describe(const QList<FolderFinding>& findings, const QString& root)
{
    QStringList lines;
    for (const FolderFinding& finding : findings)
        lines.append(finding.url().mid(root.size() + 1) + u" | " + finding.reason() + u" | "
                     + (finding.preselected() ? u"an" : u"aus"));
    return lines;
}

// Gives every file below the folder (and the folder) the same modification time.
void age(const QString& folder, const QDateTime& when)
{
    // Hidden entries and those in subfolders are included, so no fresh time stamp below the folder
    // makes it look recently used. Leaving out "." and ".." keeps the iterator inside the folder.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        QVERIFY(TestSupport::setModified(it.next(), when));
}

QString dateText(const QDateTime& when)
{
    // The time stamps are made in UTC, but the reason names the local day. Around midnight the two
    // can be different dates.
    return when.toLocalTime().date().toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

class tst_RemovableFolders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The text may be a path, and one matching component is enough, wherever it stands. This check
    // is looser than the one for proposed folders tested below: "Altbau" passes here and is not
    // proposed there.
    void isBackupLike_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("backup");
        QTest::newRow("Pfad mit _alt") << "Projekte/_alt/Rechnung.pdf" << true;
        QTest::newRow("Name mit Kopie am Ende") << "Bericht Kopie" << true;
        QTest::newRow("Templates beginnt mit temp") << "Templates" << true;
        // The extension belongs to the component, so "kopie" is not at its end here, whereas
        // "Bericht Kopie" without an extension matches.
        QTest::newRow("Kopie vor der Endung") << "Bericht kopie.docx" << false;
        QTest::newRow("gewöhnliche Datei") << "Bericht.docx" << false;
        QTest::newRow("Großschreibung egal") << "SICHERUNG 2021/a.pdf" << true;
        QTest::newRow("Sicherungen") << "Fotos/Sicherungen" << true;
        QTest::newRow("abgeloest") << "abgeloest-2020/x" << true;
        // A final 2 or 3 after a space is taken for the mark of a copy; a 4, as in "Urlaub 4", is
        // not.
        QTest::newRow("Ziffer 2 am Ende") << "Fotos 2/a.jpg" << true;
        QTest::newRow("Ziffer 3 am Ende") << "Urlaub 3" << true;
        QTest::newRow("Ziffer 4 am Ende") << "Urlaub 4" << false;
        QTest::newRow("copy am Ende") << "docs/Plan copy/x.md" << true;
        // "old" counts neither inside nor at the end of a longer word, so "Gold" is no backup.
        QTest::newRow("old mitten im Wort") << "Gold/x" << false;
        QTest::newRow("Alt am Anfang") << "Altbau/x" << true;
        QTest::newRow("leer") << "" << false;
        QTest::newRow("archiv") << "Rechnungen/archiv" << true;
        QTest::newRow("Unterstrich vorne") << "_backup-neu" << true;
    }
    void isBackupLike()
    {
        QFETCH(QString, text);
        QFETCH(bool, backup);
        QCOMPARE(RemovableFolders::isBackupLike(text), backup);
    }

    void backupFolderNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("old");
        // The word has to stand apart, set off by a space, a hyphen or an underscore, or be the
        // whole name as with "Backups" and "archiv". The name also serves as the label of its row.
        for (const char* name : {"Projekt alt", "alt-2020", "_tmp", "X Kopie", "Backups", "Vorschau-tmp", "archiv",
                                 "Sicherung 2021", "_claude-test", "_vorschau-tmp", "temp_x", "Bilder_old", "Plan-copy",
                                 "Alte-Daten backup"})
            QTest::newRow(name) << QString::fromUtf8(name) << true;
        // Near misses: in "Altbau" and "Oldtimer" the word runs on, in "X Kopie 2" something
        // follows it, "Kopie" has nothing in front of it, and "claude-test" lacks the leading
        // underscore that lets "_claude-test" match.
        for (const char* name : {"Altbau", "Archive", "Temporary", "X Kopie 2", "claude-test", "Kopie", "Oldtimer",
                                 "Sicherungskopien"})
            QTest::newRow(name) << QString::fromUtf8(name) << false;
    }
    void backupFolderNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, old);
        const QString root = TestSupport::makeFolder();
        const QString folder = root + u'/' + name;
        // The files keep the folder from being reported as empty. The expected 10 bytes are 5 + 5,
        // the lengths of "a.txt" and "b.txt", which the files hold as their text.
        TestSupport::makeTree(folder, {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        // A fitting name is not enough, the contents must be old as well. Three weeks suffice,
        // while the next test shows that one day does not.
        const QDateTime threeWeeks = QDateTime::currentDateTimeUtc().addSecs(-21 * day);
        age(folder, threeWeeks);
        const QStringList expected =
            old ? QStringList{name + u" | Alte Sicherung/Archiv/Temp · 2 Dateien · 10 Byte · zuletzt geändert "
                              + dateText(threeWeeks) + u" | aus"}
                : QStringList{};
        QCOMPARE(describe(RemovableFolders::find(root, KeptFolders::now()), root), expected);
    }

    void walkFindsEachKindInOrder()
    {
        const QString root = TestSupport::makeFolder(QStringLiteral("Analyse"));
        // NurLeere holds nothing but empty folders and is reported once, as the topmost of them,
        // without x, y or z. Eins has a single file and nothing against it. The empty
        // node_modules, .versteckt and dist must not appear: being empty does not outweigh a
        // program folder's name or a leading dot.
        TestSupport::makeTree(root, {
                                        QStringLiteral("Leer/"),
                                        QStringLiteral("NurLeere/x/"),
                                        QStringLiteral("NurLeere/y/z/"),
                                        QStringLiteral("Backup 2019/eins.txt"),
                                        QStringLiteral("Backup 2019/zwei.txt"),
                                        QStringLiteral("Backup neu/neu1.txt"),
                                        QStringLiteral("Backup neu/neu2.txt"),
                                        QStringLiteral("Eins/nur.txt"),
                                        QStringLiteral("node_modules/"),
                                        QStringLiteral(".versteckt/"),
                                        QStringLiteral("dist/"),
                                    });
        // A, B and C hold files with the same relative paths and sizes; B has A's
        // contents, C has other bytes.
        TestSupport::writeFile(root + QStringLiteral("/A/x.txt"), "hallo");
        TestSupport::writeFile(root + QStringLiteral("/A/sub/y.txt"), "welt!");
        TestSupport::writeFile(root + QStringLiteral("/B/x.txt"), "hallo");
        TestSupport::writeFile(root + QStringLiteral("/B/sub/y.txt"), "welt!");
        // "HALLO" has the same five bytes in length as "hallo", so names and sizes of C equal
        // those of A. The difference shows only when the contents are read.
        TestSupport::writeFile(root + QStringLiteral("/C/x.txt"), "HALLO");
        TestSupport::writeFile(root + QStringLiteral("/C/sub/y.txt"), "welt!");
        // A copy of A two levels down names A by its path below the analysed folder.
        TestSupport::writeFile(root + QStringLiteral("/Projekte/Kopie von A/x.txt"), "hallo");
        TestSupport::writeFile(root + QStringLiteral("/Projekte/Kopie von A/sub/y.txt"), "welt!");
        TestSupport::writeFile(root + QStringLiteral("/Projekte/notiz.md"), "...");
        const QDateTime threeWeeks = QDateTime::currentDateTimeUtc().addSecs(-21 * day);
        age(root + QStringLiteral("/Backup 2019"), threeWeeks);
        // This folder has a backup name like its neighbour but was changed yesterday, so it must
        // be missing from the result.
        age(root + QStringLiteral("/Backup neu"), QDateTime::currentDateTimeUtc().addSecs(-day));

        // The findings are ordered by path. Among equal folders the first, A, is kept and named in
        // the reason of the others, and is no finding itself. Just the empty folders are
        // preselected; backups and duplicates wait for the user's choice. The 10 bytes are "hallo"
        // and "welt!", the 40 bytes two texts of 20 characters such as "Backup 2019/eins.txt".
        const QStringList expected{
            u"B | Gleicher Inhalt wie „A“ · 2 Dateien · 10 Byte | aus"_qs,
            u"Backup 2019 | Alte Sicherung/Archiv/Temp · 2 Dateien · 40 Byte · zuletzt geändert "_qs
                + dateText(threeWeeks) + u" | aus",
            u"Leer | Leerer Ordner | an"_qs,
            u"NurLeere | Leerer Ordner | an"_qs,
            u"Projekte/Kopie von A | Gleicher Inhalt wie „A“ · 2 Dateien · 10 Byte | aus"_qs,
        };
        QCOMPARE(describe(RemovableFolders::find(root, KeptFolders::now()), root), expected);
    }

    // A home with mail programs' stores: a Maildir store (an inbox with one mail and
    // the IMAP server's files beside it, an empty drafts mailbox), an old backup folder
    // holding a copy of a mailbox, an MH folder, a store of mbox files with an empty
    // folder of sub-mailboxes, and a synchronised folder whose only content is its
    // hidden mark. None of them, nor any folder in them, is proposed; an ordinary empty
    // folder beside them is, and one in a folder that holds a store. Analysing a store
    // itself proposes nothing.
    void mailStoresAreNeitherProposedNorEntered()
    {
        const QString root = TestSupport::makeFolder(QStringLiteral("Zuhause"));
        QVERIFY(MailStoreTree::makeMaildirs({root + u"/Mail/gmx/INBOX"_qs, root + u"/Mail/gmx/Entwürfe"_qs,
                                             root + u"/Sicherung alt/INBOX"_qs}));
        QVERIFY(!MailStoreTree::deliver(root + u"/Mail/gmx/INBOX"_qs, u"Beleg"_qs).isEmpty());
        MailStoreTree::addServerFiles(root + u"/Mail/gmx/INBOX"_qs);
        QVERIFY(!MailStoreTree::deliver(root + u"/Sicherung alt/INBOX"_qs, u"Alter Beleg"_qs).isEmpty());
        // Name and age now both fit an old backup, so the mailbox inside is what keeps the folder
        // from being proposed.
        age(root + u"/Sicherung alt"_qs, QDateTime::currentDateTimeUtc().addSecs(-60 * day));
        MailStoreTree::makeMhFolder(root + u"/Post/inbox"_qs, 1);
        MailStoreTree::makeMboxStore(root + u"/Thunderbird/Mail/Local Folders"_qs);
        // Thunderbird's folders without their indexes, Dovecot's stores as doveadm makes
        // them, and an old backup holding a mailbox of its own, as mutt keeps ~/mbox.
        MailStoreTree::makeMboxStore(root + u"/TB ohne Index/Local Folders"_qs, false);
        QVERIFY(MailStoreTree::copyDovecotStores(root + u"/Dovecot"_qs));
        MailStoreTree::writeMbox(root + u"/Sicherung 2019/mbox"_qs);
        // One empty folder lies inside a store, Post/inbox/leer, and must stay unmentioned. The
        // others named Leer lie beside stores and must be found, which shows that the search still
        // enters a folder that merely contains a store.
        TestSupport::makeTree(root, {u"Post/inbox/leer/"_qs, u"Sync/.stfolder/"_qs, u"Leer/"_qs,
                                     u"Sicherung alt/Leer/"_qs, u"Thunderbird/Mail/Leer/"_qs, u"Sicherung 2019/Leer/"_qs});
        age(root + u"/Sicherung 2019"_qs, QDateTime::currentDateTimeUtc().addSecs(-60 * day));
        // "Sicherung alt" and "Sicherung 2019" are missing as a whole, but the empty folders in
        // them are listed. A store protects the folders above it from removal, not their other
        // contents from the search.
        QCOMPARE(describe(RemovableFolders::find(root, KeptFolders::now()), root),
                 (QStringList{u"Leer | Leerer Ordner | an"_qs, u"Sicherung 2019/Leer | Leerer Ordner | an"_qs,
                              u"Sicherung alt/Leer | Leerer Ordner | an"_qs, u"Thunderbird/Mail/Leer | Leerer Ordner | an"_qs}));
        // Here the store is the starting point itself, so it has to be recognised before the
        // search goes down into it, not just when met on the way.
        for (const QString& store : {u"/Mail/gmx/INBOX"_qs, u"/Post/inbox"_qs, u"/Thunderbird/Mail/Local Folders"_qs,
                                     u"/TB ohne Index/Local Folders"_qs, u"/Dovecot/mail"_qs, u"/Dovecot/dbox"_qs,
                                     u"/Dovecot/mdbox"_qs})
            QCOMPARE(RemovableFolders::find(root + store, KeptFolders::now()).size(), 0);
    }

    void photoLibraryIsNeitherProposedNorEntered()
    {
        // The library holds the photos of „Ausflug“ after an import, and an empty folder
        // the user made inside it.
        const QString pictures = KnownFolders::pictures();
        const QString library = KnownFolders::photoLibrary();
        // The same two files go into both folders. Outside the library this would be a pair with
        // equal contents, and two files are enough for folders to be compared.
        for (const QString& folder : QStringList{pictures + u"/Ausflug"_qs, library}) {
            TestSupport::writeFile(folder + u"/IMG_0001.jpg"_qs, "erstes Bild");
            TestSupport::writeFile(folder + u"/IMG_0002.jpg"_qs, "zweites Bild");
        }
        QVERIFY(QDir().mkpath(library + u"/Album Sommer"_qs));
        // An empty result means three things: the library is not proposed, "Ausflug" is not called
        // a copy of it, and the empty album inside it is not found.
        QCOMPARE(describe(RemovableFolders::find(pictures, KeptFolders::now()), pictures), QStringList());
    }

    void depthLimit()
    {
        const QString root = TestSupport::makeFolder();
        // Tief has two files and so is not empty itself, but holds an empty folder one level
        // further down.
        TestSupport::makeTree(root, {QStringLiteral("Tief/a.txt"), QStringLiteral("Tief/b.txt"),
                                     QStringLiteral("Tief/leer/"), QStringLiteral("Leer/")});
        // The third argument is the number of levels searched below the root: 0 looks at none, 1
        // reaches Leer, and 2 also reaches Tief/leer.
        QCOMPARE(describe(RemovableFolders::find(root, KeptFolders::now(), 0), root), QStringList());
        QCOMPARE(describe(RemovableFolders::find(root, KeptFolders::now(), 1), root),
                 QStringList{u"Leer | Leerer Ordner | an"_qs});
        QCOMPARE(describe(RemovableFolders::find(root, KeptFolders::now(), 2), root),
                 (QStringList{u"Leer | Leerer Ordner | an"_qs, u"Tief/leer | Leerer Ordner | an"_qs}));
        // The analysed folder itself is never a finding, even when empty.
        const QString empty = TestSupport::makeFolder();
        QVERIFY(RemovableFolders::find(empty, KeptFolders::now()).isEmpty());
    }

    void foldersWithOneFileAreNotCompared()
    {
        // The folders are equal in name, size and contents of their file, yet nothing is reported:
        // a single file is too little to call one folder a copy of another.
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + QStringLiteral("/A/x.txt"), "gleich");
        TestSupport::writeFile(root + QStringLiteral("/B/x.txt"), "gleich");
        QVERIFY(RemovableFolders::find(root, KeptFolders::now()).isEmpty());
    }

    void fingerprint()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + QStringLiteral("/A/x.txt"), "12345");
        // The digest is taken over "path:size" entries sorted by path and joined with "|".
        // "/s/y.txt:1" therefore comes before "/x.txt:5", although x.txt lies higher in the
        // folder.
        TestSupport::writeFile(root + QStringLiteral("/A/s/y.txt"), "1");
        TestSupport::writeFile(root + QStringLiteral("/A/.hidden"), "verborgen");
        TestSupport::writeFile(root + QStringLiteral("/B/x.txt"), "abcde");
        TestSupport::writeFile(root + QStringLiteral("/B/s/y.txt"), "2");
        TestSupport::writeFile(root + QStringLiteral("/C/x.txt"), "abcdef");
        TestSupport::writeFile(root + QStringLiteral("/C/s/y.txt"), "2");
        // D contains a folder but no file, so there is nothing to take a fingerprint of.
        QDir().mkpath(root + QStringLiteral("/D/leer"));

        const std::optional<QString> a = RemovableFolders::fingerprint(root + QStringLiteral("/A"));
        QVERIFY(a);
        // SHA-256 gives 32 bytes, which are 64 hexadecimal digits.
        QCOMPARE(a->size(), 64);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(*a).hasMatch());
        // Hidden files do not count; names and sizes do, contents do not.
        QCOMPARE(RemovableFolders::fingerprint(root + QStringLiteral("/B")), a);
        // x.txt has six bytes here instead of five, and this one size changes the digest.
        QVERIFY(RemovableFolders::fingerprint(root + QStringLiteral("/C")) != a);
        // Without files there is no value at all, rather than the digest of an empty text.
        // Otherwise folders without files, and missing ones, would look equal to each other.
        QVERIFY(!RemovableFolders::fingerprint(root + QStringLiteral("/D")));
        QVERIFY(!RemovableFolders::fingerprint(root + QStringLiteral("/fehlt")));
        // The same files give the same digest as the fixed entry text "/s/y.txt:1|/x.txt:5".
        QCOMPARE(*a, QString::fromLatin1(QCryptographicHash::hash("/s/y.txt:1|/x.txt:5", QCryptographicHash::Sha256)
                                             .toHex()));
    }

    void fingerprintGivesUpAfter5000Files()
    {
        const QString folder = TestSupport::makeFolder();
        // Counts from 0 to 5000 inclusive, which makes 5001 files, one more than the limit.
        for (int i = 0; i <= 5000; ++i)
            QFile(folder + QStringLiteral("/f%1").arg(i)).open(QIODevice::WriteOnly);
        QVERIFY(!RemovableFolders::fingerprint(folder));
        // With f0 gone exactly 5000 files remain, and that number still gets a fingerprint.
        QVERIFY(QFile::remove(folder + QStringLiteral("/f0")));
        QVERIFY(RemovableFolders::fingerprint(folder));
    }

    void sameContents()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + QStringLiteral("/A/x.bin"), QByteArray(3'000'000, 'q'));
        TestSupport::writeFile(root + QStringLiteral("/A/y.txt"), "eins");
        TestSupport::writeFile(root + QStringLiteral("/B/x.bin"), QByteArray(3'000'000, 'q'));
        TestSupport::writeFile(root + QStringLiteral("/B/y.txt"), "eins");
        QByteArray late(3'000'000, 'q');
        // The one differing byte lies far into the file, and the size is unchanged. A comparison
        // that read just the beginning, or just sizes, would call A and C equal.
        late[2'500'000] = 'r';
        TestSupport::writeFile(root + QStringLiteral("/C/x.bin"), late);
        TestSupport::writeFile(root + QStringLiteral("/C/y.txt"), "eins");
        TestSupport::writeFile(root + QStringLiteral("/D/x.bin"), QByteArray(3'000'000, 'q'));
        // The same bytes as in A, but under the name z.txt instead of y.txt. Equal contents
        // require equal relative paths as well.
        TestSupport::writeFile(root + QStringLiteral("/D/z.txt"), "eins");
        QVERIFY(RemovableFolders::sameContents(root + QStringLiteral("/A"), root + QStringLiteral("/B")));
        QVERIFY(!RemovableFolders::sameContents(root + QStringLiteral("/A"), root + QStringLiteral("/C")));
        QVERIFY(!RemovableFolders::sameContents(root + QStringLiteral("/A"), root + QStringLiteral("/D")));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_RemovableFolders)
#include "tst_RemovableFolders.moc"
