/*
 * Checks that the settings sheet and the agent behind it stay in step. Every test builds a
 * Settings, prepares the agent through its setters where it needs to, and then calls show(), since
 * there is no sheet before that. Input goes in through the sheet's own widgets, and the outcome is
 * read back from the agent and, for stored values, from the Defaults that both agent and updater
 * were built on. Some outcomes arrive only through the event loop, so those comparisons are
 * retried rather than made once.
 */
#include "agent/AgentAI.h"
#include "agent/AgentTestSupport.h"
#include "agentui/SettingsSheet.h"
#include "agentui/SwitchButton.h"
#include "agentui/UpdateSection.h"
#include "core/KnownFolders.h"
#include "support/ScriptedChooser.h"
#include "support/WidgetTestMain.h"
#include "update/Updater.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace {

const QDateTime kNow(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);

// A settings sheet over an agent and an updater of their own; the agent's clock stands
// still, and its last scan is just over.
struct Settings {
    // The order of these members matters: agent and updater are built from *defaults, and the
    // sheet from both of them. Members are destroyed in reverse, so the sheet goes first and the
    // defaults last.
    std::unique_ptr<Defaults> defaults = AgentTestSupport::quietDefaults();
    CleanupAgent agent{*defaults};
    Updater updater{*defaults};
    std::unique_ptr<SettingsSheet> sheet;

    Settings()
    {
        agent.setClock([] { return kNow; });
        agent.setLastRun(kNow);
    }

    // A second call replaces the sheet, so a reference from an earlier call must not be used after
    // it. The sheet is really shown because isVisible() on a child is false while its window is
    // hidden.
    SettingsSheet& show()
    {
        sheet = std::make_unique<SettingsSheet>(agent, updater);
        sheet->resize(640, 540);
        sheet->show();
        return *sheet;
    }

    // Finds the remove buttons by their accessible name. The tests use a position in this list as
    // the folder's row, and ask for the list again after each removal instead of keeping the old
    // pointers.
    QList<QToolButton*> minusButtons() const
    {
        QList<QToolButton*> shown;
        for (QToolButton* button : sheet->findChildren<QToolButton*>())
            if (button->accessibleName() == u"Entfernen")
                shown.append(button);
        return shown;
    }
};

} // namespace

class tst_SettingsSheet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openingWritesNothing()
    {
        Settings settings;
        settings.agent.setDuplicateFolders({QStringLiteral("/a")});
        // A stored interval that none of the choices offers.
        settings.agent.setIntervalHours(5);
        // The spies are attached after the setters above, so they count only what opening the
        // sheet causes.
        QSignalSpy interval(&settings.agent, &AgentState::intervalHoursChanged);
        QSignalSpy folders(&settings.agent, &AgentState::duplicateFoldersChanged);
        QSignalSpy duplicates(&settings.agent, &AgentState::autoDuplicatesChanged);
        QSignalSpy autoCheck(&settings.updater, &Updater::autoCheckChanged);
        SettingsSheet& sheet = settings.show();
        QCOMPARE(interval.size(), 0);
        QCOMPARE(folders.size(), 0);
        QCOMPARE(duplicates.size(), 0);
        QCOMPARE(autoCheck.size(), 0);
        // 5 hours is not among the choices 0, 1, 6, 24 and 168, so nothing is selected. The stored
        // 5 has to survive, and no sixth entry may be added for it.
        QCOMPARE(sheet.intervalPicker()->currentIndex(), -1);
        QCOMPARE(settings.agent.intervalHours(), qint64(5));
        QCOMPARE(sheet.intervalPicker()->count(), 5);
    }

    void pickingStoresTheInterval_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::addColumn<qint64>("hours");
        QTest::newRow("von Hand") << 0 << "Nur von Hand" << qint64(0);
        QTest::newRow("stündlich") << 1 << "Stündlich" << qint64(1);
        QTest::newRow("sechs Stunden") << 2 << "Alle 6 Stunden" << qint64(6);
        QTest::newRow("täglich") << 3 << "Täglich" << qint64(24);
        QTest::newRow("wöchentlich") << 4 << "Wöchentlich" << qint64(168);
    }

    void pickingStoresTheInterval()
    {
        QFETCH(int, index);
        QFETCH(QString, title);
        QFETCH(qint64, hours);
        Settings settings;
        // Starts from an interval other than the one picked, so that the pick has to change
        // something: 168 for most rows, and 1 for the weekly row, which is 168 itself.
        settings.agent.setIntervalHours(hours == 168 ? 1 : 168);
        SettingsSheet& sheet = settings.show();
        QCOMPARE(sheet.intervalPicker()->itemText(index), title);
        // QComboBox emits activated for a choice by the user, not for a change by code. Emitting
        // it by hand does not move the box, so the currentIndex compared below shows that the
        // sheet followed the new interval.
        Q_EMIT sheet.intervalPicker()->activated(index);
        QCOMPARE(settings.agent.intervalHours(), hours);
        QCOMPARE(AgentSettings::intervalHours(*settings.defaults), std::optional<qint64>(hours));
        QCOMPARE(sheet.intervalPicker()->currentIndex(), index);
        // 0 hours means by hand only: there is then no scheduled interval at all, rather than one
        // of zero seconds.
        QCOMPARE(settings.agent.scheduledIntervalSeconds().has_value(), hours > 0);
    }

    void dailyAfterADayStartsAScan()
    {
        Settings settings;
        // 25 hours ago is past the 24 hours of the daily choice, so the scan is due the moment
        // that choice is made.
        settings.agent.setLastRun(kNow.addSecs(-25 * 3600));
        SettingsSheet& sheet = settings.show();
        Q_EMIT sheet.intervalPicker()->activated(3);
        // The scan ends some time after the pick, hence the retry. Its end is recorded as exactly
        // kNow because the agent's clock stands still.
        QTRY_COMPARE(settings.agent.lastRun(), std::optional<QDateTime>(kNow));
    }

    void duplicateFolders()
    {
        Settings settings;
        const QString home = KnownFolders::home();
        // The same folder is listed twice on purpose, at rows 0 and 2, with another one between
        // them.
        settings.agent.setDuplicateFolders({home + QStringLiteral("/Bilder"), QStringLiteral("/mnt/Fotos"),
                                            home + QStringLiteral("/Bilder")});
        SettingsSheet& sheet = settings.show();
        QCOMPARE(sheet.shownFolders(), (QStringList{"~/Bilder", "/mnt/Fotos", "~/Bilder"}));
        // Removal goes by path and not by row: clicking row 2 of the three takes row 0 along, and
        // only /mnt/Fotos is left.
        settings.minusButtons().at(2)->click();
        QCOMPARE(settings.agent.duplicateFolders(), QStringList{QStringLiteral("/mnt/Fotos")});
        QCOMPARE(AgentSettings::duplicateFolders(*settings.defaults), QStringList{QStringLiteral("/mnt/Fotos")});
        QCOMPARE(sheet.shownFolders(), QStringList{QStringLiteral("/mnt/Fotos")});
        settings.minusButtons().at(0)->click();
        QCOMPARE(sheet.shownFolders(), QStringList());
        QVERIFY(sheet.addFolderButton()->isVisible());
    }

    void addFolderThroughTheChooser()
    {
        TestSupport::ScriptedChooser chooser;
        Settings settings;
        settings.agent.setDuplicateFolders({QStringLiteral("/a")});
        SettingsSheet& sheet = settings.show();
        sheet.addFolderButton()->click();
        QCOMPARE(chooser.title, QStringLiteral("Ordner nach Doppelten durchsuchen"));
        QCOMPARE(chooser.prompt, QStringLiteral("Hinzufügen"));
        QCOMPARE(chooser.start, std::nullopt);
        // No folder means that the choice was cancelled. The queue is drained before comparing,
        // because a late change would otherwise slip past a check for "still the same".
        chooser.answer(std::nullopt);
        TestSupport::drainQueue();
        QCOMPARE(settings.agent.duplicateFolders(), QStringList{QStringLiteral("/a")});
        sheet.addFolderButton()->click();
        chooser.answer(QStringLiteral("/b"));
        QTRY_COMPARE(settings.agent.duplicateFolders(), (QStringList{"/a", "/b"}));
        QCOMPARE(AgentSettings::duplicateFolders(*settings.defaults), (QStringList{"/a", "/b"}));
    }

    void autoDuplicatesSwitch()
    {
        Settings settings;
        SettingsSheet& sheet = settings.show();
        QVERIFY(!sheet.autoDuplicatesSwitch()->isChecked());
        sheet.autoDuplicatesSwitch()->click();
        QVERIFY(settings.agent.autoDuplicates());
        QCOMPARE(AgentSettings::autoDuplicates(*settings.defaults), std::optional<bool>(true));
        // The other direction: a change made on the agent directly has to reach the open sheet's
        // switch.
        settings.agent.setAutoDuplicates(false);
        QVERIFY(!sheet.autoDuplicatesSwitch()->isChecked());
    }

    void modelStateAndSafetyNotes()
    {
        Settings settings;
        SettingsSheet& sheet = settings.show();
        QCOMPARE(sheet.modelLabel()->text(), AgentAI::statusText());
        QStringList texts;
        // The notes are looked for among the texts of all labels. contains() compares whole
        // entries, so each note must be the full text of one label, line breaks included.
        for (const QLabel* label : sheet.findChildren<QLabel*>())
            texts.append(label->text());
        QVERIFY(texts.contains(QStringLiteral("• Es wird nie endgültig gelöscht – nur in den Papierkorb.\n"
                                              "• Jede Aktion steht im Verlauf und lässt sich rückgängig machen.\n"
                                              "• System, Programme und Einstellungsordner werden nie angefasst.")));
        QVERIFY(texts.contains(QStringLiteral("Läuft, solange Kelvora geöffnet ist. Regeln ohne „automatisch“ "
                                              "erscheinen als Vorschlag zum Bestätigen.")));
    }
};

ORVALIS_TEST_MAIN(tst_SettingsSheet)
#include "tst_SettingsSheet.moc"
