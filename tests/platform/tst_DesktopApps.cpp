/*
 * Checks which applications are offered for a MIME type or a file, which one is the default, how
 * an entry is found by its id, how an Exec line is split, and that launching and revealing work.
 * initTestCase first builds a folder tree and points the XDG variables at it; the other tests
 * share that tree. Rows describe lists as text, setLists writes them into the folders kept in
 * m_folders, and clearLists takes them away again. Because lists, caches and XDG_CURRENT_DESKTOP
 * outlive a row, tests of the order reset them before they ask DesktopApps. Defaults named by a
 * list are also compared with the answer of gio.
 */
#include "platform/DesktopApps.h"
#include "platform/Opener.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Puts the group header in front, so body starts directly with key lines. The id may hold a
// subfolder, as "kde/viewer.desktop" does. The returned path is what DesktopApps::find is compared
// with.
QString writeEntry(const QString& id, const QByteArray& body)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    return TestSupport::writeFile(folder + u'/' + id, "[Desktop Entry]\n" + body);
}

} // namespace

class tst_DesktopApps : public QObject {
    Q_OBJECT

    // The folders of a desktop's configuration and data, all in the test's own tree:
    // the user's configuration, two system configuration folders, the user's and the
    // system's applications folder. The system's data folder keeps the machine's MIME
    // database.
    QHash<QString, QString> m_folders;

    // Keeps the order of apps, so comparing the result checks the ranking as well as the choice.
    QStringList names(const QList<DesktopApps::Application>& apps)
    {
        QStringList list;
        for (const DesktopApps::Application& app : apps)
            list.append(app.name);
        return list;
    }

    // Removes lists and caches but leaves the entries. The pattern "*mimeapps.list" also matches
    // the lists of single desktops, such as "lxqt-mimeapps.list", which would otherwise reach into
    // the next row.
    void clearLists()
    {
        // as_const keeps the range loop from detaching the hash.
        for (const QString& folder : std::as_const(m_folders))
            for (const QString& name :
                 QDir(folder).entryList({QStringLiteral("*mimeapps.list"), QStringLiteral("mimeinfo.cache")}, QDir::Files))
                QVERIFY(QFile::remove(folder + u'/' + name));
    }

private Q_SLOTS:
    // Runs once before the tests. The folders have to exist and the variables have to be set
    // before m_folders and the entries are filled in.
    void initTestCase()
    {
        const QString root = TestSupport::makeFolder(QStringLiteral("xdg"));
        const QString share = root + QStringLiteral("/share");
        QVERIFY(QDir().mkpath(share + QStringLiteral("/applications")));
        // XDG_DATA_DIRS will name only this share folder, so the machine's MIME data is reached
        // there through the link. The rows about aliases and parent types depend on it.
        QVERIFY(QFile::link(QStringLiteral("/usr/share/mime"), share + QStringLiteral("/mime")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/etc1")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/etc2")));
        // A single data folder keeps the machine's own applications out of the expected lists.
        qputenv("XDG_DATA_DIRS", Paths::encode(share));
        // The order counts: etc1 stands first and so ranks above etc2.
        qputenv("XDG_CONFIG_DIRS", Paths::encode(root + QStringLiteral("/etc1:") + root + QStringLiteral("/etc2")));
        const QString userApps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        QVERIFY(QDir().mkpath(userApps));
        // The keys are the words that rows use as the first part of "folder|file|lines"; setLists
        // rejects others.
        m_folders = {{QStringLiteral("config"), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)},
                     {QStringLiteral("etc1"), root + QStringLiteral("/etc1")},
                     {QStringLiteral("etc2"), root + QStringLiteral("/etc2")},
                     {QStringLiteral("userapps"), userApps},
                     {QStringLiteral("sysapps"), share + QStringLiteral("/applications")}};
        // Writes an entry into the system's applications folder. Type and Exec are the same for
        // these entries, so lines adds just the name and, where wanted, the types.
        const auto entry = [&](const QString& id, const QByteArray& lines) {
            TestSupport::writeFile(m_folders.value(QStringLiteral("sysapps")) + u'/' + id,
                                   "[Desktop Entry]\nType=Application\nExec=/bin/true %f\n" + lines);
        };
        // The one lasting entry that claims text/plain itself, which is why "Text" ends so many
        // expected lists without being named in a list.
        entry(QStringLiteral("text.desktop"), "Name=Text\nMimeType=text/plain;\n");
        // B and C claim no type. They are offered only where a list names them, so their place in
        // a result shows the rank of that list.
        entry(QStringLiteral("b.desktop"), "Name=B\n");
        entry(QStringLiteral("c.desktop"), "Name=C\n");
        // Claims PDF by the alias image/pdf instead of application/pdf, so it is found only if
        // aliases are resolved on the entry's side.
        entry(QStringLiteral("pdfalias.desktop"), "Name=PDF-Alias\nMimeType=image/pdf;\n");
        // Claims text/x-c, an alias of text/x-csrc, which is the parent type of text/x-csharp.
        entry(QStringLiteral("calias.desktop"), "Name=C-Alias\nMimeType=text/x-c;\n");
        entry(QStringLiteral("tiff.desktop"), "Name=TIFF\nMimeType=image/tiff;\n");
        entry(QStringLiteral("nef.desktop"), "Name=NEF\nMimeType=image/x-nikon-nef;\n");
        QVERIFY(QDir().mkpath(m_folders.value(QStringLiteral("sysapps")) + QStringLiteral("/kde")));
        // Its id is "kde-viewer.desktop", with the subfolder joined by a hyphen. The made-up type
        // keeps it out of the other rows' results unless a list names it.
        entry(QStringLiteral("kde/viewer.desktop"), "Name=K-Viewer\nMimeType=application/x-orvalis-unterordner;\n");
    }

    // Stands among the slots but is no test: Qt Test runs only slots without arguments. Call
    // clearLists first, since files left from earlier lists stay in force beside the new ones.
    void setLists(const QStringList& lists)
    {
        for (const QString& list : lists) {
            // The text is cut at each bar, so the lines of a list must not contain one, or the
            // count of three fails.
            const QStringList parts = list.split(u'|');
            QCOMPARE(parts.size(), 3);
            // An unknown key would give an empty folder, and the list would be written to the root
            // of the file system.
            QVERIFY(m_folders.contains(parts.at(0)));
            TestSupport::writeFile(m_folders.value(parts.at(0)) + u'/' + parts.at(1), parts.at(2).toUtf8());
        }
    }

    // What the desktop's own tools start for the type: the id "gio mime" names as the
    // default, empty when it names none.
    static QString gioDefault(const QString& type)
    {
        // Asks the gio tool in a process of its own and reads the id from its first line of
        // output. Like setLists, it takes an argument and so is not run as a test.
        QProcess gio;
        // The environment is copied at this moment and so includes the XDG variables set by
        // initTestCase; gio therefore reads the same lists as DesktopApps.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The parsing below looks for English words and a curly quotation mark, so the language
        // and the encoding are fixed.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        gio.setProcessEnvironment(environment);
        gio.start(QStringLiteral("gio"), {QStringLiteral("mime"), type});
        // The text returned on a timeout equals no id, so the caller's comparison fails and shows
        // the reason.
        if (!gio.waitForFinished(TestSupport::kPatience))
            return QStringLiteral("(gio antwortet nicht)");
        const QString firstLine = QString::fromUtf8(gio.readAllStandardOutput()).section(u'\n', 0, 0);
        // The closing quotation mark with the colon ends the quoted type. From "Default
        // application for “text/plain”: b.desktop" the part after it is "b.desktop".
        const QString marker = QStringLiteral("\u201D: ");
        return firstLine.startsWith(u"Default application") ? firstLine.section(marker, 1).trimmed() : QString();
    }

    void cleanupTestCase()
    {
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

    // "Öffnen mit" by the MIME-applications rules. Each list is "folder|file|lines".
    void applicationsForType_data()
    {
        QTest::addColumn<QString>("desktops");
        QTest::addColumn<QStringList>("lists");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("expected");
        const QString plain = QStringLiteral("text/plain");
        // Builds one list with a single default: "config", "mimeapps.list" and
        // "text/plain=c.desktop" give "config|mimeapps.list|[Default Applications]" and the line
        // below it. The stated return type makes it a real string even where + builds a lazy
        // expression.
        const auto defaults = [](const QString& where, const QString& file, const QString& line) -> QString {
            return where + u'|' + file + QStringLiteral("|[Default Applications]\n") + line + u'\n';
        };
        // Within one folder the desktop's list wins, its file name being the desktop's name in
        // lower case. B comes from lxqt-mimeapps.list, C from the general list, and Text follows
        // through its own MimeType.
        QTest::newRow("Liste des Desktops vor der allgemeinen")
            << "LXQt"
            << QStringList{defaults("config", "mimeapps.list", "text/plain=c.desktop"),
                           defaults("config", "lxqt-mimeapps.list", "text/plain=b.desktop")}
            << plain << QStringList{"B", "C", "Text"};
        // Both lists lie in the same folder, so only the order of the names in the variable
        // decides: x-cinnamon before gnome.
        QTest::newRow("jeder Desktop der Sitzung, in ihrer Reihenfolge")
            << "X-Cinnamon:GNOME"
            << QStringList{defaults("config", "gnome-mimeapps.list", "text/plain=c.desktop"),
                           defaults("config", "x-cinnamon-mimeapps.list", "text/plain=b.desktop")}
            << plain << QStringList{"B", "C", "Text"};
        // The folder outranks the desktop's name: the user's general list beats a desktop's list
        // in etc1.
        QTest::newRow("Desktop-Liste des Systems nach der allgemeinen des Nutzers")
            << "LXQt"
            << QStringList{defaults("etc1", "lxqt-mimeapps.list", "text/plain=b.desktop"),
                           defaults("config", "mimeapps.list", "text/plain=c.desktop")}
            << plain << QStringList{"C", "B", "Text"};
        // Again the desktop's list stands in the lower folder, so C first shows that etc1 is read
        // completely before etc2.
        QTest::newRow("zweiter Konfigurationsordner nach dem ersten")
            << "LXQt"
            << QStringList{defaults("etc2", "lxqt-mimeapps.list", "text/plain=b.desktop"),
                           defaults("etc1", "mimeapps.list", "text/plain=c.desktop")}
            << plain << QStringList{"C", "B", "Text"};
        QTest::newRow("Anwendungsordner des Systems nach dem des Nutzers")
            << "LXQt"
            << QStringList{defaults("sysapps", "lxqt-mimeapps.list", "text/plain=b.desktop"),
                           defaults("userapps", "mimeapps.list", "text/plain=c.desktop")}
            << plain << QStringList{"C", "B", "Text"};
        // etc2 is the lowest configuration folder and userapps the highest applications folder, so
        // this row fixes the border between the two kinds.
        QTest::newRow("Anwendungsordner nach der Konfiguration")
            << "LXQt"
            << QStringList{defaults("userapps", "lxqt-mimeapps.list", "text/plain=b.desktop"),
                           defaults("etc2", "mimeapps.list", "text/plain=c.desktop")}
            << plain << QStringList{"C", "B", "Text"};
        // The list names B, but with no desktop set the file is not read, and only the program
        // that claims the type remains.
        QTest::newRow("ohne Desktop keine Desktop-Liste")
            << "" << QStringList{defaults("config", "lxqt-mimeapps.list", "text/plain=b.desktop")} << plain
            << QStringList{"Text"};
        // A removal also silences what the entry claims itself: Text drops out, while B, added by
        // the list ranking below, stays.
        QTest::newRow("Entfernt in der Desktop-Liste")
            << "LXQt"
            << QStringList{"config|lxqt-mimeapps.list|[Removed Associations]\ntext/plain=text.desktop\n",
                           "config|mimeapps.list|[Added Associations]\ntext/plain=b.desktop\n"}
            << plain << QStringList{"B"};
        QTest::newRow("Programm nennt einen Alias") << "" << QStringList{} << "application/pdf"
                                                    << QStringList{"PDF-Alias"};
        // Here the list uses the alias application/x-pdf and the question the proper name, so the
        // keys of lists have to be resolved too.
        QTest::newRow("Liste nennt einen Alias")
            << "" << QStringList{defaults("config", "mimeapps.list", "application/x-pdf=b.desktop")}
            << "application/pdf" << QStringList{"B", "PDF-Alias"};
        // The reverse case: the type asked for is the alias, and it must lead to the same program.
        QTest::newRow("gefragt nach einem Alias") << "" << QStringList{} << "image/pdf" << QStringList{"PDF-Alias"};
        // Programs of nearer types come first: C-Alias through the parent text/x-csrc, then Text
        // through text/plain above it.
        QTest::newRow("Elterntyp als Alias genannt") << "" << QStringList{} << "text/x-csharp"
                                                     << QStringList{"C-Alias", "Text"};
        // No program claims application/x-wwf, so the one for its parent type application/pdf is
        // offered.
        QTest::newRow("Untertyp von PDF") << "" << QStringList{} << "application/x-wwf" << QStringList{"PDF-Alias"};
    }

    // Lists are cleared at the start as well as at the end, because a failed comparison returns
    // before the last line.
    void applicationsForType()
    {
        QFETCH(QString, desktops);
        QFETCH(QStringList, lists);
        QFETCH(QString, type);
        QFETCH(QStringList, expected);
        clearLists();
        // An empty column stands for a session without the variable, not for one with an empty
        // value.
        if (desktops.isEmpty())
            qunsetenv("XDG_CURRENT_DESKTOP");
        else
            qputenv("XDG_CURRENT_DESKTOP", desktops.toUtf8());
        setLists(lists);
        QCOMPARE(names(DesktopApps::forMimeType(type)), expected);
        clearLists();
    }

    // The program a file of the type opens in by default, as the desktop's opener
    // chooses it, and "Öffnen mit" names it first; the rest keep the order of the
    // lists. Each list is "folder|file|lines"; "sysapps|mimeinfo.cache|…" is the cache
    // of the system's applications, through which the desktop's tools know the
    // entries' types.
    void defaultApplication_data()
    {
        QTest::addColumn<QStringList>("lists");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("offered");
        const QString plain = QStringLiteral("text/plain");
        // Defaults of the lists are taken before added associations, whatever their rank: C from
        // etc1 precedes B, although B's list ranks higher.
        QTest::newRow("Vorgabe einer tieferen Liste vor Hinzugefügtem einer höheren")
            << QStringList{"config|mimeapps.list|[Added Associations]\ntext/plain=b.desktop\n",
                           "etc1|mimeapps.list|[Default Applications]\ntext/plain=c.desktop\n"}
            << plain << "C" << QStringList{"C", "B", "Text"};
        // The lower default is not lost; it stays in the offer behind the user's.
        QTest::newRow("Vorgabe des Nutzers vor der des Systems")
            << QStringList{"config|mimeapps.list|[Default Applications]\ntext/plain=b.desktop\n",
                           "etc1|mimeapps.list|[Default Applications]\ntext/plain=c.desktop\n"}
            << plain << "B" << QStringList{"B", "C", "Text"};
        // The value holds several ids. The first has no entry, so the next one in the same line
        // becomes the default and the missing one leaves no gap in the offer.
        QTest::newRow("nicht installierte Vorgabe übersprungen")
            << QStringList{"config|mimeapps.list|[Default Applications]\ntext/plain=nirgends.desktop;c.desktop\n"}
            << plain << "C" << QStringList{"C", "Text"};
        // The desktop's openers start a default whose association a list removed.
        QTest::newRow("Vorgabe von einer höheren Liste entfernt")
            << QStringList{"config|mimeapps.list|[Removed Associations]\ntext/plain=c.desktop\n",
                           "etc1|mimeapps.list|[Default Applications]\ntext/plain=c.desktop;b.desktop\n"}
            << plain << "C" << QStringList{"C", "B", "Text"};
        // K-Viewer does not claim text/plain; being named as the default is enough to be offered
        // for it.
        QTest::newRow("Vorgabe in einem Unterordner")
            << QStringList{"config|mimeapps.list|[Default Applications]\ntext/plain=kde-viewer.desktop\n"}
            << plain << "K-Viewer" << QStringList{"K-Viewer", "Text"};
        // The type has no default of its own, so the parent's applies, and B comes before C-Alias,
        // which claims that same parent.
        QTest::newRow("Vorgabe des Elterntyps")
            << QStringList{"config|mimeapps.list|[Default Applications]\ntext/x-csrc=b.desktop\n"}
            << "text/x-csharp" << "B" << QStringList{"B", "C-Alias", "Text"};
        // A type's own program, and its parent's, come before the default of a type
        // further up: as a camera's raw picture opens in its own program, not TIFF's.
        QTest::newRow("Programm des Elterntyps vor der Vorgabe des Großelterntyps")
            << QStringList{"config|mimeapps.list|[Default Applications]\ntext/plain=b.desktop\n",
                           "sysapps|mimeinfo.cache|[MIME Cache]\ntext/x-c=calias.desktop;\ntext/plain=text.desktop;\n"}
            << "text/x-csharp" << "C-Alias" << QStringList{"C-Alias", "B", "Text"};
        QTest::newRow("Rohbild: eigenes Programm vor der Vorgabe von TIFF")
            << QStringList{"config|mimeapps.list|[Default Applications]\nimage/tiff=tiff.desktop\n",
                           "sysapps|mimeinfo.cache|[MIME Cache]\nimage/x-nikon-nef=nef.desktop;\nimage/tiff=tiff.desktop;\n"}
            << "image/x-nikon-nef" << "NEF" << QStringList{"NEF", "TIFF"};
        // With no default in a list the added B leads the offer and is also the program chosen.
        // The comparison with gio is left out for such rows.
        QTest::newRow("ohne Vorgabe das erste angebotene")
            << QStringList{"config|mimeapps.list|[Added Associations]\ntext/plain=b.desktop\n"} << plain << "B"
            << QStringList{"B", "Text"};
        QTest::newRow("ohne Listen") << QStringList{} << plain << "Text" << QStringList{"Text"};
        // Nothing claims this type, so no default is expected, shown as an empty name, and the
        // offer is empty.
        QTest::newRow("kein Programm") << QStringList{} << "application/x-orvalis-niemand" << QString()
                                       << QStringList{};
    }

    // Compares the chosen program, then the whole offer, and last the answer of gio for rows whose
    // lists name a default. The desktop variable is unset, so only general lists count.
    void defaultApplication()
    {
        QFETCH(QStringList, lists);
        QFETCH(QString, type);
        QFETCH(QString, expected);
        QFETCH(QStringList, offered);
        qunsetenv("XDG_CURRENT_DESKTOP");
        clearLists();
        setLists(lists);
        const std::optional<DesktopApps::Application> chosen = DesktopApps::defaultFor(type);
        // A missing choice becomes an empty name, which lets rows without a program use the same
        // comparison.
        QCOMPARE(chosen ? chosen->name : QString(), expected);
        QCOMPARE(names(DesktopApps::forMimeType(type)), offered);
        // Where a list names the default, it is the one the desktop's tools start.
        if (!lists.join(QString()).contains(QStringLiteral("[Default Applications]")))
            return;
        // Only the comparison with gio is skipped; the checks above have already run by then.
        if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
            QSKIP("gio fehlt");
        // chosen holds a value here: rows with a default list expect a name, and the comparison of
        // names above would have returned otherwise.
        QCOMPARE(gioDefault(type), chosen->id);
        clearLists();
    }

    // An entry in a subfolder of an applications folder has the subfolder in its id.
    void findsEntriesInSubfolders_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("id");
        QTest::newRow("ein Unterordner") << "kde/viewer.desktop" << "kde-viewer.desktop";
        QTest::newRow("zwei Unterordner") << "org/example/Tief.desktop" << "org-example-Tief.desktop";
        // The hyphens of an id do not tell where folders end: "mein-paket-App.desktop" could also
        // mean mein/paket/App.desktop. The search must find the folder whose own name has a
        // hyphen.
        QTest::newRow("Bindestrich im Ordnernamen") << "mein-paket/App.desktop" << "mein-paket-App.desktop";
        // The opposite case: only the first hyphen stands for a folder, the second belongs to the
        // file name.
        QTest::newRow("Bindestrich im Dateinamen") << "suite/bild-betrachter.desktop" << "suite-bild-betrachter.desktop";
    }

    void findsEntriesInSubfolders()
    {
        QFETCH(QString, file);
        QFETCH(QString, id);
        qunsetenv("XDG_CURRENT_DESKTOP");
        clearLists();
        // Gives the row a type of its own, so that no other entry answers: "kde-viewer.desktop"
        // becomes "application/x-orvalis-kdeviewerdesktop". The copy is needed because remove
        // changes the string in place.
        const QString type = QStringLiteral("application/x-orvalis-") + QString(id).remove(u'.').remove(u'-').toLower();
        // Written to the user's folder. For the row "kde/viewer.desktop" the system's folder has
        // an entry with the same id, so find must also prefer the user's.
        const QString path = writeEntry(file, "Type=Application\nName=Im Unterordner\nExec=/bin/true %f\nMimeType="
                                                  + type.toUtf8() + ";\n");
        QCOMPARE(DesktopApps::find(id), path);
        QCOMPARE(names(DesktopApps::forMimeType(type)), QStringList{"Im Unterordner"});
        // The entry does not claim text/plain, so only its id in this list can make it the
        // default.
        TestSupport::writeFile(m_folders.value(QStringLiteral("config")) + QStringLiteral("/mimeapps.list"),
                               "[Default Applications]\ntext/plain=" + id.toUtf8() + "\n");
        const std::optional<DesktopApps::Application> chosen = DesktopApps::defaultFor(QStringLiteral("text/plain"));
        QVERIFY(chosen);
        QCOMPARE(chosen->entryPath, path);
        QCOMPARE(chosen->id, id);
        QCOMPARE(names(DesktopApps::forMimeType(QStringLiteral("text/plain"))).first(), QStringLiteral("Im Unterordner"));
        clearLists();
        // If it stayed, the user's kde/viewer.desktop would go on hiding the system's entry of
        // that id.
        QVERIFY(QFile::remove(path));
    }

    // Without a default the programs of one folder follow its mimeinfo.cache, as the
    // desktop's opener takes them; without a cache they follow their ids.
    void followsTheFolderCache_data()
    {
        QTest::addColumn<QByteArray>("cache");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("Reihenfolge des Caches")
            << QByteArray("[MIME Cache]\napplication/x-orvalis-probe=zwei.desktop;eins.desktop;drei.desktop;\n")
            << QStringList{"Zwei", "Eins", "Drei"};
        // The cached entry leads; the others follow by id, so "drei.desktop" comes before
        // "eins.desktop".
        QTest::newRow("im Cache fehlender Eintrag danach")
            << QByteArray("[MIME Cache]\napplication/x-orvalis-probe=zwei.desktop;\n")
            << QStringList{"Zwei", "Drei", "Eins"};
        // An empty array means that no cache file exists, not an empty one.
        QTest::newRow("ohne Cache nach Kennung") << QByteArray() << QStringList{"Drei", "Eins", "Zwei"};
    }

    void followsTheFolderCache()
    {
        QFETCH(QByteArray, cache);
        QFETCH(QStringList, expected);
        qunsetenv("XDG_CURRENT_DESKTOP");
        clearLists();
        const QString folder = m_folders.value(QStringLiteral("sysapps"));
        for (const char* name : {"eins", "zwei", "drei"}) {
            const QString id = QString::fromLatin1(name) + QStringLiteral(".desktop");
            // The three entries are written for the first row and stay for the later ones; only
            // the cache changes between rows.
            if (!QFile::exists(folder + u'/' + id)) {
                QString title = QString::fromLatin1(name);
                title[0] = title.at(0).toUpper();
                TestSupport::writeFile(folder + u'/' + id, "[Desktop Entry]\nType=Application\nExec=/bin/true %f\nName="
                                                               + title.toUtf8() + "\nMimeType=application/x-orvalis-probe;\n");
            }
        }
        const QString cacheFile = folder + QStringLiteral("/mimeinfo.cache");
        if (cache.isEmpty())
            QFile::remove(cacheFile);
        else
            TestSupport::writeFile(cacheFile, cache);
        QCOMPARE(names(DesktopApps::forMimeType(QStringLiteral("application/x-orvalis-probe"))), expected);
        const std::optional<DesktopApps::Application> chosen =
            DesktopApps::defaultFor(QStringLiteral("application/x-orvalis-probe"));
        QVERIFY(chosen);
        // No list names a default for this type, so the default has to be the first program
        // offered.
        QCOMPARE(chosen->name, expected.first());
        QFile::remove(cacheFile);
    }

    // A file's type by its name and content; an empty file no name claims is text.
    void applicationsForFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("leer, ohne Endung") << "leer" << QByteArray() << "text/plain" << QStringList{"Text"};
        // An ending that no type claims counts like no ending at all.
        QTest::newRow("leer, unbekannte Endung") << "leer.xyzq" << QByteArray() << "text/plain" << QStringList{"Text"};
        // The name decides although there is no content to confirm it.
        QTest::newRow("leer, mit Endung .pdf") << "leer.pdf" << QByteArray() << "application/pdf"
                                               << QStringList{"PDF-Alias"};
        QTest::newRow("Text ohne Endung") << "notiz" << QByteArray("Hallo\n") << "text/plain" << QStringList{"Text"};
        // No ending helps here, so the type must come from the "%PDF-" at the start of the
        // content.
        QTest::newRow("PDF ohne Endung") << "beleg" << QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") << "application/pdf"
                                         << QStringList{"PDF-Alias"};
    }

    void applicationsForFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, type);
        QFETCH(QStringList, expected);
        qunsetenv("XDG_CURRENT_DESKTOP");
        const QString path = TestSupport::writeFile(TestSupport::makeFolder(QStringLiteral("datei")) + u'/' + name, content);
        // The type is checked by itself first, so a failure shows whether the detection or the
        // choice of programs went wrong.
        QCOMPARE(DesktopApps::mimeTypeOfFile(path), type);
        QCOMPARE(names(DesktopApps::forFile(path)), expected);
    }

    void execArguments_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("einfach") << "viewer --neu" << QStringList{"viewer", "--neu"};
        // Codes standing alone vanish completely and leave no empty arguments behind.
        QTest::newRow("Dateicodes fallen weg") << "viewer %U --x %f %i" << QStringList{"viewer", "--x"};
        QTest::newRow("Prozent verdoppelt") << "rechner 50%%" << QStringList{"rechner", "50%"};
        QTest::newRow("Anführungszeichen") << "\"/opt/Mein Programm/run\" \"a b\"" << QStringList{"/opt/Mein Programm/run", "a b"};
        // Without the C++ escapes the line reads sh "a\"b" "c\$d" "e\\f"; within quotation marks a
        // backslash gives the next character literally.
        QTest::newRow("Escapes in Anführungszeichen") << "sh \"a\\\"b\" \"c\\$d\" \"e\\\\f\"" << QStringList{"sh", "a\"b", "c$d", "e\\f"};
        // No shell takes part: the semicolon is an ordinary argument of viewer and starts no
        // second command.
        QTest::newRow("kein Shell-Semikolon") << "viewer ; rm -rf x" << QStringList{"viewer", ";", "rm", "-rf", "x"};
        // Quotation marks make an argument even with nothing in them, whereas extra blanks make
        // none.
        QTest::newRow("leeres Argument") << "viewer \"\"" << QStringList{"viewer", ""};
        QTest::newRow("mehrere Blanks") << "  viewer    a  " << QStringList{"viewer", "a"};
        // A quotation mark left open voids the whole line; no shortened command comes back.
        QTest::newRow("offenes Anführungszeichen") << "viewer \"a" << QStringList{};
        QTest::newRow("leer") << "" << QStringList{};
    }
    void execArguments()
    {
        QFETCH(QString, exec);
        QFETCH(QStringList, arguments);
        QCOMPARE(DesktopApps::execArguments(exec), arguments);
    }

    // Each rejected entry differs from a usable one in one respect: hidden, its TryExec missing,
    // of another type, or without a command. An empty path from find means that nothing usable has
    // this id.
    void findsOnlyUsableEntries()
    {
        const QString good = writeEntry(QStringLiteral("org.example.Gut.desktop"),
                                        "Type=Application\nName=Gut\nExec=/bin/true %U\n");
        writeEntry(QStringLiteral("org.example.Versteckt.desktop"), "Type=Application\nExec=/bin/true\nHidden=true\n");
        writeEntry(QStringLiteral("org.example.Fehlt.desktop"),
                   "Type=Application\nExec=/bin/true\nTryExec=/gibt/es/nicht\n");
        writeEntry(QStringLiteral("org.example.Link.desktop"), "Type=Link\nURL=https://example.org\n");
        writeEntry(QStringLiteral("org.example.Leer.desktop"), "Type=Application\nExec=\n");
        QCOMPARE(DesktopApps::find(QStringLiteral("org.example.Gut.desktop")), good);
        QVERIFY(DesktopApps::find(QStringLiteral("org.example.Versteckt.desktop")).isEmpty());
        QVERIFY(DesktopApps::find(QStringLiteral("org.example.Fehlt.desktop")).isEmpty());
        QVERIFY(DesktopApps::find(QStringLiteral("org.example.Link.desktop")).isEmpty());
        QVERIFY(DesktopApps::find(QStringLiteral("org.example.Leer.desktop")).isEmpty());
        QVERIFY(DesktopApps::find(QStringLiteral("org.example.Nirgends.desktop")).isEmpty());
        // Joined to the applications folder, this would lead to the entry found above. It must
        // still fail, because an id is not a path.
        QVERIFY(DesktopApps::find(QStringLiteral("../applications/org.example.Gut.desktop")).isEmpty());
        // launchApplication takes the id without ".desktop" and reports an unknown one by
        // returning false.
        QVERIFY(!Opener::launchApplication(QStringLiteral("org.example.Nirgends")));
    }

    void launchesTheProgramWithItsArguments()
    {
        // The blanks in the name test the whole way from the Exec line to the process: split
        // wrongly, touch would create other files and the marker would never appear.
        const QString marker = TestSupport::makeFolder() + QStringLiteral("/gestartet mit Blank");
        writeEntry(QStringLiteral("org.example.Start.desktop"),
                   "Type=Application\nName=Start\nExec=/usr/bin/touch \"" + Paths::encode(marker) + "\" %F\n");
        QVERIFY(Opener::launchApplication(QStringLiteral("org.example.Start")));
        // The program runs in its own process and may finish later, so the check is repeated until
        // the file exists or the time is up.
        QTRY_VERIFY(QFile::exists(marker));
    }

    void revealGoesToTheInstalledHandler()
    {
        QString shown;
        // The handler refers to a local variable, so the previous one is put back before the
        // function ends.
        const Opener::Handler previous = Opener::setRevealHandler([&](const QString& path) { shown = path; });
        Opener::reveal(QStringLiteral("/tmp/a/b.md"));
        QCOMPARE(shown, QStringLiteral("/tmp/a/b.md"));
        Opener::setRevealHandler(previous);
    }
};

// A Q_OBJECT class declared in a .cpp file needs its generated .moc included at the end; Qt Test
// finds the slots through that code.
ORVALIS_TEST_GUILESS_MAIN(tst_DesktopApps)
#include "tst_DesktopApps.moc"
