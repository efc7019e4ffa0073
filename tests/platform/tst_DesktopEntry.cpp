/*
 * Checks when a desktop entry counts as a program and which lines of its group are read as keys.
 * For the first, a row names a place, a body and the executable bit; the test builds the file or a
 * symbolic link to it and compares the entry and its trust separately. For the second, a single
 * line is put into an otherwise valid entry and the keys read from it are compared.
 */
#include "platform/DesktopEntry.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QFile>
#include <QStandardPaths>

namespace {

// The rows expect "Texteditor", so the name in the session's language must win over the plain
// Name.
const QByteArray editor = "[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Texteditor\n"
                          "Icon=accessories-text-editor\nExec=true %F\n";

// Sets the permissions anew even for a file that already exists, so an executable bit from an
// earlier row does not survive at a path used again.
QString write(const QString& path, const QByteArray& body, bool executable)
{
    TestSupport::writeFile(path, body);
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    QFile::setPermissions(path, permissions);
    return path;
}

} // namespace

// Which desktop entries show and start as their programs: those of the applications
// folders, and elsewhere those the user marked executable.
class tst_DesktopEntry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void program_data()
    {
        QTest::addColumn<QString>("place"); // "programme", "schreibtisch", "link", "fremdlink"
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<QString>("name"); // empty: no program
        // The bit is not set: lying in the applications folder is enough.
        QTest::newRow("im Programmordner") << "programme" << editor << false << "Texteditor";
        QTest::newRow("auf dem Schreibtisch, ausführbar") << "schreibtisch" << editor << true << "Texteditor";
        QTest::newRow("auf dem Schreibtisch, nicht ausführbar") << "schreibtisch" << editor << false << QString();
        // The link lies on the desktop, but its target is in the applications folder, and that
        // decides.
        QTest::newRow("Verknüpfung auf einen Programmeintrag") << "link" << editor << false << "Texteditor";
        // The target is executable and still refused: outside the applications folder the bit does
        // not count through a link.
        QTest::newRow("Verknüpfung auf einen anderen Starter") << "fremdlink" << editor << true << QString();
        QTest::newRow("Typ Link, ausführbar")
            << "schreibtisch" << QByteArray("[Desktop Entry]\nType=Link\nName=Web\nURL=https://example.org\n") << true
            << QString();
        QTest::newRow("ohne Namen, ausführbar")
            << "schreibtisch" << QByteArray("[Desktop Entry]\nType=Application\nExec=true\n") << true << QString();
    }

    void program()
    {
        QFETCH(QString, place);
        QFETCH(QByteArray, body);
        QFETCH(bool, executable);
        QFETCH(QString, name);
        const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        // The folder must not yet hold Texteditor.desktop, because QFile::link does not replace an
        // existing file.
        const QString desk = TestSupport::makeFolder(QStringLiteral("Schreibtisch"));
        QString path = desk + QStringLiteral("/Texteditor.desktop");
        if (place == u"programme") {
            path = write(applications + QStringLiteral("/org.example.Editor.desktop"), body, executable);
        } else if (place == u"schreibtisch") {
            write(path, body, executable);
        } else {
            const QString target = place == u"link"
                                       ? write(applications + QStringLiteral("/org.example.Editor.desktop"), body, executable)
                                       : write(TestSupport::makeFolder() + QStringLiteral("/anders.desktop"), body, executable);
            QVERIFY(QFile::link(target, path));
        }
        const std::optional<DesktopEntry> entry = DesktopEntry::program(path);
        QCOMPARE(entry.has_value(), !name.isEmpty());
        // Trust depends on place and bit alone, not on the content: the rows of type Link and
        // without a name are trusted and still give no program.
        QCOMPARE(DesktopEntry::isTrusted(path),
                 place == u"programme" || place == u"link" || (place == u"schreibtisch" && executable));
        if (entry) {
            QCOMPARE(entry->name, name);
            QCOMPARE(entry->icon, QStringLiteral("accessories-text-editor"));
        }
    }

    // Which lines of the group are read as keys: a locale in brackets belongs to its
    // key, a bracket left open or standing elsewhere makes no key.
    void keys_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("schlicht") << QByteArray("Name=Editor") << QStringList{"Name"};
        QTest::newRow("mit Sprache") << QByteArray("Name[de]=Editor") << QStringList{"Name[de]"};
        // From here on a malformed bracket drops the whole line; it is not read as plain "Name"
        // either.
        QTest::newRow("[ ohne ]") << QByteArray("Name[de=Editor") << QStringList();
        QTest::newRow("] ohne [") << QByteArray("Name]=Editor") << QStringList();
        QTest::newRow("leere Klammern") << QByteArray("Name[]=Editor") << QStringList();
        QTest::newRow("zwei Klammerpaare") << QByteArray("Name[de][at]=Editor") << QStringList();
        QTest::newRow("Text nach der Klammer") << QByteArray("Name[de]x=Editor") << QStringList();
        // Starts like a group header but is none, and without a key before the bracket it gives no
        // entry.
        QTest::newRow("nur Klammer") << QByteArray("[de]=Editor") << QStringList();
    }
    void keys()
    {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, expected);
        const QString path = write(TestSupport::makeFolder() + QStringLiteral("/eintrag.desktop"),
                                   "[Desktop Entry]\nType=Application\n" + line + "\n", false);
        QStringList found = DesktopEntry::keys(path).keys();
        // Type comes from the frame written above, so what remains was read from the row's line.
        found.removeOne(QStringLiteral("Type"));
        QCOMPARE(found, expected);
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_DesktopEntry)
#include "tst_DesktopEntry.moc"
