#include "core/BrowserModel.h"
#include "platform/Opener.h"
#include "platform/Paths.h"
#include "platform/Spawn.h"
#include "support/FakeXdgOpen.h"
#include "support/TestMain.h"

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>

namespace {

// A program's entry in the user's applications folder.
QString writeEntry(const QString& id, const QByteArray& body)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    return TestSupport::writeFile(Paths::appending(folder, id), "[Desktop Entry]\n" + body);
}

using TestSupport::FakeXdgOpen;
using TestSupport::recordingScript;

const FileItem* find(const BrowserModel& model, const QString& url)
{
    for (const FileItem& item : model.items()) {
        if (item.url() == url)
            return &item;
    }
    return nullptr;
}

} // namespace

class tst_BrowserModelOpening : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The desktop's own opener, as the program uses it.
        Opener::setHandler({});
    }

    // The applications folder shows programs as the desktops do: the German name, the
    // kind "Programm"; opening one starts it from its Exec line, without a shell.
    void programEntriesShowAndStartAsPrograms()
    {
        const QString marker = TestSupport::makeFolder() + QStringLiteral("/gestartet");
        const QString script = recordingScript(TestSupport::makeFolder(), QStringLiteral("notizen.sh"), marker);
        const QString entry = writeEntry(QStringLiteral("org.example.Notizen.desktop"),
                                         "Type=Application\nName=Notes\nName[de]=Notizblock\nIcon=accessories-text-editor\n"
                                         "Exec=" + Paths::encode(script) + " --neu %U\n");
        const QString link = writeEntry(QStringLiteral("org.example.Web.desktop"), "Type=Link\nName=Web\nURL=https://example.org\n");
        const QString plain = TestSupport::writeFile(Paths::appending(Paths::parent(entry), QStringLiteral("liesmich.txt")), "x");

        BrowserModel model(Paths::parent(entry));
        const FileItem* program = find(model, entry);
        QVERIFY(program);
        QCOMPARE(program->name, QStringLiteral("Notizblock"));
        QCOMPARE(program->kind, QStringLiteral("Programm"));
        // Anything else keeps its file name.
        QCOMPARE(find(model, link)->name, QStringLiteral("org.example.Web.desktop"));
        QCOMPARE(find(model, plain)->name, QStringLiteral("liesmich.txt"));
        // Renaming edits the file's own name.
        model.beginRename(*program);
        QCOMPARE(model.renameText(), QStringLiteral("org.example.Notizen.desktop"));
        model.setRenameTarget(std::nullopt);

        model.open(*program);
        QTRY_VERIFY(QFile::exists(marker));
        QCOMPARE(TestSupport::readFile(marker), QByteArray("--neu\n"));
        QVERIFY(!model.errorMessage());

        // The same file elsewhere is just a file.
        const QString elsewhere = TestSupport::makeFolder();
        QVERIFY(QFile::copy(entry, elsewhere + QStringLiteral("/org.example.Notizen.desktop")));
        BrowserModel other(elsewhere);
        QCOMPARE(other.items().constFirst().name, QStringLiteral("org.example.Notizen.desktop"));
    }

    // A launcher on the desktop shows and starts as its program, as in the applications
    // folder, once it is marked executable (as the desktops ask before they run one); an
    // unmarked one stays a file of the kind "Starter" and is handed to the desktop.
    void launchersElsewhereShowAsTheirPrograms_data()
    {
        QTest::addColumn<bool>("executable");
        QTest::newRow("ausführbar") << true;
        QTest::newRow("nicht ausführbar") << false;
    }

    void launchersElsewhereShowAsTheirPrograms()
    {
        QFETCH(bool, executable);
        const FakeXdgOpen desktop(0);
        const QString marker = TestSupport::makeFolder() + QStringLiteral("/gestartet");
        const QString script = recordingScript(TestSupport::makeFolder(), QStringLiteral("editor.sh"), marker);
        const QString desk = TestSupport::makeFolder(QStringLiteral("Schreibtisch"));
        const QString launcher = TestSupport::writeFile(
            desk + QStringLiteral("/Texteditor.desktop"),
            "[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Texteditor\nIcon=accessories-text-editor\n"
            "Exec=" + Paths::encode(script) + " %F\n");
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        QVERIFY(QFile::setPermissions(launcher, permissions));

        BrowserModel model(desk);
        const FileItem* item = find(model, launcher);
        QVERIFY(item);
        QCOMPARE(item->name, executable ? QStringLiteral("Texteditor") : QStringLiteral("Texteditor.desktop"));
        QCOMPARE(item->kind, executable ? QStringLiteral("Programm") : QStringLiteral("Starter"));
        model.open(*item);
        if (executable) {
            QTRY_VERIFY(QFile::exists(marker));
            QVERIFY(!QFile::exists(desktop.marker));
        } else {
            QTRY_VERIFY(QFile::exists(desktop.marker));
            QVERIFY(!QFile::exists(marker));
        }
        QVERIFY(!model.errorMessage());
    }

    void aProgramThatIsMissingSaysSo()
    {
        const QString entry = writeEntry(QStringLiteral("org.example.Fehlt.desktop"),
                                         "Type=Application\nName=Fehlt\nExec=/gibt/es/nicht/fehlt\n");
        BrowserModel model(Paths::parent(entry));
        model.open(*find(model, entry));
        QCOMPARE(model.errorMessage(),
                 std::optional<QString>(QStringLiteral("„Fehlt“ konnte nicht gestartet werden: Das Programm "
                                                       "„/gibt/es/nicht/fehlt“ ist nicht installiert.")));
    }

    void openingAFile_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::addColumn<QString>("name");
        const QString plan = QStringLiteral("Plan.xyz");
        QTest::newRow("geöffnet") << 0 << QString() << plan;
        QTest::newRow("Datei fehlt") << 2 << QStringLiteral("„Plan.xyz“ konnte nicht geöffnet werden: Die Datei wurde nicht gefunden.") << plan;
        QTest::newRow("kein Programm")
            << 3 << QStringLiteral("„Plan.xyz“ konnte nicht geöffnet werden: Für diesen Dateityp ist kein Programm eingerichtet.") << plan;
        QTest::newRow("Programm scheitert")
            << 4 << QStringLiteral("„Plan.xyz“ konnte nicht geöffnet werden: Das Programm dafür hat einen Fehler gemeldet.") << plan;
        // The bytes FF FE beside a look-alike named with two U+FFFD: xdg-open gets the
        // real name's own bytes.
        QTest::newRow("Name ohne UTF-8 neben Köder") << 0 << QString() << Paths::decode("\xff\xfe");
    }

    // The desktop's xdg-open is asked; what it reports when it fails reaches the pane.
    void openingAFile()
    {
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QString, name);
        const FakeXdgOpen opener(exitCode);
        const QString folder = TestSupport::makeFolder();
        const QString file = TestSupport::writeFile(folder + u'/' + name, "p");
        TestSupport::writeFile(folder + QStringLiteral("/\uFFFD\uFFFD"), "Köder");
        BrowserModel model(folder);
        model.open(*find(model, file));
        QTRY_VERIFY(QFile::exists(opener.marker));
        QCOMPARE(TestSupport::readFile(opener.marker), Paths::encode(file) + '\n');
        QVERIFY(TestSupport::readFile(opener.marker).endsWith(QByteArray('/' + Paths::encode(name) + '\n')));
        // Once xdg-open has ended, its answer is in.
        QTRY_VERIFY(!QCoreApplication::instance()->findChild<QObject*>(QString::fromLatin1(Spawn::kWatchName)));
        QCOMPARE(model.errorMessage(), message.isEmpty() ? std::nullopt : std::optional<QString>(message));
    }

    // An archive the pane made, on a desktop where no program opens archives: the
    // pane says so.
    void aMadeArchiveNoProgramOpensSaysSo()
    {
        const QString folder = TestSupport::makeFolder();
        const QString file = TestSupport::writeFile(folder + QStringLiteral("/Bericht.pdf"), "p");
        BrowserModel model(folder);
        model.setSelection({file});
        QSignalSpy finished(&model, &BrowserModel::compressFinished);
        model.compressSelection();
        QVERIFY(finished.wait(TestSupport::kPatience));
        QVERIFY(finished.first().at(1).toBool());
        const FakeXdgOpen opener(3);
        const FileItem* archive = find(model, folder + QStringLiteral("/Bericht.pdf.zip"));
        QVERIFY(archive);
        model.open(*archive);
        QTRY_VERIFY(QFile::exists(opener.marker));
        QTRY_VERIFY(!QCoreApplication::instance()->findChild<QObject*>(QString::fromLatin1(Spawn::kWatchName)));
        QCOMPARE(model.errorMessage(),
                 std::optional<QString>(QStringLiteral("„Bericht.pdf.zip“ konnte nicht geöffnet werden: Für diesen "
                                                       "Dateityp ist kein Programm eingerichtet.")));
    }

    // A pane that goes before xdg-open has answered hears nothing, and crashes nothing.
    void aPaneThatWentHearsNothing()
    {
        const FakeXdgOpen opener(3);
        const QString folder = TestSupport::makeFolder();
        const QString file = TestSupport::writeFile(folder + QStringLiteral("/Plan.xyz"), "p");
        {
            BrowserModel model(folder);
            model.open(*find(model, file));
        }
        QTRY_VERIFY(QFile::exists(opener.marker));
        QTRY_VERIFY(!QCoreApplication::instance()->findChild<QObject*>(QString::fromLatin1(Spawn::kWatchName)));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_BrowserModelOpening)
#include "tst_BrowserModelOpening.moc"
