#include "platform/DesktopEntry.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QFile>
#include <QStandardPaths>

namespace {

const QByteArray editor = "[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Texteditor\n"
                          "Icon=accessories-text-editor\nExec=true %F\n";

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
        QTest::newRow("im Programmordner") << "programme" << editor << false << "Texteditor";
        QTest::newRow("auf dem Schreibtisch, ausführbar") << "schreibtisch" << editor << true << "Texteditor";
        QTest::newRow("auf dem Schreibtisch, nicht ausführbar") << "schreibtisch" << editor << false << QString();
        QTest::newRow("Verknüpfung auf einen Programmeintrag") << "link" << editor << false << "Texteditor";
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
        QCOMPARE(DesktopEntry::isTrusted(path),
                 place == u"programme" || place == u"link" || (place == u"schreibtisch" && executable));
        if (entry) {
            QCOMPARE(entry->name, name);
            QCOMPARE(entry->icon, QStringLiteral("accessories-text-editor"));
        }
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_DesktopEntry)
#include "tst_DesktopEntry.moc"
