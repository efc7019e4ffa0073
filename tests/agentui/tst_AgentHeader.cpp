/*
 * Drives the header of the agent screen through its real buttons and checks what it shows on the
 * home page and in each area, when its buttons are enabled and what a click sets off. Each test
 * builds its own AgentViewFixture, sets the agent and the mail scanner to the state it needs,
 * shows the view and finds buttons by their text. Effects are read from the models, the view and
 * signal spies. Scans and analyses end in the event loop, so the tests wait for them, and where
 * nothing may happen they drain the queue before looking. Two tests destroy the view while work or
 * a question is still open.
 */
#include "agentui/AgentHeader.h"
#include "agentui/AgentViewFixture.h"
#include "support/Buttons.h"
#include "support/ScriptedChooser.h"
#include "support/WidgetTestMain.h"

#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// Looks the button up anew on each call, since the buttons change with the area and their texts
// with the state. Tests check the pointer itself where the point is that a button with this text
// exists.
QPushButton* button(const AgentView& view, const QString& text)
{
    return TestSupport::buttonNamed(view.header(), text);
}

// Collects the labels at every depth below the header. Empty ones are skipped, so the tests see
// just what can be read.
QStringList texts(const QWidget* header)
{
    QStringList made;
    for (const QLabel* label : header->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            made.append(label->text());
    return made;
}

// Sets nothing but the switch; the other fields keep their defaults, which is enough for counting
// rules.
CleanupRule rule(bool enabled)
{
    CleanupRule made;
    made.enabled = enabled;
    return made;
}

} // namespace

class tst_AgentHeader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void homeForm()
    {
        AgentViewFixture fixture;
        AgentView& view = fixture.show();
        QVERIFY(texts(view.header()).contains(QStringLiteral("Aufräum-Agent")));
        QVERIFY(texts(view.header()).contains(QStringLiteral("Noch nie geprüft")));
        QPushButton* checkAll = button(view, QStringLiteral("Alles prüfen"));
        QVERIFY(checkAll);
        QCOMPARE(checkAll->toolTip(), QStringLiteral("Aufräum-Regeln und Mail-Belege prüfen"));
        // Set after the view is shown, so the header has to follow the model and not just read it
        // once.
        fixture.agent.setLastRun(QDateTime(QDate(2025, 2, 3), QTime(14, 5)));
        QVERIFY(texts(view.header()).contains(QStringLiteral("Zuletzt geprüft: 3. Feb. 2025, 14:05")));
    }

    void areaForms_data()
    {
        QTest::addColumn<AgentArea>("area");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("Aufräumen")
            << AgentArea::cleanup << QStringList{"Übersicht", "Regeln (0)", "Ordner analysieren …", "Jetzt prüfen"};
        QTest::newRow("Fotos") << AgentArea::photos << QStringList{"Übersicht", "Rezepte (0)"};
        QTest::newRow("Belege") << AgentArea::receipts
                                << QStringList{"Übersicht", "Regeln und Ablage", "Postfach prüfen"};
        QTest::newRow("Projekte") << AgentArea::projects << QStringList{"Übersicht"};
        QTest::newRow("Verlauf") << AgentArea::history << QStringList{"Übersicht"};
    }

    void areaForms()
    {
        QFETCH(AgentArea, area);
        QFETCH(QStringList, buttons);
        AgentViewFixture fixture;
        // Makes the count in "Regeln (0)" certain, whatever rules a new agent has.
        fixture.agent.setRules({});
        AgentView& view = fixture.show();
        view.setArea(area);
        QStringList shown;
        for (const QPushButton* button : view.header()->findChildren<QPushButton*>())
            shown.append(button->text());
        // Compares the whole list in order, so an extra, missing or moved button fails. The two
        // round-off buttons are of type QToolButton and do not show up in it.
        QCOMPARE(shown, buttons);
        QVERIFY(texts(view.header()).contains(title(area)));
        const QList<QToolButton*> closing = view.header()->findChildren<QToolButton*>();
        QCOMPARE(closing.size(), 2);
        QCOMPARE(closing.at(0)->toolTip(), QStringLiteral("Einstellungen"));
        QCOMPARE(closing.at(1)->toolTip(), QStringLiteral("Was der Agent kann und wie er funktioniert"));

        // The settings and guide buttons work on every page; the back button leads home.
        closing.at(0)->click();
        QCOMPARE(view.sheet(), AgentSheet::settings);
        // The sheet is cleared before the guide is opened, so each button is checked from a state
        // without a sheet.
        view.setSheet(std::nullopt);
        closing.at(1)->click();
        QVERIFY(view.showGuide());
        view.setShowGuide(false);
        button(view, QStringLiteral("Übersicht"))->click();
        QCOMPARE(view.area(), std::nullopt);
        QVERIFY(button(view, QStringLiteral("Alles prüfen")));
    }

    // The rows follow three conditions. "Alles prüfen" needs both the agent and the mail scanner
    // at rest; the two agent buttons need just the agent at rest; "Postfach prüfen" needs the mail
    // scanner at rest, the search switched on and a mail store present. In "Agent arbeitet", for
    // example, the mailbox can still be checked while the other three are off.
    void enablement_data()
    {
        QTest::addColumn<bool>("agentRunning");
        QTest::addColumn<bool>("mailRunning");
        QTest::addColumn<bool>("mailEnabled");
        QTest::addColumn<bool>("mailInstalled");
        QTest::addColumn<bool>("checkAll");
        QTest::addColumn<bool>("agentButtons"); // "Ordner analysieren …" and "Jetzt prüfen"
        QTest::addColumn<bool>("checkMail");
        QTest::newRow("alles ruhig, Mail da") << false << false << true << true << true << true << true;
        QTest::newRow("Agent arbeitet") << true << false << true << true << false << false << true;
        QTest::newRow("nur Mail arbeitet") << false << true << true << true << false << true << false;
        QTest::newRow("beide arbeiten") << true << true << true << true << false << false << false;
        QTest::newRow("Belege ausgeschaltet") << false << false << false << true << true << true << false;
        QTest::newRow("kein Mail-Programm") << false << false << true << false << true << true << false;
        QTest::newRow("weder noch") << false << false << false << false << true << true << false;
    }

    void enablement()
    {
        QFETCH(bool, agentRunning);
        QFETCH(bool, mailRunning);
        QFETCH(bool, mailEnabled);
        QFETCH(bool, mailInstalled);
        QFETCH(bool, checkAll);
        QFETCH(bool, agentButtons);
        QFETCH(bool, checkMail);
        AgentViewFixture fixture;
        // Switched on for the scan first; the value from the row follows once the scan has had its
        // chance to start.
        fixture.mail.setEnabled(true);
        fixture.mail.setMailInstalled(mailInstalled);
        if (mailRunning)
            fixture.mail.scan(); // runs until the event loop turns
        QCOMPARE(fixture.mail.running(), mailRunning);
        fixture.mail.setEnabled(mailEnabled);
        // Sets the flag without starting a scan, so the state lasts until the test clears it.
        fixture.agent.setRunning(agentRunning);
        AgentView& view = fixture.show();

        // These checks must not wait: turning the event loop would let the mail scan end, and the
        // rows with mailRunning would lose their state.
        QCOMPARE(button(view, QStringLiteral("Alles prüfen"))->isEnabled(), checkAll);
        view.setArea(AgentArea::cleanup);
        QCOMPARE(button(view, QStringLiteral("Ordner analysieren …"))->isEnabled(), agentButtons);
        QCOMPARE(button(view, QStringLiteral("Jetzt prüfen"))->isEnabled(), agentButtons);
        // The rules stay open to the user even while the agent works. The count is computed, as
        // this test leaves the agent's rules as they are.
        QVERIFY(button(view, QStringLiteral("Regeln (%1)").arg(AgentHeader::enabledRules(fixture.agent)))->isEnabled());
        view.setArea(AgentArea::receipts);
        QCOMPARE(button(view, QStringLiteral("Postfach prüfen"))->isEnabled(), checkMail);
        // Greyed out for want of a mail store or with the search switched off, the
        // button says why.
        const QString why =
            !mailInstalled ? QStringLiteral("Keine Mail-Ablage gefunden – gesucht in ~/Maildir, ~/Mail, ~/.mail, "
                                            "~/.local/share/evolution/mail/local, ~/.local/share/local-mail und "
                                            "~/.thunderbird.")
            : !mailEnabled ? QStringLiteral("Die Belege-Suche ist ausgeschaltet – einschalten unter „Regeln und "
                                            "Ablage“ mit „Belege-Suche an“.")
                           : QString();
        // In "weder noch" both reasons apply and the missing store is the one named. While a scan
        // runs the button is disabled too, but its tooltip stays empty.
        QCOMPARE(button(view, QStringLiteral("Postfach prüfen"))->toolTip(), why);
        QVERIFY(button(view, QStringLiteral("Regeln und Ablage"))->isEnabled());

        // The flags are followed live.
        fixture.agent.setRunning(false);
        // Here the event loop turns at last and the mail scan can end. "Alles prüfen" then has to
        // be enabled in every row, even with the mail search off or no store.
        QTRY_VERIFY(!fixture.mail.running());
        view.setArea(std::nullopt);
        QVERIFY(button(view, QStringLiteral("Alles prüfen"))->isEnabled());
    }

    // "Alles prüfen" takes the mail along if the search is on and a store is present; otherwise
    // the agent checks alone. "Jetzt prüfen" leaves the mail out even when it is ready.
    void checks_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("mailEnabled");
        QTest::addColumn<bool>("mailInstalled");
        QTest::addColumn<bool>("mailChecked");
        QTest::newRow("Alles prüfen, Mail bereit") << "Alles prüfen" << true << true << true;
        QTest::newRow("Alles prüfen, Belege aus") << "Alles prüfen" << false << true << false;
        QTest::newRow("Alles prüfen, ohne Mail-Programm") << "Alles prüfen" << true << false << false;
        QTest::newRow("Jetzt prüfen, Mail bereit") << "Jetzt prüfen" << true << true << false;
    }

    void checks()
    {
        QFETCH(QString, action);
        QFETCH(bool, mailEnabled);
        QFETCH(bool, mailInstalled);
        QFETCH(bool, mailChecked);
        AgentViewFixture fixture;
        fixture.mail.setEnabled(mailEnabled);
        fixture.mail.setMailInstalled(mailInstalled);
        AgentView& view = fixture.show();
        if (action == u"Jetzt prüfen")
            view.setArea(AgentArea::cleanup);
        // Both spies have to exist before the click, or the change to running would be missed.
        QSignalSpy mailRuns(&fixture.mail, &MailScanner::runningChanged);
        QSignalSpy scans(&fixture.agent, &AgentState::lastRunChanged);
        button(view, action)->click();
        // The flag is set within the click itself, so the button is already disabled and a second
        // click cannot start another scan.
        QVERIFY(fixture.agent.running());
        QVERIFY(!button(view, action)->isEnabled());
        // wait() counts only signals that come after it is called. That works because the scan is
        // still running at this point and no event loop has turned since the click.
        QVERIFY(scans.wait(60000));
        QTRY_VERIFY(!fixture.agent.running());
        TestSupport::drainQueue();
        // Where 0 is expected this passes at once, so it proves little by itself. The second drain
        // and the plain comparison after it catch a mail scan that starts late or runs twice.
        QTRY_COMPARE(mailRuns.size(), mailChecked ? 2 : 0); // on and off again
        TestSupport::drainQueue();
        QCOMPARE(mailRuns.size(), mailChecked ? 2 : 0);
    }

    // The mail check has to start and come to its end although the header that set it off is gone.
    // The spy watches the scanner, which belongs to the fixture and outlives the view.
    void checkAllGoesOnWhenTheScreenCloses()
    {
        AgentViewFixture fixture;
        fixture.mail.setEnabled(true);
        fixture.mail.setMailInstalled(true);
        fixture.show();
        QSignalSpy mailRuns(&fixture.mail, &MailScanner::runningChanged);
        fixture.view->header()->checkAll();
        fixture.view.reset();
        QTRY_COMPARE(mailRuns.size(), 2);
    }

    void cancelledChooserChangesNothing()
    {
        // Declared before the fixture and so destroyed after it: the chooser is in place for the
        // whole life of the screen.
        TestSupport::ScriptedChooser chooser;
        AgentViewFixture fixture;
        fixture.agent.setStatus(QStringLiteral("Vorher."));
        AgentView& view = fixture.show();
        view.setArea(AgentArea::cleanup);
        button(view, QStringLiteral("Ordner analysieren …"))->click();
        QCOMPARE(chooser.asked, 1);
        QCOMPARE(chooser.title, QStringLiteral("Welchen Ordner aufräumen?"));
        QCOMPARE(chooser.prompt, QStringLiteral("Analysieren"));
        // The question starts at the folder the pane is showing.
        QCOMPARE(chooser.start, fixture.model.current());
        chooser.answer(std::nullopt);
        // That nothing happens cannot be waited for, so the queue is emptied twice before the
        // state is compared.
        TestSupport::drainQueue();
        TestSupport::drainQueue();
        QVERIFY(!fixture.agent.running());
        QCOMPARE(fixture.agent.status(), QStringLiteral("Vorher."));
        QVERIFY(fixture.agent.proposals().isEmpty());
    }

    void chosenFolderIsAnalysed()
    {
        TestSupport::ScriptedChooser chooser;
        AgentViewFixture fixture;
        const QString folder = TestSupport::makeFolder(QStringLiteral("analyse"));
        TestSupport::makeTree(folder, {QStringLiteral("leer/")});
        AgentView& view = fixture.show();
        view.setArea(AgentArea::cleanup);
        button(view, QStringLiteral("Ordner analysieren …"))->click();
        // Made after the click and before the answer, so a change it records comes from the
        // answer.
        QSignalSpy running(&fixture.agent, &AgentState::runningChanged);
        chooser.answer(folder);
        // Waits for the start first. Without this the next check could pass before the analysis
        // has begun, as the agent is at rest then too.
        QTRY_VERIFY(!running.isEmpty());
        QTRY_VERIFY(!fixture.agent.running());
        QVERIFY(!fixture.agent.status().isEmpty());
    }

    void aLateChoiceChangesNothing()
    {
        TestSupport::ScriptedChooser chooser;
        AgentViewFixture fixture;
        AgentView& view = fixture.show();
        view.setArea(AgentArea::cleanup);
        button(view, QStringLiteral("Ordner analysieren …"))->click();
        // Closes the screen while the chooser is still open; the answer below then reaches a view
        // that no longer exists and must not start an analysis.
        fixture.view.reset();
        QSignalSpy running(&fixture.agent, &AgentState::runningChanged);
        chooser.answer(TestSupport::makeFolder(QStringLiteral("spaet")));
        TestSupport::drainQueue();
        TestSupport::drainQueue();
        QVERIFY(running.isEmpty());
    }

    void onlyEnabledRulesCount()
    {
        AgentViewFixture fixture;
        // Three rules, all off: a header that counted every rule would show 3 instead of 0.
        fixture.agent.setRules({rule(false), rule(false), rule(false)});
        AgentView& view = fixture.show();
        view.setArea(AgentArea::cleanup);
        QVERIFY(button(view, QStringLiteral("Regeln (0)")));
        // Changes one rule while the area stays open, so the text has to go from 0 to 1 without
        // the page being set again.
        fixture.agent.editRules([](QList<CleanupRule>& rules) { rules[1].enabled = true; });
        QVERIFY(button(view, QStringLiteral("Regeln (1)")));
        button(view, QStringLiteral("Regeln (1)"))->click();
        QCOMPARE(view.sheet(), AgentSheet::cleanupRules);
    }
};

ORVALIS_TEST_MAIN(tst_AgentHeader)
#include "tst_AgentHeader.moc"
