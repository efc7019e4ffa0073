/*
 * Drives the receipt screens (scan view, hit row, thumbnail, rules editor) against a real scanner
 * object and checks both directions: what is set on the scanner has to show in widgets that
 * already exist, and clicks and typing have to arrive in the scanner and, for rules and the
 * period, in the stored defaults. Hits are built in memory, so most cases need no mail store.
 * View, row and editor tests start from a fresh MailScreenSetup. Opener handlers, mail program,
 * language model and thumbnail cache limit are shared by the whole process, so a test that swaps
 * one puts the former value back.
 */
#include "mail/MailBoxPicker.h"
#include "mail/MailHitRow.h"
#include "mail/MailRulesEditor.h"
#include "mail/MailScanView.h"
#include "mail/MailScanner.h"
#include "core/Volumes.h"
#include "platform/Defaults.h"
#include "platform/EmptyStateView.h"
#include "platform/JsonFields.h"
#include "platform/LinesLabel.h"
#include "platform/Opener.h"
#include "platform/Paths.h"
#include "support/Buttons.h"
#include "support/FakeXdgOpen.h"
#include "support/MailFixture.h"
#include "support/ScriptedChooser.h"
#include "support/ScriptedLanguageModel.h"
#include "support/StoppingShare.h"
#include "support/TestSupport.h"
#include "support/WidgetTestMain.h"

#include "MailScreenSetup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QMessageBox>
#include <QDialog>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <QToolButton>

#include <memory>

namespace {

// Builds a hit without reading any mail. Sender, date and attachment are fixed, and rowTexts
// compares against exactly these values. The rule gets no area, and the first argument is derived
// from the subject, so hits with different subjects also differ there.
MailHit hitNamed(const QString& subject, MailDocKind kind = MailDocKind::rechnung)
{
    MailRule rule;
    rule.name = QStringLiteral("Rechnungen");
    rule.kind = kind;
    return MailHit(subject + QStringLiteral("@example.org"), subject, QStringLiteral("Muster Handel <info@muster.de>"),
                   QDateTime(QDate(2026, 10, 14), QTime(9, 30)), {QStringLiteral("rechnung.pdf")}, rule,
                   QStringLiteral("Privat"));
}

// Numbers start at 1: hits(3) gives "Rechnung 1" to "Rechnung 3", and hits(0) an empty list. The
// differing subjects matter where a test finds labels by subject or sets previews by message id.
QList<MailHit> hits(int count)
{
    QList<MailHit> list;
    for (int index = 1; index <= count; ++index)
        list.append(hitNamed(QStringLiteral("Rechnung %1").arg(index)));
    return list;
}

// Finds a button by its exact tooltip and returns the first match, or null. Callers click the
// result directly, so the help texts in the tests have to change together with those in the
// widgets.
QToolButton* toolButton(const QWidget* parent, const QString& help)
{
    for (QToolButton* button : parent->findChildren<QToolButton*>())
        if (button->toolTip() == help)
            return button;
    return nullptr;
}

// Compares the whole text, so an item that carries a suffix such as the waiting note is not found
// under its plain name; the share test goes by position for that reason.
QAction* menuItem(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Looks at what was written to the defaults, not at the scanner's list. A missing key and
// unreadable JSON both count as 0, just like a stored empty list.
qsizetype storedRuleCount(const Defaults& defaults)
{
    return QJsonDocument::fromJson(defaults.data(MailScanner::rulesKey).value_or(QByteArray())).array().size();
}

// With nothing stored, the undefined first value turns into an empty object, so a comparison fails
// on a missing field instead of reading past the list.
QJsonObject storedFirstRule(const Defaults& defaults)
{
    return QJsonDocument::fromJson(defaults.data(MailScanner::rulesKey).value_or(QByteArray()))
        .array()
        .first()
        .toObject();
}

// The id in its stored spelling; compare it with JsonFields::uuidText, not with another text form
// of the same id.
QString storedFirstId(const Defaults& defaults)
{
    return storedFirstRule(defaults).value(QStringLiteral("id")).toString();
}

// The counterpart of toolButton for buttons with a caption. It also returns the first exact match
// or null.
QToolButton* textButton(const QWidget* parent, const QString& text)
{
    for (QToolButton* button : parent->findChildren<QToolButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

// QTest runs the private slots as tests, in the order they are declared, and takes a slot ending
// in "_data" as the table for the slot of the same name. A helper added here as a slot would
// therefore run as a test of its own.
class MailScreensTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // --- Screen ---

    void emptyAndListForms()
    {
        MailScreenSetup setup;
        // The view is built before any hit exists, so the list below has to appear through the
        // scanner's change and not through the constructor.
        MailScanView view(setup.scanner, nullptr);
        QVERIFY(!view.showsList());
        // The view is not shown, which makes isVisible false for its children in any case.
        // isVisibleTo asks whether the button would be seen if the view were.
        QVERIFY(!TestSupport::buttonNamed(&view, QStringLiteral("Alle"))->isVisibleTo(&view));
        setup.scanner.setHits(hits(2));
        QVERIFY(view.showsList());
        QCOMPARE(view.rows().size(), 2);
        // Going back to no hits must also drop the rows, not just swap the screen in front of
        // them.
        setup.scanner.setHits({});
        QVERIFY(!view.showsList());
        QVERIFY(view.rows().isEmpty());
    }

    // Without a mail store, or with the search switched off, "Postfach prüfen" is
    // greyed out: the empty screen says why (and where the program looked), and no
    // more once a store is there and the search is on.
    void emptyScreenTellsWhyNothingCanBeChecked()
    {
        const QString purpose =
            QStringLiteral("„Postfach prüfen“ sucht Mails mit PDF- oder Bild-Anhang, deren Betreff oder Absender zu "
                           "deinen Regeln passt (z. B. Rechnung, Zahlungsbestätigung, PayPal). Die Anhänge werden in "
                           "Rechnungen › Jahr bzw. Zahlungsbelege › Jahr abgelegt und in der Belege-Übersicht (CSV) "
                           "eingetragen.");
        const QString noStore = QStringLiteral(
            "Keine Mail-Ablage gefunden – gesucht in ~/Maildir, ~/Mail, ~/.mail, ~/.local/share/evolution/mail/local, "
            "~/.local/share/local-mail und ~/.thunderbird.");
        QCOMPARE(MailScanner::noMailStoreText(), noStore);
        MailScreenSetup setup;
        MailScanView view(setup.scanner, nullptr);
        // Fetched once and read again after each change: the same widget has to take on the new
        // text, so replacing it with a new one would leave this pointer behind.
        const EmptyStateView* empty = view.findChild<EmptyStateView*>();
        QVERIFY(!setup.scanner.mailInstalled()); // the test's home holds no mail
        QCOMPARE(empty->title(), QStringLiteral("Rechnungen & Zahlungsbelege aus E-Mails"));
        QCOMPARE(empty->text(), noStore + QStringLiteral("\n\n") + purpose);

        // The store is created while the view is already there. The text is looked at again only
        // after the next change of the switch.
        const QString maildir = MailFixture::makeMaildir(QDir::homePath() + QStringLiteral("/Maildir"));
        // The folder lies in the home folder that later tests see too. The guard removes it even
        // when a failed check leaves the function early.
        const auto removed = qScopeGuard([&maildir] { QDir(maildir).removeRecursively(); });
        const QString off = QStringLiteral("Die Belege-Suche ist ausgeschaltet – einschalten unter „Regeln und "
                                           "Ablage“ mit „Belege-Suche an“.");
        QCOMPARE(MailScanner::switchedOffText(), off);
        // With a store present, being switched off is the one reason left, and it takes the place
        // of the missing-store text in front of the same purpose text.
        setup.scanner.setEnabled(false);
        QCOMPARE(empty->text(), off + QStringLiteral("\n\n") + purpose);
        setup.scanner.setEnabled(true);
        // With nothing in the way the reason goes together with its blank line, leaving the bare
        // purpose.
        QCOMPARE(empty->text(), purpose);
    }

    void statusFallbacks_data()
    {
        // An empty status falls back to a sentence chosen by the switch; a status with text wins
        // over both. The third row proves this for the switched-off case, where the fallback would
        // otherwise hide the count.
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        QTest::newRow("on") << true << QString()
                            << QStringLiteral("Liest die Mail-Ablage deiner Mail-Programme auf diesem Rechner – "
                                              "keine Passwörter nötig.");
        QTest::newRow("off") << false << QString()
                             << QStringLiteral("Belege-Suche ist ausgeschaltet (Regeln und Ablage).");
        QTest::newRow("status while off") << false << QStringLiteral("3 Belege gefunden")
                                          << QStringLiteral("3 Belege gefunden");
    }
    void statusFallbacks()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, status);
        QFETCH(QString, shown);
        MailScreenSetup setup;
        MailScanView view(setup.scanner, nullptr);
        setup.scanner.setEnabled(enabled);
        // Set after the switch, so the status under test is the last one written before the text
        // is read.
        setup.scanner.setStatus(status);
        QCOMPARE(view.statusText(), shown);
    }

    // A status and a subject longer than two lines show their first two, the second
    // ending in "…"; the labels stay two lines high.
    void longTextsAreCutAfterTwoLines()
    {
        MailScreenSetup setup;
        QString longText;
        // 80 words of 19 letters plus a space make about 1600 characters, far more than two lines
        // hold in a window 1000 pixels wide.
        for (int word = 0; word < 80; ++word)
            longText += QStringLiteral("Zahlungsbestätigung ");
        // Trimmed here and in the status, because the labels are found below by comparing their
        // full text.
        MailHit hit = hitNamed(longText.trimmed());
        setup.scanner.setHits({hit});
        setup.scanner.setStatus(longText.trimmed());
        MailScanView view(setup.scanner, nullptr);
        view.resize(1000, 600);
        view.show();
        // The labels get their real widths from the layout of the shown window, and the line
        // breaks below depend on those widths.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QList<LinesLabel*> labels;
        for (LinesLabel* label : view.findChildren<LinesLabel*>())
            if (label->text() == longText.trimmed())
                labels.append(label);
        // One label for the status and one for the row's subject. The count also keeps the loop
        // below from passing on an empty list.
        QCOMPARE(labels.size(), 2);
        for (LinesLabel* label : std::as_const(labels)) {
            // Breaks the text at the width the label really has, so the check follows the layout
            // and not a fixed number of characters. text() still returns the uncut text.
            const QStringList lines = label->lines(label->width());
            QCOMPARE(lines.size(), 2);
            QVERIFY(lines.last().endsWith(u'…'));
            // Two line spacings are the upper bound; a taller label would push the rows apart
            // whenever a subject is long.
            QVERIFY(label->height() <= 2 * label->fontMetrics().lineSpacing());
            QVERIFY(lines.first().startsWith(QStringLiteral("Zahlungsbestätigung")));
        }
    }

    void allAndNone()
    {
        MailScreenSetup setup;
        setup.scanner.setHits(hits(5));
        MailScanView view(setup.scanner, nullptr);
        // click() works on a button that is not on screen but does nothing on a disabled one, so
        // this also needs "Alle" to be enabled.
        TestSupport::buttonNamed(&view, QStringLiteral("Alle"))->click();
        QCOMPARE(setup.scanner.chosen().size(), 5);
        QVERIFY(std::ranges::any_of(view.findChildren<QLabel*>(),
                                    [](QLabel* label) { return label->text() == QStringLiteral("5 ausgewählt"); }));
        // The boxes follow the scanner's chosen set; nobody clicked them one by one.
        for (MailHitRow* row : view.rows())
            QVERIFY(row->findChild<QCheckBox*>()->isChecked());
        TestSupport::buttonNamed(&view, QStringLiteral("Keine"))->click();
        QVERIFY(setup.scanner.chosen().isEmpty());
        QVERIFY(std::ranges::any_of(view.findChildren<QLabel*>(),
                                    [](QLabel* label) { return label->text() == QStringLiteral("0 ausgewählt"); }));
    }

    void actionButtons()
    {
        MailScreenSetup setup;
        setup.scanner.setHits(hits(2));
        MailScanView view(setup.scanner, nullptr);
        QPushButton* hide = TestSupport::buttonNamed(&view, QStringLiteral("Ausgewählte ausblenden"));
        QPushButton* file = TestSupport::buttonNamed(&view, QStringLiteral("Ausgewählte Belege ablegen"));
        // With nothing chosen there is nothing to act on, so both buttons start disabled although
        // hits are listed.
        QVERIFY(!hide->isEnabled());
        QVERIFY(!file->isEnabled());
        setup.scanner.setChosen({setup.scanner.hits().first().id});
        QVERIFY(hide->isEnabled());
        QVERIFY(file->isEnabled());
        // A run blocks both buttons although the choice stays as it is.
        setup.scanner.setRunning(true);
        QVERIFY(!hide->isEnabled());
        QVERIFY(!file->isEnabled());
        // The choice survived the run, so the button comes back without a new tick.
        setup.scanner.setRunning(false);
        QVERIFY(file->isEnabled());
    }

    void overviewItems()
    {
        MailScreenSetup setup;
        MailScanView view(setup.scanner, nullptr);
        QMenu* menu = view.overviewMenu();
        // QMenu sends this signal just before it opens. Sending it by hand lets the items bring
        // themselves up to date without a popup, which would need a user to close it.
        Q_EMIT menu->aboutToShow();
        QStringList texts;
        for (QAction* action : menu->actions())
            texts.append(action->text());
        QCOMPARE(texts, (QStringList{QStringLiteral("Privat: Übersicht öffnen"), QStringLiteral("Privat: Ordner öffnen"),
                              QStringLiteral("Geschäftlich: Übersicht öffnen"),
                              QStringLiteral("Geschäftlich: Ordner öffnen")}));
        // An overview item needs its file to exist. A folder item stays enabled without its
        // folder, and areaFolderNotThereYet covers what it then does.
        QVERIFY(!menuItem(menu, QStringLiteral("Privat: Übersicht öffnen"))->isEnabled());
        QVERIFY(!menuItem(menu, QStringLiteral("Geschäftlich: Übersicht öffnen"))->isEnabled());
        QVERIFY(menuItem(menu, QStringLiteral("Privat: Ordner öffnen"))->isEnabled());
        // The first filing into the business area writes its overview.
        QDir().mkpath(setup.scanner.folder(MailArea::geschaeftlich));
        // Existence is what counts for the item, so one byte is enough content.
        TestSupport::writeFile(setup.scanner.overview(MailArea::geschaeftlich), "x");
        // The items are looked at again after another opening, since the file was written while
        // the menu was closed.
        Q_EMIT menu->aboutToShow();
        QVERIFY(!menuItem(menu, QStringLiteral("Privat: Übersicht öffnen"))->isEnabled());
        QVERIFY(menuItem(menu, QStringLiteral("Geschäftlich: Übersicht öffnen"))->isEnabled());
        QVERIFY(menuItem(menu, QStringLiteral("Geschäftlich: Ordner öffnen"))->isEnabled());

        // No program opens CSV files: the screen says so, as a pane does.
        {
            // Bound to this block, so the fake program is gone again before the folder items are
            // tried.
            const TestSupport::FakeXdgOpen noProgram(3);
            menuItem(menu, QStringLiteral("Geschäftlich: Übersicht öffnen"))->trigger();
            QMessageBox* notice = nullptr;
            // The assignment inside the macro is on purpose: the macro repeats the search while
            // events run until the notice turns up, and the pointer is then ready for the checks.
            QTRY_VERIFY((notice = view.findChild<QMessageBox*>()));
            QCOMPARE(notice->windowTitle(), QStringLiteral("Hinweis"));
            QCOMPARE(notice->text(), QStringLiteral("„Belege-Übersicht.csv“ konnte nicht geöffnet werden: Für diesen "
                                                    "Dateityp ist kein Programm eingerichtet."));
            // The program must have been handed the overview's path and nothing else. The path is
            // encoded as file names are, because the name contains an umlaut.
            QCOMPARE(TestSupport::readFile(noProgram.marker),
                     Paths::encode(setup.scanner.overview(MailArea::geschaeftlich)) + '\n');
            notice->close();
        }

        // The handler records the folder in place of opening it.
        QStringList opened;
        const Opener::Handler previous =
            Opener::setFolderHandler([&opened](const QString& folder) { opened.append(folder); });
        QVERIFY(QDir().mkpath(setup.scanner.folder(MailArea::privat)));
        menuItem(menu, QStringLiteral("Privat: Ordner öffnen"))->trigger();
        // Put back before the comparison, so a mismatch leaves no handler behind that points at
        // the local list. It also means that the folder has to be handed over while trigger() is
        // still running.
        Opener::setFolderHandler(previous);
        QCOMPARE(opened, QStringList{setup.scanner.folder(MailArea::privat)});
    }

    // The receipt folders on a share that stops answering: the menu opens at once, the
    // window's thread asks the share nothing, and an item whose overview waits says so
    // and shows what was known; once the share answers, the items follow it.
    void overviewItemsOnAStoppedShare()
    {
        TestSupport::StoppingShare share({QStringLiteral("Geschäftlich")}, {QStringLiteral("Belege-Übersicht.csv")});
        // A machine that cannot mount the share skips the test with the reason; without the mount
        // nothing below would be tested.
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        // Has to come after the mount, as a refresh made earlier could not know the share.
        Volumes::refresh();
        const auto refreshed = qScopeGuard([] { Volumes::refresh(); });
        MailScreenSetup setup;
        // The private area is the share's root, where the overview file lies; the business area is
        // the subfolder, which has none. So once answers come in, the private overview item is
        // enabled and the business one is not.
        setup.scanner.setPrivatePath(share.path());
        setup.scanner.setBusinessPath(share.path() + QStringLiteral("/Geschäftlich"));
        MailScanView view(setup.scanner, nullptr);
        QMenu* menu = view.overviewMenu();
        const QString waiting = QStringLiteral(" (Warte auf das Laufwerk …)");
        // By position, because the texts change while waiting. As overviewItems shows, 0 and 1 are
        // the private overview and folder, 2 and 3 the business ones.
        const auto item = [menu](int index) { return menu->actions().at(index); };
        // The share stops before the menu is opened for the first time, so the items have no
        // earlier answer to fall back on.
        share.stopAnswering();

        Q_EMIT menu->aboutToShow();
        QCOMPARE(share.askedByWindow(), QStringList());
        QCOMPARE(item(0)->text(), QStringLiteral("Privat: Übersicht öffnen") + waiting);
        QCOMPARE(item(2)->text(), QStringLiteral("Geschäftlich: Übersicht öffnen") + waiting);
        // Nothing is known about the file yet, so the item stays off. The second stop further down
        // shows the other case.
        QVERIFY(!item(0)->isEnabled());
        // A folder item does not depend on a look at the share: no waiting note, and it can be
        // used at once.
        QVERIFY(item(1)->isEnabled());
        QCOMPARE(item(1)->text(), QStringLiteral("Privat: Ordner öffnen"));
        // Opened again meanwhile: still no question of the window's.
        Q_EMIT menu->aboutToShow();
        QCOMPARE(share.askedByWindow(), QStringList());

        share.answerAgain();
        // The text changes without the menu being opened again. The 60 seconds are an upper limit;
        // the check goes on as soon as the text fits.
        QTRY_COMPARE_WITH_TIMEOUT(item(0)->text(), QStringLiteral("Privat: Übersicht öffnen"), 60000);
        QVERIFY(item(0)->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(item(2)->text(), QStringLiteral("Geschäftlich: Übersicht öffnen"), 60000);
        QVERIFY(!item(2)->isEnabled());

        // Stopped again: what was known stays on show while the folder waits.
        share.stopAnswering();
        Q_EMIT menu->aboutToShow();
        QCOMPARE(share.askedByWindow(), QStringList());
        QCOMPARE(item(0)->text(), QStringLiteral("Privat: Übersicht öffnen") + waiting);
        // The file was found in the round before, so the item stays enabled while the new question
        // waits, unlike at the first opening.
        QVERIFY(item(0)->isEnabled());
        // The share answers again and both items settle before the view and the share are taken
        // down.
        share.answerAgain();
        QTRY_COMPARE_WITH_TIMEOUT(item(0)->text(), QStringLiteral("Privat: Übersicht öffnen"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(item(2)->text(), QStringLiteral("Geschäftlich: Übersicht öffnen"), 60000);
    }

    // An area folder is made by the first filing into it. Before that its "Ordner
    // öffnen" says so in one notice and opens no tab; a file at its name is no folder
    // either; once it is there, it is shown.
    void areaFolderNotThereYet()
    {
        MailScreenSetup setup;
        MailScanView view(setup.scanner, nullptr);
        QMenu* menu = view.overviewMenu();
        // The path is only worked out here; the checks below rely on nothing having created it
        // yet.
        const QString business = setup.scanner.folder(MailArea::geschaeftlich);
        QStringList opened;
        const Opener::Handler previous =
            Opener::setFolderHandler([&opened](const QString& folder) { opened.append(folder); });
        // A guard and not a plain call at the end, since many checks follow and a failing one
        // returns early.
        const auto restore = qScopeGuard([previous] { Opener::setFolderHandler(previous); });
        // The one notice's text (else how many there are), and the notice gone.
        const auto takeNotice = [&] {
            // A count other than one comes back as a number, so the comparison with the expected
            // sentence fails and prints for example "2".
            const QList<QMessageBox*> notices = view.findChildren<QMessageBox*>();
            const QString text = notices.size() == 1 ? notices.first()->text() : QString::number(notices.size());
            // Deleted at once instead of closed: the next search for a notice would otherwise
            // still find this one and pass too soon.
            for (QMessageBox* notice : notices)
                delete notice;
            return text;
        };

        menuItem(menu, QStringLiteral("Geschäftlich: Ordner öffnen"))->trigger();
        // The notice may come after trigger() has returned, so it is waited for.
        QTRY_VERIFY(view.findChild<QMessageBox*>());
        QCOMPARE(takeNotice(),
                 QStringLiteral("Den Ordner „") + business
                     + QStringLiteral("“ gibt es noch nicht. Er wird angelegt, sobald der erste Beleg dorthin "
                                      "abgelegt wird."));
        QVERIFY(opened.isEmpty());
        // Asking for the folder must not create it; that is left to the first filing.
        QVERIFY(!QFileInfo::exists(business));

        // A plain file with the folder's name: the path exists, yet there is nothing to open as a
        // folder.
        TestSupport::writeFile(business, "kein Ordner");
        menuItem(menu, QStringLiteral("Geschäftlich: Ordner öffnen"))->trigger();
        QTRY_VERIFY(view.findChild<QMessageBox*>());
        QCOMPARE(takeNotice(), QStringLiteral("„") + business + QStringLiteral("“ ist kein Ordner."));
        QVERIFY(opened.isEmpty());

        // The file has to go first, because mkpath cannot make a folder where a file has the name.
        QVERIFY(QFile::remove(business));
        QVERIFY(QDir().mkpath(business));
        menuItem(menu, QStringLiteral("Geschäftlich: Ordner öffnen"))->trigger();
        // The list still holds a single entry, which also proves that the two refused attempts
        // opened nothing.
        QCOMPARE(opened, QStringList{business});
        QVERIFY(!view.findChild<QMessageBox*>());
    }

    void period()
    {
        MailScreenSetup setup;
        // 60 days is a valid setting without a button of its own. It has to leave all buttons
        // unchecked and not be moved to the nearest offer.
        setup.scanner.setDays(60);
        MailScanView view(setup.scanner, nullptr);
        auto* group = view.findChild<QButtonGroup*>();
        QVERIFY(group->checkedButton() == nullptr);
        // The group uses the number of days as button id, so button(365) is the one for 365 days.
        group->button(365)->click();
        QCOMPARE(setup.scanner.days(), 365);
        // The click reaches the stored defaults at once, with no separate step for saving.
        QCOMPARE(setup.defaults->value(MailScanner::daysKey).toInt(), 365);
        QVERIFY(group->button(365)->isChecked());
        QVERIFY(!group->button(30)->isChecked());
        // From one button to another, the group has to release the old one, which the first click
        // with nothing checked could not show.
        group->button(30)->click();
        QVERIFY(!group->button(365)->isChecked());
    }

    void previewSheet()
    {
        MailScreenSetup setup;
        const QString file = TestSupport::writeFile(setup.folder + QStringLiteral("/Rechnung-2026.pdf"),
                                                    MailFixture::pdf(QStringLiteral("Rechnung")));
        MailHit hit = hitNamed(QStringLiteral("Rechnung"));
        setup.scanner.setHits({hit});
        // Previews are keyed by the mail's message id, while rows are looked up by the hit's own
        // id.
        setup.scanner.setPreviews({{hit.messageID, {file}}});
        MailScanView view(setup.scanner, nullptr);
        view.show();
        QList<DocThumb*> thumbs = view.row(hit.id)->thumbs();
        QCOMPARE(thumbs.size(), 1);
        QTest::mouseClick(thumbs.first(), Qt::LeftButton);
        QDialog* sheet = view.previewSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Rechnung-2026.pdf"));
        QVERIFY(sheet->minimumWidth() >= 760 && sheet->minimumHeight() >= 600);
        // The sheet opens at 900 by 900, above the minimum checked before; the minimum only limits
        // how small it may be made.
        QCOMPARE(sheet->size(), QSize(900, 900));

        QStringList opened;
        // Records the path so that no real program starts on the test machine.
        const Opener::Handler before =
            Opener::setHandler([&opened](const QString& path) { opened.append(path); });
        TestSupport::buttonNamed(sheet, QStringLiteral("Im Standardprogramm öffnen"))->click();
        Opener::setHandler(before);
        QCOMPARE(opened, QStringList{file});
        // Opening the file elsewhere leaves the sheet up; closing it is a separate step.
        QCOMPARE(view.previewSheet(), sheet);

        // Return ends the sheet, and the view forgets both file and sheet at once. The local
        // pointer is not used after this.
        QTest::keyClick(sheet, Qt::Key_Return);
        QVERIFY(!view.previewFile());
        QVERIFY(!view.previewSheet());
    }

    void filingKeepsOtherRows()
    {
        MailScreenSetup setup;
        // Leaves out the step that moves the mail afterwards, so that this test is about filing
        // and the list alone.
        setup.scanner.setMoveAfterSave(false);
        // Set for the whole class, not for one scanner. It is put back further down, once the run
        // has ended and no longer needs it.
        MailScanner::setMailProgram(MailFixture::failingHelper(QStringLiteral("fetch")));
        const QList<MailHit> three = hits(3);
        setup.scanner.setHits(three);
        MailScanView view(setup.scanner, nullptr);
        // Remembered as a pointer: after filing, the untouched hit must still have this very
        // widget, not a new one that looks the same.
        MailHitRow* third = view.row(three.at(2).id);
        setup.scanner.setChosen({three.at(0).id, three.at(1).id});
        QSignalSpy ended(&setup.scanner, &MailScanner::runningChanged);
        QPushButton* file = TestSupport::buttonNamed(&view, QStringLiteral("Ausgewählte Belege ablegen"));
        file->click();
        // The button goes off inside the click itself. The second click below meets a disabled
        // button, which ignores it, so a double click cannot start a second run.
        QVERIFY(!file->isEnabled()); // off at the press
        file->click();               // ignored
        // Waits for the end of the run as well as for the shorter list, since the checks below
        // need both.
        QTRY_VERIFY(setup.scanner.hits().size() == 1 && !setup.scanner.running());
        MailScanner::setMailProgram({});
        QCOMPARE(view.rows(), QList<MailHitRow*>{third});
        QCOMPARE(view.row(three.at(2).id), third);
        // Hits that leave the list leave the choice too; otherwise the counter and the buttons
        // would go on counting them.
        QVERIFY(setup.scanner.chosen().isEmpty());
        QVERIFY(view.showsList());
    }

    // --- Row ---

    void rowPreviewStates_data()
    {
        QTest::addColumn<int>("files"); // -1: no entry
        QTest::addColumn<int>("thumbs");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("questionMark");
        // No entry means that the files are still being fetched, hence the spinner. An entry with
        // an empty list means that the search is over and found none, hence the question mark.
        QTest::newRow("no entry") << -1 << 0 << true << false;
        QTest::newRow("empty") << 0 << 0 << false << true;
        QTest::newRow("one file") << 1 << 1 << false << false;
        // A row shows two cards at most, so three files still give 2.
        QTest::newRow("three files") << 3 << 2 << false << false;
    }
    void rowPreviewStates()
    {
        QFETCH(int, files);
        QFETCH(int, thumbs);
        QFETCH(bool, loading);
        QFETCH(bool, questionMark);
        MailScreenSetup setup;
        MailHit hit = hitNamed(QStringLiteral("Rechnung"));
        setup.scanner.setHits({hit});
        // With -1 no entry is made at all; with 0 an entry with an empty list is. The row tells
        // these two apart.
        if (files >= 0) {
            QStringList list;
            for (int index = 0; index < files; ++index)
                list.append(TestSupport::writeFile(setup.folder + QStringLiteral("/%1.png").arg(index),
                                                   MailFixture::png()));
            setup.scanner.setPreviews({{hit.messageID, list}});
        }
        // Built straight from the scanner, without a view: the row has to read the state of its
        // previews when it is made.
        MailHitRow row(setup.scanner, hit);
        QCOMPARE(row.thumbs().size(), thumbs);
        // Found by object name and judged by presence: the marker has to be absent, not merely
        // hidden, when it does not apply.
        QCOMPARE(row.findChild<QWidget*>(QStringLiteral("loading")) != nullptr, loading);
        QCOMPARE(row.findChild<QWidget*>(QStringLiteral("noPreview")) != nullptr, questionMark);
    }

    // Loading, no file, one and two cards take the same room: the subjects line up.
    void rowSubjectsLineUp()
    {
        MailScreenSetup setup;
        const QList<MailHit> four = hits(4);
        setup.scanner.setHits(four);
        const QString png = TestSupport::writeFile(setup.folder + QStringLiteral("/bild.png"), MailFixture::png());
        // The first hit gets no entry and stays in the loading state. The last has three pictures,
        // which gives the case with two cards.
        setup.scanner.setPreviews({{four.at(1).messageID, {}},
                                   {four.at(2).messageID, {png}},
                                   {four.at(3).messageID, {png, png, png}}});
        MailScanView view(setup.scanner, nullptr);
        view.resize(1000, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QList<int> lefts;
        for (const MailHit& hit : four) {
            for (LinesLabel* label : view.row(hit.id)->findChildren<LinesLabel*>())
                if (label->text() == hit.subject)
                    lefts.append(label->mapTo(&view, QPoint(0, 0)).x());
        }
        // One subject label per row. Without this count a label that was not found would drop out
        // of the comparison unnoticed.
        QCOMPARE(lefts.size(), 4);
        for (int left : std::as_const(lefts))
            QCOMPARE(left, lefts.first());
    }

    void rowTickAndHide()
    {
        MailScreenSetup setup;
        const QList<MailHit> two = hits(2);
        setup.scanner.setHits(two);
        MailScanView view(setup.scanner, nullptr);
        // Two clicks bring the box back to its start, so both directions of the tick reach the
        // chosen set.
        MailHitRow* row = view.row(two.at(0).id);
        row->findChild<QCheckBox*>()->click();
        QCOMPARE(setup.scanner.chosen(), QSet<QUuid>{two.at(0).id});
        row->findChild<QCheckBox*>()->click();
        QVERIFY(setup.scanner.chosen().isEmpty());
        // Ticked once more so that hiding has something to take out of the choice.
        row->findChild<QCheckBox*>()->click();
        toolButton(row, QStringLiteral("Nicht mehr anzeigen – auch bei späteren Prüfungen nicht"))->click();
        QVERIFY(setup.scanner.chosen().isEmpty());
        QCOMPARE(setup.scanner.hits().size(), 1);
        // The count is the number just hidden, not the number left, though both are 1 here.
        QCOMPARE(setup.scanner.status(), QStringLiteral("1 ausgeblendet – werden nicht mehr angezeigt."));
        QCOMPARE(view.rows().size(), 1);
    }

    void rowTexts()
    {
        MailScreenSetup setup;
        // The kind differs from the rule's name "Rechnungen" on purpose: the badge has to come
        // from the kind.
        MailHit hit = hitNamed(QStringLiteral("Ihre Rechnung"), MailDocKind::zahlung);
        setup.scanner.setHits({hit});
        MailHitRow row(setup.scanner, hit);
        QStringList texts;
        for (QLabel* label : row.findChildren<QLabel*>())
            texts.append(label->text());
        QVERIFY(texts.contains(QStringLiteral("Zahlungsbeleg")));
        auto* subject = row.findChild<LinesLabel*>();
        QCOMPARE(subject->text(), QStringLiteral("Ihre Rechnung"));
        QVERIFY2(texts.contains(QStringLiteral("Muster Handel · 14. Okt. 2026 · rechnung.pdf")),
                 qPrintable(texts.join(u'|')));
    }

    void rowAreaHelp()
    {
        MailScreenSetup setup;
        MailHit hit = hitNamed(QStringLiteral("Rechnung"));
        setup.scanner.setHits({hit});
        MailScanView view(setup.scanner, nullptr);
        MailHitRow* row = view.row(hit.id);
        QToolButton* business = nullptr;
        for (QToolButton* button : row->findChildren<QToolButton*>())
            if (button->text() == QStringLiteral("Geschäftlich"))
                business = button;
        // The help sits on the widget around the two buttons, so it names the folder in force
        // wherever the pointer rests.
        QWidget* areaSwitch = business->parentWidget();
        QCOMPARE(areaSwitch->toolTip(), QStringLiteral("Ablage: ") + setup.scanner.folder(MailArea::privat));
        business->click();
        QCOMPARE(setup.scanner.hits().first().area, MailArea::geschaeftlich);
        QCOMPARE(areaSwitch->toolTip(), QStringLiteral("Ablage: ") + setup.scanner.folder(MailArea::geschaeftlich));
        // Changing the area updates the row in place; a rebuilt row would make the pointers held
        // here stale.
        QCOMPARE(view.row(hit.id), row);

        // An own folder: chip shown, switch off but still showing the area.
        setup.scanner.setCustomFolder(hit.id, setup.folder + QStringLiteral("/Steuer 2026"));
        // The chip shows just the last part of the path; its help has the full one.
        QToolButton* chip = nullptr;
        for (QToolButton* button : row->findChildren<QToolButton*>())
            if (button->text() == QStringLiteral("Steuer 2026"))
                chip = button;
        QVERIFY(chip && chip->isVisibleTo(row));
        QCOMPARE(chip->toolTip(), QStringLiteral("In ") + setup.folder +
                                      QStringLiteral("/Steuer 2026 ablegen – Klick: wieder Privat/Geschäftlich"));
        QVERIFY(!areaSwitch->isEnabled());
        // The own folder overrides the area without erasing it, so the row can return to
        // "Geschäftlich" afterwards.
        QVERIFY(business->isChecked());
        chip->click();
        // The folder is an optional that has to be unset again; an empty text would still count as
        // an own folder.
        QVERIFY(!setup.scanner.hits().first().customFolder);
        QVERIFY(areaSwitch->isEnabled());
        QVERIFY(!chip->isVisibleTo(row));
    }

    void rowChooser()
    {
        MailScreenSetup setup;
        MailHit hit = hitNamed(QStringLiteral("Ihre „Rechnung“ Nr. 5"));
        setup.scanner.setHits({hit});
        MailScanView view(setup.scanner, nullptr);
        QToolButton* folder = toolButton(view.row(hit.id), QStringLiteral("Frei wählbaren Ordner nur für diesen Beleg"));
        // Takes the place of the folder dialog: it keeps title, prompt and start folder, and
        // answer() plays the user's reply.
        TestSupport::ScriptedChooser chooser;
        folder->click();
        // The subject has quotation marks of its own and goes into the title unchanged, so the
        // marks are nested.
        QCOMPARE(chooser.title, QStringLiteral("Ordner für „Ihre „Rechnung“ Nr. 5“"));
        QCOMPARE(chooser.prompt, QStringLiteral("Hier ablegen"));
        QVERIFY(!chooser.start);
        chooser.answer(QStringLiteral("/tmp/eins"));
        // Lets queued work finish before the scanner is read, as the answer need not have arrived
        // when answer() returns.
        TestSupport::drainQueue();
        QCOMPARE(setup.scanner.hits().first().customFolder, QStringLiteral("/tmp/eins"));
        // Looked up afresh to show that a row with an own folder still offers the button and can
        // take another one.
        folder = toolButton(view.row(hit.id), QStringLiteral("Frei wählbaren Ordner nur für diesen Beleg"));
        folder->click();
        chooser.answer(QStringLiteral("/tmp/zwei"));
        TestSupport::drainQueue();
        QCOMPARE(setup.scanner.hits().first().customFolder, QStringLiteral("/tmp/zwei"));
        folder->click();
        // No value means that the user cancelled. The earlier choice stays; cancelling is not a
        // way to clear it.
        chooser.answer(std::nullopt);
        TestSupport::drainQueue();
        QCOMPARE(setup.scanner.hits().first().customFolder, QStringLiteral("/tmp/zwei"));

        // The hit leaves the list while the chooser is open: the answer lands nowhere.
        folder->click();
        // The late answer belongs to a hit that is gone. It must neither bring the hit back nor
        // land on another one.
        setup.scanner.hide({hit.id});
        chooser.answer(QStringLiteral("/tmp/drei"));
        TestSupport::drainQueue();
        QVERIFY(setup.scanner.hits().isEmpty());
        QVERIFY(view.rows().isEmpty());
    }

    void docThumb_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("made");
        QTest::newRow("PDF") << MailFixture::pdf(QStringLiteral("Rechnung 42")) << QStringLiteral("r.pdf") << true;
        QTest::newRow("PNG") << MailFixture::png() << QStringLiteral("b.png") << true;
        // Starts like a PDF but has no readable content, so the attempt fails in the reading and
        // not for a wrong file ending.
        QTest::newRow("broken") << QByteArray("%PDF-kaputt") << QStringLiteral("k.pdf") << false;
    }
    void docThumb()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        QFETCH(bool, made);
        const QString file = TestSupport::writeFile(TestSupport::makeFolder(QStringLiteral("thumb")) + u'/' + name,
                                                    content);
        DocThumb thumb(file);
        QCOMPARE(thumb.toolTip(), QStringLiteral("Klick: groß ansehen"));
        // Attached before the thumbnail is shown, so the signal cannot slip by. Its one value
        // tells whether a picture was made.
        QSignalSpy tried(&thumb, &DocThumb::tried);
        thumb.show();
        QVERIFY(tried.wait(TestSupport::kPatience));
        QCOMPARE(tried.first().first().toBool(), made);
        QCOMPARE(!thumb.image().isNull(), made);
        // 352 pixels is the limit in both directions, so a large page has to be scaled down to fit
        // inside the square.
        if (made)
            QVERIFY(thumb.image().width() <= 352 && thumb.image().height() <= 352);
        // A file without a thumbnail keeps its spinner.
        QCOMPARE(thumb.findChild<QWidget*>()->isVisible(), !made);
    }

    // The session's thumbnails stay within their limit; the least recently shown go.
    void docThumbCacheLimit()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("cache"));
        QStringList files;
        for (const QString& name : {QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")})
            files.append(TestSupport::writeFile(folder + u'/' + name, MailFixture::png()));
        // Shows a file once and returns the size of its picture, or 0 on failure. The widget is
        // gone on return, so just the cache can still hold the picture. The calls below pass files
        // that are not cached at that moment, so a thumbnail is really made.
        const auto made = [](const QString& file) {
            DocThumb thumb(file);
            QSignalSpy tried(&thumb, &DocThumb::tried);
            thumb.show();
            return tried.wait(TestSupport::kPatience) && tried.first().first().toBool() ? thumb.image().sizeInBytes() : qsizetype(0);
        };
        const qsizetype bytes = made(files.at(0));
        QVERIFY(bytes > 0);
        // Room for exactly two, as the three files have the same content and so the same size.
        // Pictures left by earlier tests were shown longer ago and go first.
        DocThumb::setCacheLimit(2 * bytes);
        QCOMPARE(made(files.at(1)), bytes);
        QVERIFY(DocThumb::isCached(files.at(0)) && DocThumb::isCached(files.at(1)));
        {
            // Creating the widget is enough to get the picture and to count as a showing. The
            // order is now b, then a, so the third file pushes out b and not the older a.
            const DocThumb again(files.at(0)); // shown again: taken from the cache
            QVERIFY(!again.image().isNull());
        }
        QCOMPARE(made(files.at(2)), bytes);
        // Back to the default before the checks, so a failure leaves no tiny limit for later
        // tests. Raising the limit drops nothing and does not bring b back.
        DocThumb::setCacheLimit(DocThumb::defaultCacheBytes);
        QVERIFY(DocThumb::isCached(files.at(0)));
        QVERIFY(!DocThumb::isCached(files.at(1)));
        QVERIFY(DocThumb::isCached(files.at(2)));
        // One gone from the cache is made again when shown.
        QCOMPARE(made(files.at(1)), bytes);
    }

    // --- Editor ---

    void editorRuleList()
    {
        MailScreenSetup setup;
        // The arguments after the scanner are the function to call on closing and a flag; with
        // true the editor has no button for going back, as editorEnablement shows.
        MailRulesEditor editor(setup.scanner, {}, true);
        // A fresh scanner starts with the three built-in rules.
        QCOMPARE(editor.rows().size(), 3);
        TestSupport::buttonNamed(&editor, QStringLiteral("Neue Regel"))->click();
        QCOMPARE(setup.scanner.rules().size(), 4);
        const MailRule added = setup.scanner.rules().last();
        QCOMPARE(added.name, QStringLiteral("Neue Regel"));
        QCOMPARE(added.kind, MailDocKind::rechnung);
        // The optional parts are unset, not empty. editorRuleFields depends on that difference.
        QVERIFY(added.enabled && !added.automatic && !added.exclude && !added.area);
        QCOMPARE(added.target, MailScanner::base() + QStringLiteral("/Rechnungen/{Jahr}"));
        QCOMPARE(editor.rows().last()->id(), added.id);
        TestSupport::buttonNamed(&editor, QStringLiteral("Neue Regel"))->click();
        // Three built-in rules and two new ones.
        QCOMPARE(storedRuleCount(*setup.defaults), 5);

        // Last to top, stored at once; the rows keep their widgets.
        MailRuleRow* last = editor.rows().last();
        const QUuid lastId = last->id();
        // Takes row positions: of the five rules, the one at position 4, the last, goes to
        // position 0.
        editor.moveRules({4}, 0);
        QCOMPARE(setup.scanner.rules().first().id, lastId);
        QCOMPARE(editor.rows().first(), last);
        QCOMPARE(storedFirstId(*setup.defaults), JsonFields::uuidText(lastId));

        // Delete.
        toolButton(last, QStringLiteral("Regel löschen"))->click();
        // The rule is gone from the scanner at once, its row a little later: the clicked button
        // sits inside that row, which has to outlast its own click.
        QCOMPARE(setup.scanner.rules().size(), 4);
        QTRY_COMPARE(editor.rows().size(), 4);

        // Restore: five user rules become the three built-in ones with new ids.
        TestSupport::buttonNamed(&editor, QStringLiteral("Neue Regel"))->click();
        QSet<QUuid> before;
        // Collected after the list is back to five, so it includes the built-in rules that are
        // still there. They too have to come back under new ids.
        for (const MailRule& rule : setup.scanner.rules())
            before.insert(rule.id);
        TestSupport::buttonNamed(&editor, QStringLiteral("Standard-Regeln wiederherstellen"))->click();
        QCOMPARE(setup.scanner.rules().size(), 3);
        for (const MailRule& rule : setup.scanner.rules())
            QVERIFY(!before.contains(rule.id));
        QCOMPARE(storedRuleCount(*setup.defaults), 3);
        // No waiting needed here, since the clicked button is not part of the rows that go.
        QCOMPARE(editor.rows().size(), 3);
    }

    void editorRuleFields()
    {
        MailScreenSetup setup;
        // Starts from an empty list, so the new rule is the first one in the editor, the scanner
        // and the store alike.
        setup.scanner.setRules({});
        MailRulesEditor editor(setup.scanner, {}, true);
        editor.show();
        editor.activateWindow();
        // A widget receives the application's focus only in the active window, so the focus check
        // below needs this first.
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        TestSupport::buttonNamed(&editor, QStringLiteral("Neue Regel"))->click();
        MailRuleRow* row = editor.rows().first();

        // Typing keeps the focus in the name while each keystroke stores the list.
        row->nameField()->setFocus();
        // Without the jump to the end the X would go in front and give "XNeue Regel".
        QTest::keyClick(row->nameField(), Qt::Key_End); // a field not typed in shows its start
        QTest::keyClicks(row->nameField(), QStringLiteral("X"));
        QCOMPARE(setup.scanner.rules().first().name, QStringLiteral("Neue RegelX"));
        // Storing must not rebuild the rows; otherwise the field would lose focus and cursor
        // between two keystrokes.
        QCOMPARE(QApplication::focusWidget(), row->nameField());
        QCOMPARE(editor.rows().first(), row);

        // "Nicht wenn": typed then cleared stores an empty text.
        QTest::keyClicks(row->excludeField(), QStringLiteral("a"));
        QTest::keyClick(row->excludeField(), Qt::Key_Backspace);
        QCOMPARE(setup.scanner.rules().first().exclude, QString());
        // Set but empty is kept apart from never typed in, which is unset as in a new rule.
        QVERIFY(setup.scanner.rules().first().exclude.has_value());
        // "absent" comes back if the key is missing, so the empty text proves that the key was
        // written.
        QCOMPARE(storedFirstRule(*setup.defaults).value(QStringLiteral("exclude")).toString(QStringLiteral("absent")),
                 QString());

        // Area none shows "Privat"; picking makes it explicit.
        QToolButton* privat = textButton(row, QStringLiteral("Privat"));
        QToolButton* business = textButton(row, QStringLiteral("Geschäftlich"));
        QVERIFY(privat->isChecked());
        // "Privat" already looks chosen although nothing is set. The detour makes the second click
        // a real change, which then stores the area.
        business->click();
        privat->click();
        QCOMPARE(setup.scanner.rules().first().area, MailArea::privat);
        // The rule's target is shortened for display: the base folder is left out and
        // "/Rechnungen/{Jahr}" reads "Rechnungen › Jahr".
        QVERIFY(std::ranges::any_of(row->findChildren<QLabel*>(),
                                    [](QLabel* l) { return l->text() == QStringLiteral("→ Rechnungen › Jahr"); }));
    }

    void editorEnablement()
    {
        MailScreenSetup setup;
        MailRulesEditor editor(setup.scanner, {}, true);
        QVERIFY(!TestSupport::buttonNamed(&editor, QStringLiteral("Fertig – zurück zu den Belegen")));
        // Fields not typed in show the start of their texts.
        for (const QLineEdit* field : editor.findChildren<QLineEdit*>())
            QCOMPARE(field->cursorPosition(), 0);
        auto checkNamed = [&editor](const QString& text) {
            for (QCheckBox* box : editor.findChildren<QCheckBox*>())
                if (box->text() == text)
                    return box;
            return static_cast<QCheckBox*>(nullptr);
        };
        // Both settings start switched on, so one click each turns them off.
        checkNamed(QStringLiteral("Belege-Suche an"))->click();
        QVERIFY(!setup.scanner.enabled());
        QVERIFY(!checkNamed(QStringLiteral("Täglich prüfen"))->isEnabled());
        checkNamed(QStringLiteral("Nach dem Ablegen Mail verschieben nach"))->click();
        QVERIFY(!setup.scanner.moveAfterSave());
        QLineEdit* archive = nullptr;
        for (QLineEdit* field : editor.findChildren<QLineEdit*>())
            if (field->placeholderText() == QStringLiteral("Ordnername"))
                archive = field;
        QVERIFY(!archive->isEnabled());
        // The switched-off field keeps its folder name, so switching on again does not mean typing
        // it anew.
        QCOMPARE(archive->text(), QStringLiteral("Belege abgelegt"));

        // The editor fits the agent window's sheet.
        QVERIFY2(editor.minimumSizeHint().width() <= 980, qPrintable(QString::number(editor.minimumSizeHint().width())));

        int closed = 0;
        // A second editor on the same scanner, with the flag off: it has the button for going back
        // and calls the given function once per press.
        MailRulesEditor alone(setup.scanner, [&closed] { ++closed; }, false);
        TestSupport::buttonNamed(&alone, QStringLiteral("Fertig – zurück zu den Belegen"))->click();
        QCOMPARE(closed, 1);
    }

    // Thousands of found receipts make a screenful of row widgets: the rows in sight
    // show their hits in list order, a hit far down is scrolled into sight on asking,
    // and ticks and previews reach the rows in sight.
    void aLongListLaysOutAScreenful()
    {
        MailScreenSetup setup;
        MailScanView view(setup.scanner, nullptr);
        view.resize(1100, 760);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QList<MailHit> many = hits(2000);
        setup.scanner.setHits(many);
        // Counts the row widgets that exist, in sight or not. Two thousand hits may not make more
        // than twenty.
        const int widgets = int(view.findChildren<MailHitRow*>().size());
        QVERIFY2(widgets > 0 && widgets <= 20, qPrintable(QString::number(widgets)));
        QList<QUuid> shown;
        for (MailHitRow* row : view.rows())
            shown.append(row->id());
        QCOMPARE(shown.first(), many.first().id);
        QCOMPARE(shown.at(1), many.at(1).id);
        // Asking for a row moves the list to it, so this call changes what is on screen.
        MailHitRow* far = view.row(many.at(1500).id);
        QVERIFY(far);
        QCOMPARE(far->id(), many.at(1500).id);
        QVERIFY(far->isVisible());
        // Checked again after the jump: scrolling must not add rows on top of the old ones.
        QVERIFY(view.findChildren<MailHitRow*>().size() <= 20);
        setup.scanner.setChosen({many.at(1500).id});
        QVERIFY(far->findChild<QCheckBox*>()->isChecked());
        // An entry with an empty list, so the row has to change from loading to the question mark
        // while it is in sight.
        setup.scanner.setPreviews({{many.at(1500).messageID, {}}});
        QVERIFY(far->findChild<QWidget*>(QStringLiteral("noPreview")));
    }

    // Without an on-device model the naming switch is off and disabled and says what
    // happens instead; with one it is the plain switch of the setting.
    void aiSwitchTellsWhetherAModelIsThere_data()
    {
        QTest::addColumn<bool>("model");
        QTest::newRow("kein Modell") << false;
        QTest::newRow("Modell vorhanden") << true;
    }

    void aiSwitchTellsWhetherAModelIsThere()
    {
        QFETCH(bool, model);
        // Holds on to the present model while another one is set, so the guard can put back the
        // same object.
        const std::shared_ptr<LanguageModel> system = LanguageModel::current();
        if (model)
            LanguageModel::setCurrent(std::make_shared<ScriptedLanguageModel>());
        const auto restore = qScopeGuard([system] { LanguageModel::setCurrent(system); });
        // The table row without a model swaps nothing and relies on the present model being
        // unavailable. This check makes that a condition of the test.
        QVERIFY(LanguageModel::current()->isAvailable() == model);
        MailScreenSetup setup;
        // The setting is on from the start, so a switch that shows off below can only come from
        // the missing model.
        QVERIFY(setup.scanner.aiNaming());
        MailRulesEditor editor(setup.scanner, {}, true);
        // Shown because the note is judged by isVisible, which is false for children of a hidden
        // window.
        editor.show();
        QCheckBox* ai = nullptr;
        for (QCheckBox* box : editor.findChildren<QCheckBox*>())
            if (box->text() == QStringLiteral("KI benennt Belege (Firma, Betrag)"))
                ai = box;
        QVERIFY(ai);
        const QString note =
            QStringLiteral("Kein KI-Modell auf diesem Rechner – Belege werden nach Absender und Betreff benannt.");
        QLabel* shown = nullptr;
        for (QLabel* label : editor.findChildren<QLabel*>())
            if (label->text() == note && label->isVisible())
                shown = label;
        QCOMPARE(ai->isEnabled(), model);
        QCOMPARE(ai->isChecked(), model);
        QCOMPARE(shown != nullptr, !model);
        // The same sentence appears as label and as help, and with a model there is no help at
        // all.
        QCOMPARE(ai->toolTip(), model ? QString() : note);
        if (model) {
            ai->click();
            QVERIFY(!setup.scanner.aiNaming());
        }
        // The stored choice is kept either way.
        QCOMPARE(setup.scanner.aiNaming(), !model);
    }

    void editorFolderChooser()
    {
        MailScreenSetup setup;
        MailRulesEditor editor(setup.scanner, {}, true);
        TestSupport::ScriptedChooser chooser;
        // The rows for the two areas have the same button, so the search starts at the row named
        // after the area.
        QWidget* row = editor.findChild<QWidget*>(QStringLiteral("Geschäftlich"));
        TestSupport::buttonNamed(row, QStringLiteral("Wählen …"))->click();
        QCOMPARE(chooser.title, QStringLiteral("Ordner für Geschäftlich-Belege"));
        QCOMPARE(chooser.prompt, QStringLiteral("Wählen"));
        // The folder need not exist on the test machine; its path is taken over as text.
        chooser.answer(QStringLiteral("/srv/belege"));
        TestSupport::drainQueue();
        QCOMPARE(setup.scanner.businessPath(), QStringLiteral("/srv/belege"));
        QCOMPARE(row->findChild<QLineEdit*>()->text(), QStringLiteral("/srv/belege"));
        // Compared with the editor's own choice of symbol for this path, so the test holds
        // whichever symbol that is.
        QCOMPARE(row->findChild<QLabel*>(QStringLiteral("symbol"))->property("symbol").toString(),
                 MailRulesEditor::folderSymbol(QStringLiteral("/srv/belege")));
    }
};

// The test class is declared in a .cpp, so the code moc makes for it is included below; without
// that the slots and the meta-object would be missing when linking.
ORVALIS_TEST_MAIN(MailScreensTest)
#include "tst_MailScreens.moc"
