/*
 * Checks the update section of the settings against a real Updater. The tests either set the
 * updater's state directly or click the section's buttons, and then compare what the section shows
 * with what the updater holds. Every Updater is built on a Defaults that must outlive it, and
 * every section on an Updater that must outlive the section, so they are declared in that order.
 * Where a check or an install really runs, its Setup and release point at places that cannot
 * answer, which makes the outcome a predictable failure.
 */
#include "agentui/SwitchButton.h"
#include "agentui/UpdateSection.h"
#include "core/Edition.h"
#include "platform/Defaults.h"
#include "support/TestSupport.h"
#include "support/WidgetTestMain.h"
#include "update/Updater.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

namespace {

// Only the folder is made here, not settings.json itself, so a test starts without stored values
// of its own.
std::unique_ptr<Defaults> freshDefaults()
{
    return std::make_unique<Defaults>(TestSupport::makeFolder(QStringLiteral("settings"))
                                      + QStringLiteral("/settings.json"));
}

// A release to offer, of which the section's tests use the version. The .invalid domain is
// reserved and never resolves, so a test that starts an install sets an archive address of its
// own.
Updater::Release release(const QString& version)
{
    return Updater::Release{42, version, QString(), QStringLiteral("https://example.invalid/a.zip"), QString()};
}

} // namespace

// Runs as both editions: only the description differs.
class tst_UpdateSection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // All four combinations of the two flags, because they act on different things: busy decides
    // whether the buttons are enabled, known whether the install button is visible.
    void states_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("known");
        QTest::newRow("untätig, nichts bekannt") << false << false;
        QTest::newRow("untätig, Version bekannt") << false << true;
        QTest::newRow("beschäftigt, nichts bekannt") << true << false;
        QTest::newRow("beschäftigt, Version bekannt") << true << true;
    }

    void states()
    {
        QFETCH(bool, busy);
        QFETCH(bool, known);
        auto defaults = freshDefaults();
        Updater updater(*defaults);
        UpdateSection section(updater);
        section.show();
        // Sets the flag by hand, so that the busy state can be looked at without a check or an
        // install running.
        updater.setBusy(busy);
        if (known)
            updater.setAvailable(release(QStringLiteral("2.0")));
        QCOMPARE(section.isSpinnerShown(), busy);
        QCOMPARE(section.installButton()->isVisible(), known);
        // Holds for the hidden install button as well: its enabled state follows busy whether or
        // not a version is known.
        QCOMPARE(section.installButton()->isEnabled(), !busy);
        QCOMPARE(section.checkButton()->isEnabled(), !busy);
        // The test program runs from its build folder, as a program that was never installed.
        QCOMPARE(section.versionLabel()->text(), QStringLiteral("Installierte Version: nicht installiert (Entwicklungsstand)"));
        if (known) {
            QCOMPARE(section.installButton()->text(), QStringLiteral("Version 2.0 installieren"));
            // Before "Nach Updates suchen".
            section.layout()->activate();
            // Positions are current only after the layout has been activated. Showing a button
            // merely asks for a new layout, which would otherwise wait for the event loop.
            QVERIFY(section.installButton()->x() < section.checkButton()->x());
        }
    }

    void installedVersion_data()
    {
        QTest::addColumn<QByteArray>("info"); // the program folder's Info.json; empty: none
        QTest::addColumn<QString>("shown");
        QTest::newRow("installiert") << QByteArray(R"({"build": "10", "version": "1.0"})") << QStringLiteral("1.0");
        QTest::newRow("ohne Versionsangabe") << QByteArray(R"({"build": "10"})") << QStringLiteral("?");
        QTest::newRow("aus dem Build-Ordner gestartet") << QByteArray()
                                                        << QStringLiteral("nicht installiert (Entwicklungsstand)");
    }

    void installedVersion()
    {
        QFETCH(QByteArray, info);
        QFETCH(QString, shown);
        auto defaults = freshDefaults();
        Updater::Setup setup;
        setup.programFolder = TestSupport::makeFolder(QStringLiteral("Programm"));
        // An empty info means no Info.json at all, not an empty one. That is the case shown as a
        // development build, while a file without a version gives "?".
        if (!info.isEmpty())
            TestSupport::writeFile(setup.programFolder + QStringLiteral("/Info.json"), info);
        Updater updater(*defaults, setup);
        UpdateSection section(updater);
        QCOMPARE(section.versionLabel()->text(), QStringLiteral("Installierte Version: ") + shown);
    }

    void installAndCheckGoToTheUpdater()
    {
        auto defaults = freshDefaults();
        // A check that finds no channel: nothing listens on the loopback port, no volumes.
        Updater::Setup nowhere;
        // Both ways to a channel are closed: the feed's address refuses the connection, and the
        // list of volumes is empty. The check thus ends without depending on the machine's network
        // or drives.
        nowhere.feed = QUrl(QStringLiteral("https://127.0.0.1:1/update.json"));
        nowhere.volumes = [] { return QStringList(); };
        Updater updater(*defaults, nowhere);
        UpdateSection section(updater);
        section.show();
        // An archive nobody serves: the install ends in its failure.
        Updater::Release unreachable = release(QStringLiteral("2.0"));
        unreachable.zip = QStringLiteral("https://127.0.0.1:1/a.zip");
        updater.setAvailable(unreachable);
        section.installButton()->click();
        // Compared without a retry: the click itself sets this status, before the event loop runs.
        // The failure comes later and is waited for.
        QCOMPARE(updater.status(), QStringLiteral("Lade Update …"));
        QTRY_COMPARE(updater.status(), QStringLiteral("Update nicht installiert: Das Update ließ sich nicht herunterladen."));
        QVERIFY(!updater.busy());
        QCOMPARE(section.statusLabel()->text(), updater.status());
        // Not while busy, although the button is there.
        updater.setBusy(true);
        // Attached only once the updater is busy, so that it counts what the two clicks cause.
        // click() does nothing on a disabled button, and both are disabled while busy.
        QSignalSpy status(&updater, &Updater::statusChanged);
        section.installButton()->click();
        section.checkButton()->click();
        QCOMPARE(status.size(), 0);
        updater.setBusy(false);
        section.checkButton()->click();
        QTRY_VERIFY(!updater.busy());
        // A check that finds no channel also drops the release offered before, and the install
        // button disappears with it.
        QCOMPARE(updater.available(), std::nullopt);
        QVERIFY(section.installButton()->isHidden());
    }

    void descriptionWhileTheStatusIsEmpty()
    {
        auto defaults = freshDefaults();
        Updater updater(*defaults);
        UpdateSection section(updater);
        const QString checked = QStringLiteral("Vor der Installation wird jede Datei gegen eine signierte Dateiliste "
                                               "geprüft; installiert wird nur, was dazu passt.");
        // The editions differ in where they look for updates. The sentence about the signed file
        // list is common to both, and Kelvora's text takes the host from feedURL() instead of
        // repeating it.
        const QString expected =
            Edition::kelvora()
                ? QString(QStringLiteral("Kelvora sucht auf ") + Updater::feedURL().host()
                          + QStringLiteral(" nach neuen Versionen. ") + checked)
                : QString(QStringLiteral("Orvalis sucht auf verbundenen Laufwerken (z. B. dem Server) nach einem "
                                         "Ordner „Orvalis-Update“ und bietet neue Versionen an. ")
                          + checked);
        QCOMPARE(section.statusLabel()->text(), expected);
        updater.setStatus(QStringLiteral("Suche nach Updates …"));
        QCOMPARE(section.statusLabel()->text(), QStringLiteral("Suche nach Updates …"));
        // An empty status brings the description back, so it is not just the label's text at the
        // start.
        updater.setStatus(QString());
        QCOMPARE(section.statusLabel()->text(), expected);
    }

    void feedOnTheConfiguredHost()
    {
        // feedURL() is asked without an Updater. The host is only required not to be empty, while
        // scheme and path are fixed.
        const QUrl feed = Updater::feedURL();
        QCOMPARE(feed.scheme(), QStringLiteral("https"));
        QVERIFY(!feed.host().isEmpty());
        QCOMPARE(feed.path(), QStringLiteral("/update.json"));
        QVERIFY(!Updater::currentVersion().isEmpty());
    }

    void autoCheckIsStoredAndAnnounced()
    {
        auto defaults = freshDefaults();
        Updater updater(*defaults);
        // Nothing is stored yet, so this is the default: the automatic check is on until it is
        // switched off.
        QVERIFY(updater.autoCheck());
        UpdateSection section(updater);
        section.show();
        QVERIFY(section.autoCheckSwitch()->isChecked());
        QSignalSpy announced(&updater, &Updater::autoCheckChanged);
        section.autoCheckSwitch()->click();
        QVERIFY(!updater.autoCheck());
        QCOMPARE(defaults->boolValue(QStringLiteral("updateAutoCheck")), std::optional<bool>(false));
        updater.setAutoCheck(false); // every assignment is announced
        // One announcement from the click and one from setAutoCheck(false), although the value was
        // false already.
        QCOMPARE(announced.size(), 2);
        // A second Updater on the same Defaults reads the stored value, so the choice does not
        // live in the first one alone.
        QVERIFY(!Updater(*defaults).autoCheck());
    }
};

ORVALIS_TEST_MAIN(tst_UpdateSection)
#include "tst_UpdateSection.moc"
