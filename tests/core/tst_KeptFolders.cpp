#include "core/KeptFolders.h"
#include "core/KnownFolders.h"
#include "platform/Paths.h"
#include "support/MailStoreTree.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

class tst_KeptFolders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What stays and what may go, by path as written and by where it really lies.
    void keptWithin_data()
    {
        QTest::addColumn<QString>("asked"); // below the fixture's root
        QTest::addColumn<QString>("kept");  // the kept folder named, or empty for none
        QTest::newRow("der Ordner selbst") << "Daten/Bilder" << "Daten/Bilder";
        QTest::newRow("mit Schrägstrich und Punkt") << "Daten/./Bilder/" << "Daten/Bilder";
        QTest::newRow("der Ordner darüber") << "Daten" << "Daten/Bilder";
        QTest::newRow("ein Ordner darin") << "Daten/Bilder/Urlaub" << "";
        QTest::newRow("Nachbar mit ähnlichem Namen") << "Daten/Bilder alt" << "";
        QTest::newRow("über einen Verweis auf den Ordner darüber") << "Zugang/Bilder" << "Zugang/Bilder";
        QTest::newRow("Verweis darüber, der ihn enthält") << "Zugang" << "";
        QTest::newRow("Verweis anderswo auf den Ordner") << "Abkürzung" << "";
        QTest::newRow("Datei") << "Daten/Notiz.txt" << "";
    }
    void keptWithin()
    {
        QFETCH(QString, asked);
        QFETCH(QString, kept);
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"Daten/Bilder/Urlaub/", "Daten/Bilder alt/", "Daten/Notiz.txt"});
        QVERIFY(QFile::link(root + u"/Daten", root + u"/Zugang"));
        QVERIFY(QFile::link(root + u"/Daten/Bilder", root + u"/Abkürzung"));
        const KeptFolders folders({root + u"/Daten/Bilder"});
        const std::optional<QString> found = folders.keptWithin(root + u'/' + asked);
        QCOMPARE(found.value_or(QString()), kept.isEmpty() ? QString() : root + u'/' + kept);
    }

    // The home, the standard folders as the program shows them and as user-dirs.dirs
    // names them, and the folders a part names while it lives.
    void now()
    {
        const QString home = TestSupport::home();
        const QString config = Paths::standardized(
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        TestSupport::writeFile(config + u"/user-dirs.dirs", "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n");
        const QString part = home + u"/Rezepte";
        QStringList named = KeptFolders::now().folders();
        for (const QString& folder : QStringList{home, KnownFolders::desktop(), KnownFolders::downloads(),
                                                 KnownFolders::music(), KnownFolders::photoLibrary(), home + u"/Vorlagen"})
            QVERIFY2(named.contains(folder), qPrintable(folder));
        QVERIFY(!named.contains(part));
        {
            const KeptFolders::Registration registration([part] { return QStringList{part, QString()}; });
            QVERIFY(KeptFolders::now().folders().contains(part));
            QCOMPARE(KeptFolders::now().keptWithin(part).value_or(QString()), part);
        }
        QVERIFY(!KeptFolders::now().folders().contains(part));
        QVERIFY(QFile::remove(config + u"/user-dirs.dirs"));
        QVERIFY(!KeptFolders::now().folders().contains(home + u"/Vorlagen"));
    }

    // Mail stores met on the disk, as mail programs leave them: every folder of a
    // Maildir (itself, its cur, new and tmp, a Maildir++ mailbox in it, the files and
    // folders an IMAP server keeps beside them), of an MH store (a folder marked by its
    // sequences, everything in it, and the store that ~/.mh_profile names) or of a
    // store of mbox files (a folder holding a mailbox beside its index, with everything
    // in it), and every mail in them, stays; so does a folder holding one, which a walk
    // that meets it leaves to a whole question. Ordinary folders beside them, a file
    // with an index that holds no mail, and a link to a mailbox may go.
    void mailStoresOnTheDisk_data()
    {
        QTest::addColumn<QString>("asked"); // below the fixture's root
        QTest::addColumn<QString>("kept");  // below the fixture's root, or empty for none
        QTest::addColumn<bool>("met");      // asked as a walk meets it
        QTest::newRow("Posteingang mit Mail") << "Mail/gmx/INBOX" << "Mail/gmx/INBOX" << false;
        QTest::newRow("leeres Postfach") << "Mail/gmx/Entwürfe" << "Mail/gmx/Entwürfe" << false;
        QTest::newRow("leeres new des Posteingangs") << "Mail/gmx/INBOX/new" << "Mail/gmx/INBOX/new" << false;
        QTest::newRow("leeres tmp, vom Gang getroffen") << "Mail/gmx/INBOX/tmp" << "Mail/gmx/INBOX/tmp" << true;
        QTest::newRow("eine Mail") << "Mail/gmx/INBOX/cur/1.mail" << "Mail/gmx/INBOX/cur/1.mail" << false;
        QTest::newRow("Ordner, der ein Postfach hält") << "Sicherung" << "Sicherung/Konto/Archiv" << false;
        QTest::newRow("derselbe, vom Gang getroffen") << "Sicherung" << "" << true;
        QTest::newRow("Maildir++-Postfach") << "Konto/.Gesendet" << "Konto/.Gesendet" << false;
        QTest::newRow("Ordner eines Maildir++-Postfachs") << "Konto/.Gesendet/new" << "Konto/.Gesendet/new" << false;
        QTest::newRow("Thunderbirds Postfach mit cur und tmp") << "Thunderbird/INBOX" << "Thunderbird/INBOX" << true;
        QTest::newRow("MH-Ordner") << "Post/inbox" << "Post/inbox" << true;
        QTest::newRow("Mail im MH-Ordner") << "Post/inbox/1" << "Post/inbox/1" << false;
        QTest::newRow("leerer MH-Unterordner") << "Post/inbox/Kunden" << "Post/inbox/Kunden" << false;
        QTest::newRow("leerer Ordner im MH-Speicher von .mh_profile") << "MH/drafts" << "MH/drafts" << true;
        QTest::newRow("gewöhnlicher leerer Ordner") << "Leer" << "" << false;
        QTest::newRow("Ordner namens cur ohne Geschwister") << "Projekt/cur" << "" << false;
        QTest::newRow("gewöhnlicher Ordner neben Postfächern") << "Mail/gmx/Notizen" << "" << false;
        QTest::newRow("Verweis auf den Posteingang") << "Abkürzung" << "" << false;
        QTest::newRow("Dovecot-Liste neben cur, vom Gang getroffen") << "Konto/dovecot-uidlist" << "Konto/dovecot-uidlist" << true;
        QTest::newRow("Dovecot-Index neben cur") << "Konto/dovecot.index.log" << "Konto/dovecot.index.log" << false;
        QTest::newRow("abonnierte Postfächer neben cur") << "Konto/subscriptions" << "Konto/subscriptions" << false;
        QTest::newRow("Courier-Ordner neben cur, vom Gang getroffen")
            << "Konto/courierimapkeywords" << "Konto/courierimapkeywords" << true;
        QTest::newRow("Datei im Courier-Ordner") << "Konto/courierimapkeywords/:list" << "Konto/courierimapkeywords/:list" << false;
        QTest::newRow("mbox-Ablage, vom Gang getroffen") << "TB/Local Folders" << "TB/Local Folders" << true;
        QTest::newRow("mbox-Postfach") << "TB/Local Folders/Inbox" << "TB/Local Folders/Inbox" << false;
        QTest::newRow("Index eines mbox-Postfachs") << "TB/Local Folders/Inbox.msf" << "TB/Local Folders/Inbox.msf" << false;
        QTest::newRow("leeres .sbd, vom Gang getroffen") << "TB/Local Folders/Archiv.sbd" << "TB/Local Folders/Archiv.sbd" << true;
        QTest::newRow("Filterregeln der mbox-Ablage")
            << "TB/Local Folders/msgFilterRules.dat" << "TB/Local Folders/msgFilterRules.dat" << false;
        QTest::newRow("Ordner, der eine mbox-Ablage hält") << "TB" << "TB/Local Folders" << false;
        QTest::newRow("Index neben Thunderbirds Maildir-Postfach") << "Thunderbird/INBOX.msf" << "Thunderbird/INBOX.msf" << true;
        QTest::newRow("Datei mit Index, die keine Mail hält") << "Notizen" << "" << false;
        QTest::newRow("Ordner namens .sbd ohne Postfach") << "Projekt/Entwurf.sbd" << "" << false;
        // Dovecot's stores as doveadm writes them, mailboxes of their own, Thunderbird's
        // "Local Folders" without indexes; in ~ (a folder the desktop needs) mutt's
        // mailboxes lie loose and are each kept alone.
        QTest::newRow("mbox-Datei für sich") << "Mutt/mbox" << "Mutt/mbox" << false;
        QTest::newRow("mbox-Datei für sich, vom Gang getroffen") << "Mutt/mbox" << "Mutt/mbox" << true;
        QTest::newRow("Ordner, der eine mbox-Datei hält") << "Mutt" << "Mutt/mbox" << false;
        QTest::newRow("Datei neben einer mbox-Datei") << "Mutt/Notizen.txt" << "" << false;
        QTest::newRow("Brief, der mit From beginnt") << "Mutt/Brief" << "" << false;
        QTest::newRow("muttes ~/sent") << "~/sent" << "~/sent" << true;
        QTest::newRow("Datei neben muttes Postfächern in ~") << "~/Notizen" << "" << true;
        QTest::newRow("Dovecots mbox-Ablage, vom Gang getroffen") << "Dovecot/mail" << "Dovecot/mail" << true;
        QTest::newRow("Postfach in Dovecots mbox-Ablage") << "Dovecot/mail/Archiv" << "Dovecot/mail/Archiv" << false;
        QTest::newRow("leeres Postfach in Dovecots mbox-Ablage, vom Gang getroffen")
            << "Dovecot/mail/Entw&APw-rfe" << "Dovecot/mail/Entw&APw-rfe" << true;
        QTest::newRow("Abos in Dovecots mbox-Ablage") << "Dovecot/mail/.subscriptions" << "Dovecot/mail/.subscriptions" << false;
        QTest::newRow("sdbox-Ablage, vom Gang getroffen") << "Dovecot/dbox" << "Dovecot/dbox" << true;
        QTest::newRow("Mail der sdbox-Ablage")
            << "Dovecot/dbox/mailboxes/INBOX/dbox-Mails/u.1" << "Dovecot/dbox/mailboxes/INBOX/dbox-Mails/u.1" << false;
        QTest::newRow("UID-Gültigkeit der sdbox-Ablage, vom Gang getroffen")
            << "Dovecot/dbox/dovecot-uidvalidity" << "Dovecot/dbox/dovecot-uidvalidity" << true;
        QTest::newRow("mdbox-Ablage, vom Gang getroffen") << "Dovecot/mdbox" << "Dovecot/mdbox" << true;
        QTest::newRow("Mails der mdbox-Ablage") << "Dovecot/mdbox/storage/m.1" << "Dovecot/mdbox/storage/m.1" << false;
        QTest::newRow("Postfächer der mdbox-Ablage") << "Dovecot/mdbox/mailboxes" << "Dovecot/mdbox/mailboxes" << false;
        QTest::newRow("Local Folders ohne Index, vom Gang getroffen")
            << "TB ohne Index/Local Folders" << "TB ohne Index/Local Folders" << true;
        QTest::newRow("leerer Papierkorb in Local Folders ohne Index")
            << "TB ohne Index/Local Folders/Trash" << "TB ohne Index/Local Folders/Trash" << false;
        QTest::newRow("Filterregeln in Local Folders ohne Index")
            << "TB ohne Index/Local Folders/msgFilterRules.dat" << "TB ohne Index/Local Folders/msgFilterRules.dat" << false;
    }
    void mailStoresOnTheDisk()
    {
        QFETCH(QString, asked);
        QFETCH(QString, kept);
        QFETCH(bool, met);
        const QString root = TestSupport::makeFolder();
        QVERIFY(MailStoreTree::makeMaildirs({root + u"/Mail/gmx/INBOX", root + u"/Mail/gmx/Entwürfe",
                                             root + u"/Sicherung/Konto/Archiv", root + u"/Konto",
                                             root + u"/Konto/.Gesendet"}));
        QVERIFY(!MailStoreTree::deliver(root + u"/Mail/gmx/INBOX", u"Beleg"_qs).isEmpty());
        TestSupport::writeFile(root + u"/Mail/gmx/INBOX/cur/1.mail", "Subject: Zweite\n\nText\n");
        TestSupport::makeTree(root, {"Thunderbird/INBOX/cur/", "Thunderbird/INBOX/tmp/", "Thunderbird/INBOX.msf",
                                     "Post/inbox/Kunden/", "MH/drafts/", "Leer/", "Projekt/cur/", "Projekt/Entwurf.sbd/",
                                     "Mail/gmx/Notizen/a.txt", "Notizen/Liste.msf"});
        MailStoreTree::addServerFiles(root + u"/Konto");
        MailStoreTree::makeMboxStore(root + u"/TB/Local Folders");
        MailStoreTree::makeMboxStore(root + u"/TB ohne Index/Local Folders", false);
        MailStoreTree::writeMbox(root + u"/Mutt/mbox");
        TestSupport::writeFile(root + u"/Mutt/Notizen.txt", "");
        TestSupport::writeFile(root + u"/Mutt/Brief", "From Berlin mit Grüßen\nLiebe Oma,\n");
        QVERIFY(MailStoreTree::copyDovecotStores(root + u"/Dovecot"));
        const QString home = TestSupport::home();
        MailStoreTree::writeMbox(home + u"/mbox");
        MailStoreTree::writeMbox(home + u"/sent", "Gesendet");
        TestSupport::writeFile(home + u"/Notizen", "");
        TestSupport::writeFile(root + u"/Notizen/Liste", "Brot\nMilch\n");
        MailStoreTree::makeMhFolder(root + u"/Post/inbox", 2);
        MailStoreTree::makeMhFolder(root + u"/MH/inbox", 1);
        QVERIFY(QFile::link(root + u"/Mail/gmx/INBOX", root + u"/Abkürzung"));
        const QString profile = TestSupport::home() + u"/.mh_profile";
        TestSupport::writeFile(profile, "Editor: vi\nPath: " + Paths::below(root + u"/MH", TestSupport::home()).toUtf8()
                                            + "\n");
        // The home is a folder the desktop needs.
        const KeptFolders folders({home});
        const auto place = [&](const QString& below) {
            return below.startsWith(u"~/") ? QString(home + below.mid(1)) : QString(root + u'/' + below);
        };
        const std::optional<KeptFolders::Kept> found =
            folders.keeps(place(asked), met ? KeptFolders::Look::met : KeptFolders::Look::whole);
        QVERIFY(QFile::remove(profile));
        for (const char* name : {"/mbox", "/sent", "/Notizen"})
            QVERIFY(QFile::remove(home + QLatin1StringView(name)));
        QCOMPARE(found ? found->folder : QString(), kept.isEmpty() ? QString() : place(kept));
        if (found)
            QCOMPARE(found->reason, KeptFolders::Kept::Reason::mailStore);
    }

    // A set serves one run and keeps what it learnt of a folder; the run tells it what
    // it puts where. A folder learnt as no mail store becomes one when the run brings in
    // what makes it one (a Maildir's new beside its cur, a mailbox's index beside the
    // mailbox, the mailbox beside its index, its folder of sub-mailboxes, an MH folder's
    // sequences), and so does a folder the run puts at the place of another; from then
    // on what lies in them stays. An item that makes no store changes nothing.
    void storesTheRunMakesAreSeen_data()
    {
        QTest::addColumn<QStringList>("before"); // below the fixture's folder; "Inbox" is a mailbox
        QTest::addColumn<QString>("asked");       // below it, asked before and after the run
        QTest::addColumn<QString>("removed");     // what the run takes away first, if anything
        QTest::addColumn<QStringList>("made");    // what the run then puts there
        QTest::addColumn<bool>("store");          // whether the item asked stays afterwards
        const QString note = u"Notiz.txt"_s;
        QTest::newRow("new neben cur") << QStringList{"cur/", note} << note << QString() << QStringList{"new/"} << true;
        QTest::newRow("cur neben tmp") << QStringList{"tmp/", note} << note << QString() << QStringList{"cur/"} << true;
        QTest::newRow("Index neben dem Postfach")
            << QStringList{"Inbox", note} << note << QString() << QStringList{"Inbox.msf"} << true;
        QTest::newRow("Postfach neben seinem Index")
            << QStringList{"Inbox.msf", note} << note << QString() << QStringList{"Inbox"} << true;
        QTest::newRow("Unterpostfächer neben dem Postfach")
            << QStringList{"Inbox", note} << note << QString() << QStringList{"Inbox.sbd/"} << true;
        QTest::newRow("Sequenzen eines MH-Ordners")
            << QStringList{"1", note} << note << QString() << QStringList{".mh_sequences"} << true;
        QTest::newRow("UID-Gültigkeit neben den Postfächern eines dbox-Speichers")
            << QStringList{"mailboxes/INBOX/", note} << note << QString() << QStringList{"dovecot-uidvalidity"} << true;
        QTest::newRow("Postfach neben Dovecots Abonnements")
            << QStringList{".subscriptions", note} << note << QString() << QStringList{"Inbox"} << true;
        QTest::newRow("leeres Postfach neben einem mit Mail")
            << QStringList{"Inbox", note} << note << QString() << QStringList{"Leer"} << true;
        QTest::newRow("Maildir an der Stelle eines Ordners")
            << QStringList{"Konto/Notiz.txt"} << u"Konto/Notiz.txt"_s << u"Konto"_s
            << QStringList{"Konto/cur/", "Konto/new/", "Konto/Notiz.txt"} << true;
        QTest::newRow("gewöhnliche Datei neben cur")
            << QStringList{"cur/", note} << note << QString() << QStringList{"Brief.txt"} << false;
    }
    void storesTheRunMakesAreSeen()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, asked);
        QFETCH(QString, removed);
        QFETCH(QStringList, made);
        QFETCH(bool, store);
        const QString folder = TestSupport::makeFolder();
        // "Inbox" holds a mail, "Leer" is an empty mailbox, "dovecot-uidvalidity" holds
        // the store's number.
        const auto make = [&folder](const QStringList& entries) {
            TestSupport::makeTree(folder, entries);
            if (entries.contains(u"Inbox"_s))
                TestSupport::writeFile(folder + u"/Inbox", "From - Mon Dec 14 10:00:00 2026\nSubject: Beleg\n\nText\n\n");
            if (entries.contains(u"Leer"_s))
                TestSupport::writeFile(folder + u"/Leer", "");
            if (entries.contains(u"dovecot-uidvalidity"_s))
                TestSupport::writeFile(folder + u"/dovecot-uidvalidity", "5f1e2d3c\n");
        };
        make(before);
        const KeptFolders folders;
        QVERIFY(!folders.keeps(folder + u'/' + asked));
        if (!removed.isEmpty())
            QVERIFY(QDir(folder + u'/' + removed).removeRecursively());
        make(made);
        QStringList entered;
        for (const QString& entry : std::as_const(made)) {
            const QString top = folder + u'/' + entry.section(u'/', 0, 0, QString::SectionSkipEmpty);
            if (!entered.contains(top))
                entered.append(top);
        }
        for (const QString& path : std::as_const(entered))
            folders.entered(path);
        const std::optional<KeptFolders::Kept> found = folders.keeps(folder + u'/' + asked);
        QCOMPARE(found.has_value(), store);
        if (found)
            QCOMPARE(found->reason, KeptFolders::Kept::Reason::mailStore);
    }

    // A mail store a part names (the stores the receipt scan reads) is kept whole with
    // whatever lies in it, mailboxes or not, and so is the folder that holds it; a
    // folder beside it may go.
    void namedMailStores()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"Ablage/Konto/leer/", "Ablage/Postfach.mbox", "Daneben/"});
        const QString store = root + u"/Ablage";
        const KeptFolders folders({}, {store});
        for (const QString& inside : QStringList{store, store + u"/Konto/leer", store + u"/Postfach.mbox"})
            QCOMPARE(folders.keptWithin(inside), std::optional(inside));
        QCOMPARE(folders.keptWithin(root), std::optional(store));
        QCOMPARE(folders.keptWithin(root + u"/Daneben"), std::nullopt);

        QVERIFY(!KeptFolders::now().keptWithin(store + u"/Konto/leer"));
        {
            const KeptFolders::Registration registration([store] { return QStringList{store}; },
                                                         KeptFolders::Extent::mailStore);
            const KeptFolders now = KeptFolders::now();
            QVERIFY(now.mailStores().contains(store));
            QVERIFY(!now.folders().contains(store));
            const std::optional<KeptFolders::Kept> found = now.keeps(store + u"/Konto/leer");
            QVERIFY(found);
            QCOMPARE(found->reason, KeptFolders::Kept::Reason::mailStore);
        }
        QVERIFY(!KeptFolders::now().mailStores().contains(store));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_KeptFolders)
#include "tst_KeptFolders.moc"
