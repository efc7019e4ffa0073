/*
 * Checks how requests set on a BrowserModel turn into window-modal dialogs and how closing a
 * dialog feeds back into the model. Most tests make a folder, build the model on it and a Dialogs
 * over both the model and the shared host widget, set a request, wait until shown() names the
 * expected presentation, then act on dialog() as a user would. The outcome is read from the
 * model's request fields, the folder on disk or the number of folderLoaded signals. Opening and
 * closing are awaited with the QTRY macros, while the effect of a click on the model is mostly
 * compared at once. The model is built first and must outlive the Dialogs, whose end may still
 * answer an open question in it.
 */
#include "app/Dialogs.h"
#include "app/OrvalisApp.h"
#include "core/BrowserModel.h"
#include "core/PaneWait.h"
#include "core/Volumes.h"
#include "features/BatchRenameSheet.h"
#include "features/PropertiesView.h"
#include "places/FolderStyleSheet.h"
#include "places/IconStore.h"
#include "support/Buttons.h"
#include "support/StoppingShare.h"
#include "support/WidgetTestMain.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

class tst_Dialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_host;

    // An entry with a trailing slash becomes a folder, one without becomes a file; the tests rely
    // on this to mix both in one list.
    QString folderWith(const QStringList& entries)
    {
        const QString folder = TestSupport::makeFolder();
        TestSupport::makeTree(folder, entries);
        return folder;
    }

private Q_SLOTS:
    // QtTest calls this before each test function and again before each data row, so no row
    // inherits a host with dialogs left over from the row before.
    void init()
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(600, 400);
        m_host->show();
    }

    void cleanup()
    {
        // Destroying the host also deletes the child widgets it still has, such as an alert box a
        // failed row left open.
        m_host.reset();
    }

    void severalRequestsAreShownOneAfterAnother()
    {
        const QString folder = folderWith({QStringLiteral("a.txt"), QStringLiteral("Ordner/")});
        BrowserModel model(folder);
        Dialogs dialogs(model, m_host.get());
        // Filled by the signal, not by polling, so a presentation too short for a QTRY check to
        // catch is still on record.
        QList<Dialogs::Presentation> order;
        connect(&dialogs, &Dialogs::presented, this, [&](Dialogs::Presentation p) { order.append(p); });

        // The four requests are set before the test waits for any of them, in exactly the reverse
        // of the expected order. The order shown therefore can't come from the order of arrival:
        // the folder style goes first and the notice last.
        model.setErrorMessage(QStringLiteral("Etwas ging schief."));
        model.setRenameTarget(model.items().first());
        model.setPropertiesTarget(QStringList{folder + QStringLiteral("/a.txt")});
        model.setStyleTarget(folder + QStringLiteral("/Ordner"));

        const QList<Dialogs::Presentation> expected{Dialogs::Presentation::folderStyle,
                                                     Dialogs::Presentation::properties, Dialogs::Presentation::rename,
                                                     Dialogs::Presentation::notice};
        // Each pass closes one dialog, and only that lets the next request through. If reject()
        // cleared more than its own request, a later pass would time out waiting for its
        // presentation.
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QTRY_COMPARE(dialogs.shown(), expected.at(i));
            // Visibility is awaited apart from shown(), which may name the presentation before its
            // dialog is on screen.
            QTRY_VERIFY(dialogs.dialog()->isVisible());
            QCOMPARE(dialogs.dialog()->windowModality(), Qt::WindowModal);
            // Dismissed by the user (Escape): only the request is cleared.
            dialogs.dialog()->reject();
        }
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::none);
        // An exact match of the recorded list means that no request was presented twice and that
        // the closing itself was not announced as a presentation.
        QCOMPARE(order, expected);
        QCOMPARE(model.styleTarget(), std::nullopt);
        QCOMPARE(model.propertiesTarget(), std::nullopt);
        QCOMPARE(model.renameTarget(), std::nullopt);
        QCOMPARE(model.errorMessage(), std::nullopt);
    }

    // The request is taken back in the model here, not dismissed in the dialog. The sheet has to
    // follow the model and must not set the request again while it closes.
    void withdrawnRequestClosesItsPresentation()
    {
        BrowserModel model(folderWith({QStringLiteral("a.txt")}));
        Dialogs dialogs(model, m_host.get());
        model.setShowSendToEditor(true);
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::sendToEditor);
        // The sheet may be deleted once it closes, so a plain pointer could dangle in the check
        // below. The QPointer turns null instead, and either a deleted or a hidden sheet counts as
        // closed.
        QPointer<QDialog> sheet = dialogs.dialog();
        QTRY_VERIFY(sheet->isVisible());
        model.setShowSendToEditor(false);
        QTRY_VERIFY(sheet.isNull() || !sheet->isVisible());
        // Compared without waiting: as soon as the sheet is gone, shown() must already say none.
        QCOMPARE(dialogs.shown(), Dialogs::Presentation::none);
        QCOMPARE(model.showSendToEditor(), false);
    }

    // Leaves the sheets in four ways and follows one running count of reloads: 0 after a bare
    // done(), 1 after the batch sheet's button, 2 after its reject(), 3 after the style sheet's
    // button. The counts build on each other, so a step put in between shifts the ones after it.
    void ownCloseActionReloadsTheSystemCloseDoesNot()
    {
        const QString folder = folderWith({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        BrowserModel model(folder);
        Dialogs dialogs(model, m_host.get());
        // Attached after the model is built, so the load that first filled the list is not
        // counted.
        QSignalSpy loaded(&model, &BrowserModel::folderLoaded);

        model.setBatchRename(QStringList{folder + QStringLiteral("/a.txt"), folder + QStringLiteral("/b.txt")});
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::batchRename);
        QVERIFY(qobject_cast<BatchRenameSheet*>(dialogs.dialog()));
        // QDialog::reject() is virtual and ends in done(). Calling done() directly skips what the
        // sheet ties to reject(), so the request is cleared but the folder is not loaded again.
        dialogs.dialog()->done(QDialog::Rejected); // closed past the sheet's own actions
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::none);
        QCOMPARE(model.batchRename(), std::nullopt);
        QCOMPARE(loaded.count(), 0);

        model.setBatchRename(QStringList{folder + QStringLiteral("/a.txt")});
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::batchRename);
        TestSupport::buttonNamed(dialogs.dialog(), QStringLiteral("Abbrechen"))->click();
        // No waiting here: the click itself must clear the request and reload, before the sheet
        // has finished closing, which is awaited two checks further on.
        QCOMPARE(model.batchRename(), std::nullopt);
        QCOMPARE(loaded.count(), 1); // reloaded at once
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::none);

        // Escape is the batch sheet's own leave action.
        model.setBatchRename(QStringList{folder + QStringLiteral("/a.txt"), folder + QStringLiteral("/b.txt")});
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::batchRename);
        // The same result code as the done() above, but through reject(), and this time the count
        // goes up.
        dialogs.dialog()->reject();
        QCOMPARE(model.batchRename(), std::nullopt);
        QCOMPARE(loaded.count(), 2);
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::none);

        model.setStyleTarget(folder);
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::folderStyle);
        // The static_cast rests on the shown() check just before it; url() proves that the sheet
        // was opened for the requested folder.
        QCOMPARE(static_cast<FolderStyleSheet*>(dialogs.dialog())->url(), folder);
        TestSupport::buttonNamed(dialogs.dialog(), QStringLiteral("Abbrechen"))->click();
        QCOMPARE(model.styleTarget(), std::nullopt);
        QCOMPARE(loaded.count(), 3);
    }

    // Applies the style sheet without changing anything in it. The model shows the parent, while
    // the icon files go into the folder inside it, so the reload concerns the parent's list, where
    // the new icon is to appear.
    void styleSheetWritesTheIconAndShowsIt()
    {
        const QString parent = folderWith({QStringLiteral("Projekt/")});
        const QString folder = parent + QStringLiteral("/Projekt");
        BrowserModel model(parent);
        Dialogs dialogs(model, m_host.get());
        QSignalSpy loaded(&model, &BrowserModel::folderLoaded);
        model.setStyleTarget(folder);
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::folderStyle);
        TestSupport::buttonNamed(dialogs.dialog(), QStringLiteral("Übernehmen"))->click();
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::none);
        QCOMPARE(model.styleTarget(), std::nullopt);
        // Exactly one reload: a second one, for instance from the closing of the sheet, would fail
        // here.
        QCOMPARE(loaded.count(), 1);
        // Two files carry the icon, the .directory entry and the picture itself, and IconStore
        // must recognise the folder from them.
        QVERIFY(TestSupport::exists(folder + QStringLiteral("/.directory")));
        QVERIFY(TestSupport::exists(folder + QStringLiteral("/.orvalis-ordnersymbol.png")));
        QVERIFY(IconStore::hasCustomIcon(folder));
    }

    // An empty list is a request that is set, unlike std::nullopt, so a sheet does open. It is a
    // bare dialog and not a PropertiesView, and it must still clear the request when dismissed.
    void emptyPropertiesListGivesAnEmptySheet()
    {
        BrowserModel model(folderWith({}));
        Dialogs dialogs(model, m_host.get());
        model.setPropertiesTarget(QStringList{});
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::properties);
        QVERIFY(!qobject_cast<PropertiesView*>(dialogs.dialog()));
        // findChildren() searches at every depth, so an empty result means that the sheet has no
        // widgets at all.
        QVERIFY(dialogs.dialog()->findChildren<QWidget*>().isEmpty());
        // Without a button to click, reject() is the way out, the same as Escape.
        dialogs.dialog()->reject();
        QTRY_COMPARE(model.propertiesTarget(), std::nullopt);
    }

    // "Abbrechen" of a new folder's name takes the folder back while nothing was put
    // in it; a filled one stays, and so does an empty folder that was there before.
    void cancellingTheNameOfANewFolder_data()
    {
        // The first column picks how the rename starts: newFolder() when true, beginRename() on an
        // existing folder when false. The second puts a file into the folder while the prompt is
        // open, and the third says whether the folder must survive the cancel.
        QTest::addColumn<bool>("made");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<bool>("kept");
        QTest::newRow("neu und leer") << true << false << false;
        QTest::newRow("neu, inzwischen gefüllt") << true << true << true;
        QTest::newRow("schon da und leer") << false << false << true;
    }

    void cancellingTheNameOfANewFolder()
    {
        QFETCH(bool, made);
        QFETCH(bool, filled);
        QFETCH(bool, kept);
        // The folder that was there before gets the very name newFolder() gives, so both ways end
        // at the same path and differ only in who made the folder.
        const QString folder = folderWith(made ? QStringList() : QStringList{QStringLiteral("Neuer Ordner/")});
        const QString fresh = folder + QStringLiteral("/Neuer Ordner");
        BrowserModel model(folder);
        Dialogs dialogs(model, m_host.get());
        if (made)
            model.newFolder();
        else
            model.beginRename(model.items().constFirst());
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::rename);
        auto* prompt = qobject_cast<QInputDialog*>(dialogs.dialog());
        QVERIFY(prompt);
        QCOMPARE(prompt->windowTitle(), QStringLiteral("Umbenennen"));
        // Wide enough for its title in a window manager's larger title font beside the
        // title bar's buttons, not cut to "Umbene…".
        QFont bold = prompt->font();
        bold.setBold(true);
        // A 10 point font becomes 12.5 points here; the 140 pixels added below leave room for the
        // title bar's buttons.
        bold.setPointSizeF(bold.pointSizeF() * 1.25);
        // Waited for because the width may settle only after the prompt is shown; on failure the
        // actual width is printed.
        QTRY_VERIFY2(prompt->width() >= QFontMetrics(bold).horizontalAdvance(prompt->windowTitle()) + 140,
                     qPrintable(QString::number(prompt->width())));
        QCOMPARE(prompt->labelText(), QStringLiteral("Name"));
        QCOMPARE(prompt->textValue(), QStringLiteral("Neuer Ordner"));
        QVERIFY(TestSupport::buttonNamed(prompt, QStringLiteral("Umbenennen")));
        // Written straight to disk behind the model's back. The decision to keep the folder must
        // therefore rest on its content at the moment of the cancel, not on the list the model
        // read earlier.
        if (filled)
            TestSupport::writeFile(fresh + QStringLiteral("/Notiz.txt"), "x");
        TestSupport::buttonNamed(prompt, QStringLiteral("Abbrechen"))->click();
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::none);
        QCOMPARE(model.renameTarget(), std::nullopt);
        QCOMPARE(QFileInfo(fresh).isDir(), kept);
        // The list must agree with the disk: one entry if the folder stayed, none if it was taken
        // back.
        QCOMPARE(model.items().size(), kept ? 1 : 0);
        QCOMPARE(model.errorMessage(), std::nullopt);
    }

    // The prompt offers the name without its extension for typing over; a folder's
    // whole name, dots and all.
    void renamingPreselectsTheNameWithoutItsExtension_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("selected");
        // Only the last extension is left out, so of "Bericht.final.pdf" the first 13 characters
        // are selected. The leading dot of ".bashrc" starts no extension, and a folder's ".alt" is
        // part of its name.
        QTest::newRow("Datei") << QStringLiteral("Bericht.final.pdf") << QStringLiteral("Bericht.final");
        QTest::newRow("ohne Endung") << QStringLiteral("LIESMICH") << QStringLiteral("LIESMICH");
        QTest::newRow("versteckte Datei") << QStringLiteral(".bashrc") << QStringLiteral(".bashrc");
        QTest::newRow("Ordner mit Punkt") << QStringLiteral("Projekt.alt/") << QStringLiteral("Projekt.alt");
    }

    void renamingPreselectsTheNameWithoutItsExtension()
    {
        QFETCH(QString, entry);
        QFETCH(QString, selected);
        const QString folder = folderWith({entry});
        BrowserModel model(folder);
        // Without this, ".bashrc" would not be among the items and the size check below would fail
        // for its row.
        model.setShowHidden(true);
        Dialogs dialogs(model, m_host.get());
        QCOMPARE(model.items().size(), 1);
        model.beginRename(model.items().constFirst());
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::rename);
        auto* field = dialogs.dialog()->findChild<QLineEdit*>();
        QVERIFY(field);
        // Awaited since the selection may be set only after shown() already reports the rename
        // prompt.
        QTRY_COMPARE(field->selectedText(), selected);
        // Together with the selected text this pins the range: it starts at the first character
        // and stops before the extension.
        QCOMPARE(field->selectionStart(), 0);
        dialogs.dialog()->reject();
    }

    // Follows one refused name through three steps: the prompt hands its text to the model, the
    // model rejects it and drops the rename request, and the error message it sets instead opens
    // the notice.
    void refusedNameOpensTheNotice()
    {
        const QString folder = folderWith({});
        BrowserModel model(folder);
        Dialogs dialogs(model, m_host.get());
        // The folder is on disk before its name is confirmed, which is why the refusal has to
        // remove it again at the end.
        model.newFolder();
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::rename);
        auto* prompt = static_cast<QInputDialog*>(dialogs.dialog());
        prompt->findChild<QLineEdit*>()->setText(QStringLiteral("a/b"));
        // The model takes over the text as it is edited, before any button is pressed.
        QCOMPARE(model.renameText(), QStringLiteral("a/b"));
        TestSupport::buttonNamed(prompt, QStringLiteral("Umbenennen"))->click();
        // The rename request is gone as soon as the click returns; the prompt has to make way
        // before the notice can be shown.
        QCOMPARE(model.renameTarget(), std::nullopt);
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::notice);
        auto* notice = static_cast<QMessageBox*>(dialogs.dialog());
        QCOMPARE(notice->windowTitle(), QStringLiteral("Hinweis"));
        // A pane's message reports a failure: the warning icon, not the information one.
        QCOMPARE(notice->icon(), QMessageBox::Warning);
        QCOMPARE(notice->text(),
                 QStringLiteral("Der Name darf keine Zeichen „/“ oder „:“ enthalten."));
        // Confirming the notice is what clears the message in the model, so it does not come up
        // again.
        TestSupport::buttonNamed(notice, QStringLiteral("OK"))->click();
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::none);
        QCOMPARE(model.errorMessage(), std::nullopt);
        // The folder was made for that name; refused, it goes as after "Abbrechen".
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Neuer Ordner")));
    }

    // The updater's alerts: failures warn, news and offers inform.
    void updaterAlertsWarnOfFailures_data()
    {
        QTest::addColumn<Updater::Alert>("alert");
        // The icon is passed as an int and cast back to one on both sides, so the column needs
        // only a type that QtTest knows.
        QTest::addColumn<int>("icon");
        // The fourth member marks a failure and decides the icon. The last two rows leave it out
        // and expect the information icon, whether or not they offer buttons of their own.
        QTest::newRow("keine Verbindung")
            << Updater::Alert{QStringLiteral("Keine Verbindung"), QStringLiteral("…"), {}, true}
            << int(QMessageBox::Warning);
        QTest::newRow("nicht installiert")
            << Updater::Alert{QStringLiteral("Update nicht installiert"), QStringLiteral("…"), {}, true}
            << int(QMessageBox::Warning);
        QTest::newRow("aktuell") << Updater::Alert{QStringLiteral("Kelvora ist aktuell"), QStringLiteral("…"), {}}
                                 << int(QMessageBox::Information);
        QTest::newRow("Angebot") << Updater::Alert{QStringLiteral("Neue Kelvora-Version 2.0"), QStringLiteral("…"),
                                                   {QStringLiteral("Installieren"), QStringLiteral("Später")}}
                                 << int(QMessageBox::Information);
    }

    // Calls showAlert() without a Dialogs or a model. It returns a future at once and the box
    // appears as a child of the host, where the test looks for it.
    void updaterAlertsWarnOfFailures()
    {
        QFETCH(Updater::Alert, alert);
        QFETCH(int, icon);
        const QFuture<int> answer = OrvalisApp::showAlert(alert, m_host.get());
        QMessageBox* box = nullptr;
        // The assignment sits inside the retried condition, so box is set by the first try that
        // finds one. The extra parentheses mark the assignment as intended.
        QTRY_VERIFY((box = m_host->findChild<QMessageBox*>()));
        QCOMPARE(box->text(), alert.title);
        QCOMPARE(int(box->icon()), icon);
        // Closing the box without a choice must also finish the future; otherwise a caller waiting
        // for the answer would wait forever.
        box->reject();
        QTRY_VERIFY(answer.isFinished());
    }

    void newerMessageReplacesTheShownOne()
    {
        BrowserModel model(folderWith({}));
        Dialogs dialogs(model, m_host.get());
        model.setErrorMessage(QStringLiteral("Erste"));
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::notice);
        model.setErrorMessage(QStringLiteral("Zweite"));
        // The dialog is fetched anew on each try, since shown() says notice for the old and the
        // new message alike and only the text tells them apart.
        QTRY_COMPARE(static_cast<QMessageBox*>(dialogs.dialog())->text(), QStringLiteral("Zweite"));
    }

    // Each conflict of a copy is asked in its own alert, one after another; the check
    // box answers the rest of them.
    void conflictsAreAskedOneAfterAnother()
    {
        // The same three names on both sides make three conflicts out of one request.
        const QString from = folderWith({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        const QString to = folderWith({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        BrowserModel model(to);
        Dialogs dialogs(model, m_host.get());
        QList<Dialogs::Presentation> order;
        connect(&dialogs, &Dialogs::presented, this, [&](Dialogs::Presentation p) { order.append(p); });
        model.transfer({from + QStringLiteral("/a"), from + QStringLiteral("/b"), from + QStringLiteral("/c")}, to,
                       false);

        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::conflict);
        auto* first = static_cast<QMessageBox*>(dialogs.dialog());
        QCOMPARE(first->windowModality(), Qt::WindowModal);
        QCOMPARE(first->text(), QStringLiteral("„a“ ist im Ziel schon vorhanden"));
        // The number includes the conflict being asked: 3 for "a", then 2 for "b" once "a" is
        // answered.
        QCOMPARE(first->checkBox()->text(), QStringLiteral("Für alle 3 Konflikte übernehmen"));
        TestSupport::buttonNamed(first, QStringLiteral("Überspringen"))->click();

        // shown() reads conflict for both questions, so only a different dialog proves that the
        // second one is up. The old pointer is just compared here, never followed, as its box may
        // be gone.
        QTRY_VERIFY(dialogs.dialog() && dialogs.dialog() != first);
        auto* second = static_cast<QMessageBox*>(dialogs.dialog());
        QCOMPARE(second->text(), QStringLiteral("„b“ ist im Ziel schon vorhanden"));
        QCOMPARE(second->checkBox()->text(), QStringLiteral("Für alle 2 Konflikte übernehmen"));
        // Ticked before the click, so the answer for "b" also covers "c".
        second->checkBox()->setChecked(true);
        TestSupport::buttonNamed(second, QStringLiteral("Beide behalten"))->click();
        QCOMPARE(model.conflict(), std::nullopt);
        // The last answer starts the job within the click. The job is still there at this point,
        // and the next check waits for it to end before the folder is read.
        QVERIFY(model.job());
        QTRY_VERIFY(!model.job());
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::none);
        // Two questions for three conflicts: "c" was settled by the check box and never asked.
        QCOMPARE(order, QList<Dialogs::Presentation>(2, Dialogs::Presentation::conflict));
        // "a" was skipped, so it has no second copy; "b" and "c" were kept twice and their copies
        // got " (2)". That makes five files.
        QCOMPARE(QDir(to).entryList(QDir::Files, QDir::Name),
                 QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b (2)"), QStringLiteral("c"),
                              QStringLiteral("c (2)")}));
    }

    // "Abbrechen" in the alert drops the whole request; dialogs that go while a
    // question is open answer it the same way.
    void cancelledOrUnansweredConflictDropsTheRequest_data()
    {
        QTest::addColumn<bool>("closeTheDialogs");
        QTest::newRow("Abbrechen") << false;
        QTest::newRow("Dialoge geschlossen") << true;
    }

    void cancelledOrUnansweredConflictDropsTheRequest()
    {
        QFETCH(bool, closeTheDialogs);
        // "frei" collides with nothing and could be copied right away. That it is missing at the
        // end shows that nothing is copied before the questions are answered.
        const QString from = folderWith({QStringLiteral("a"), QStringLiteral("frei")});
        const QString to = folderWith({QStringLiteral("a")});
        BrowserModel model(to);
        // Held by pointer so that one row can destroy the dialogs while the question is open.
        auto dialogs = std::make_unique<Dialogs>(model, m_host.get());
        model.transfer({from + QStringLiteral("/a"), from + QStringLiteral("/frei")}, to, false);
        QTRY_COMPARE(dialogs->shown(), Dialogs::Presentation::conflict);
        if (closeTheDialogs)
            dialogs.reset();
        else
            TestSupport::buttonNamed(dialogs->dialog(), QStringLiteral("Abbrechen"))->click();
        // Compared without waiting on either path: the model must be free of the question by the
        // time the click or the destructor returns.
        QCOMPARE(model.conflict(), std::nullopt);
        QVERIFY(!model.job());
        QCOMPARE(QDir(to).entryList(QDir::Files), QStringList{QStringLiteral("a")});
    }

    // The chooser's dialogs ask no conflict question: such a copy is cancelled.
    void dialogsWithoutConflictsLetThemCancel()
    {
        const QString from = folderWith({QStringLiteral("a")});
        const QString to = folderWith({QStringLiteral("a")});
        BrowserModel model(to);
        // The tidy binding is left empty; the last argument makes a conflict cancel the copy
        // instead of raising a question.
        Dialogs dialogs(model, m_host.get(), {}, Dialogs::Conflicts::cancel);
        QSignalSpy questions(&model, &BrowserModel::conflictChanged);
        model.transfer({from + QStringLiteral("/a")}, to, false);
        QVERIFY(!model.job());
        // Not even a short-lived question may appear: the signal must not have been sent at all,
        // which a look at shown() alone could miss.
        QCOMPARE(questions.count(), 0);
        QCOMPARE(dialogs.shown(), Dialogs::Presentation::none);
    }

    // The tidy mode lives outside the model, so Dialogs reads and clears it through a pair of
    // functions. The first round cancels and must move nothing; the second confirms the same
    // request and checks that the files moved.
    void tidyConfirmationListsTheSubfolders()
    {
        const QString folder = folderWith({QStringLiteral("a.png"), QStringLiteral("b.jpg"), QStringLiteral("c.pdf")});
        BrowserModel model(folder);
        std::optional<BrowserModel::TidyMode> mode;
        // The setter below calls update() on the object that receives the setter in its
        // constructor, so the pointer has to exist first. It is captured by reference and still
        // null while the constructor runs; the mode is empty then, so there is nothing to clear
        // yet.
        Dialogs* dialogs = nullptr;
        Dialogs::TidyBinding binding{[&] { return mode; }, [&](std::optional<BrowserModel::TidyMode> m) {
                                         mode = m;
                                         dialogs->update();
                                     }};
        dialogs = new Dialogs(model, m_host.get(), binding);

        mode = BrowserModel::TidyMode::byType;
        // A change of the plain variable sends no signal; update() makes Dialogs ask the getter
        // again.
        dialogs->update();
        QTRY_COMPARE(dialogs->shown(), Dialogs::Presentation::tidy);
        auto* box = static_cast<QMessageBox*>(dialogs->dialog());
        QCOMPARE(box->text(), QStringLiteral("Ordner aufräumen?"));
        // Wide enough for its title beside the title bar's buttons.
        QFont bold = box->font();
        bold.setBold(true);
        QTRY_VERIFY(box->width() >= QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 100);
        const QString title = model.title();
        // a.png and b.jpg count as pictures and c.pdf as a document, hence 2 and 1.
        QCOMPARE(box->informativeText(), QStringLiteral("Alle Dateien in „") + title
                                             + QStringLiteral("“ werden in diese Unterordner verschoben:\n\n"
                                                              "Bilder: 2 Datei(en)\nDokumente: 1 Datei(en)"));
        TestSupport::buttonNamed(box, QStringLiteral("Abbrechen"))->click();
        QTRY_COMPARE(dialogs->shown(), Dialogs::Presentation::none);
        // Dialogs cleared the mode through the setter. Were it still set, the next update() would
        // bring the confirmation back.
        QCOMPARE(mode, std::nullopt);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/a.png"))); // nothing moved

        mode = BrowserModel::TidyMode::byType;
        dialogs->update();
        QTRY_COMPARE(dialogs->shown(), Dialogs::Presentation::tidy);
        TestSupport::buttonNamed(dialogs->dialog(), QStringLiteral("Jetzt aufräumen"))->click();
        QTRY_COMPARE(dialogs->shown(), Dialogs::Presentation::none);
        QCOMPARE(mode, std::nullopt);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/Bilder/a.png")));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/Dokumente/c.pdf")));
        // Deleted by hand while the model and the mode it refers to still exist.
        delete dialogs;
    }

    // Over a share that stopped answering, the confirmation's list is read on a worker:
    // the pane waits with its status text, and the window's thread asks the share
    // nothing.
    void tidyConfirmationOverAStoppedShareWaits()
    {
        // The share needs a real mount, which not every machine allows; the test is then skipped
        // with the reason, not failed.
        TestSupport::StoppingShare share({}, {QStringLiteral("a.png"), QStringLiteral("c.pdf")});
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        BrowserModel model(share.path());
        // The list must be complete while the share still answers. After it stops, only the
        // confirmation may be waiting, so the busy text can't stem from loading the folder.
        QTRY_VERIFY(!model.loading() && model.items().size() == 2);
        share.stopAnswering();

        // Set before the Dialogs is built, so the confirmation is due from the start and no
        // update() is needed.
        std::optional<BrowserModel::TidyMode> mode = BrowserModel::TidyMode::byType;
        Dialogs dialogs(model, m_host.get(), {[&] { return mode; }, [&](auto m) { mode = m; }});
        QTRY_COMPARE(model.busyMessage(), std::optional<QString>(PaneWait::text()));
        QCOMPARE(dialogs.shown(), Dialogs::Presentation::none);
        // The share keeps a record of what the window's thread asked of it; an empty one proves
        // that the reading went elsewhere.
        QCOMPARE(share.askedByWindow(), QStringList());
        Volumes::refresh();
    }

    // On a share that answers, the confirmation comes when the list is read, with the
    // same list as in a local folder.
    void tidyConfirmationOverAnAnsweringShare()
    {
        const QString folder = TestSupport::realFolder(QStringLiteral("Freigabe"));
        TestSupport::makeTree(folder, {QStringLiteral("a.png"), QStringLiteral("b.jpg"), QStringLiteral("c.pdf")});
        const QString table = TestSupport::makeFolder(QStringLiteral("mounts")) + QStringLiteral("/mountinfo");
        // Two lines in the format of Linux's mountinfo: a local root and, mounted below it at the
        // test folder, a cifs share. The folder stays an ordinary local one that answers, yet is
        // treated as a network share.
        TestSupport::writeFile(table, QStringLiteral("28 1 254:1 / / rw - ext4 /dev/vda1 rw\n"
                                                     "40 28 0:50 / %1 rw - cifs //nas/Daten rw\n")
                                          .arg(folder)
                                          .toUtf8());
        Volumes::setMountTableFile(table);
        // Makes sure the made-up table took effect. Otherwise the test would run down the local
        // path and pass without testing the share.
        QVERIFY(PaneWait::mayHang({folder}));
        BrowserModel model(folder);
        QTRY_VERIFY(!model.loading() && model.items().size() == 3);

        std::optional<BrowserModel::TidyMode> mode = BrowserModel::TidyMode::byType;
        Dialogs dialogs(model, m_host.get(), {[&] { return mode; }, [&](auto m) { mode = m; }});
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::tidy);
        // The waiting text must be gone once the confirmation is up.
        QCOMPARE(model.busyMessage(), std::nullopt);
        auto* box = static_cast<QMessageBox*>(dialogs.dialog());
        QCOMPARE(box->informativeText(), QStringLiteral("Alle Dateien in „") + model.title()
                                             + QStringLiteral("“ werden in diese Unterordner verschoben:\n\n"
                                                              "Bilder: 2 Datei(en)\nDokumente: 1 Datei(en)"));
        TestSupport::buttonNamed(box, QStringLiteral("Jetzt aufräumen"))->click();
        // Awaited, unlike in the local test, as the move need not be finished when the
        // confirmation closes.
        QTRY_VERIFY(QFileInfo::exists(folder + QStringLiteral("/Bilder/a.png")));
        QCOMPARE(mode, std::nullopt);
        // The table file is set through a static function and outlasts this test, so it is cleared
        // for the ones that follow.
        Volumes::setMountTableFile({});
    }

    // With only a subfolder inside there is nothing to sort. The confirmation still opens, its
    // list is empty, and confirming it leaves the folder as it was.
    void tidyConfirmationOfAFolderWithoutLooseFiles()
    {
        const QString folder = folderWith({QStringLiteral("Ordner/")});
        BrowserModel model(folder);
        std::optional<BrowserModel::TidyMode> mode = BrowserModel::TidyMode::byDate;
        Dialogs dialogs(model, m_host.get(), {[&] { return mode; }, [&](auto m) { mode = m; }});
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::tidy);
        auto* box = static_cast<QMessageBox*>(dialogs.dialog());
        // The text stops right after its introduction, with no line for a subfolder.
        QVERIFY(box->informativeText().endsWith(QStringLiteral("verschoben:\n\n")));
        TestSupport::buttonNamed(box, QStringLiteral("Jetzt aufräumen"))->click();
        QTRY_COMPARE(dialogs.shown(), Dialogs::Presentation::none);
        QCOMPARE(mode, std::nullopt);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Ordner"});
    }
};

ORVALIS_TEST_MAIN(tst_Dialogs)
#include "tst_Dialogs.moc"
