/*
 * Drives a ScaffoldWindow through its BrowserModel and checks that the title, preview, rename
 * prompt and error alert follow the model's state. Each test builds its own window on the stack,
 * so model state and open dialogs end with it. Plain comparisons demand that a change has arrived
 * by the time the call returns, while the QTRY macros run the event loop until it does.
 */
#include "app/ContentView.h"
#include "app/ScaffoldWindow.h"
#include "app/pane/AddressBar.h"
#include "app/pane/FileArea.h"
#include "app/pane/PreviewPane.h"
#include "core/BrowserModel.h"
#include "core/KnownFolders.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

class tst_ScaffoldWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once before the tests, so the welcome sheet stays out of the way of their windows.
        ContentView::setOnboardingDone(true);
    }

    void showsTheWindowContentAtHome()
    {
        ScaffoldWindow window;
        window.show();
        QCOMPARE(window.model().current(), KnownFolders::home());
        QVERIFY(window.content()->addressBar());
        QVERIFY(window.findChild<FileArea*>());
        QCOMPARE(window.windowTitle(), window.model().title());
        // The title must change at once here, with no navigation involved.
        window.model().setShowAgent(true);
        QCOMPARE(window.windowTitle(), QStringLiteral("Aufräum-Agent"));
    }

    void previewFollowsTheFirstSelectedEntry()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("fenster"));
        TestSupport::writeFile(Paths::appending(folder, QStringLiteral("a.txt")), "Inhalt");
        ScaffoldWindow window;
        window.show();
        window.model().navigate(folder);
        auto* preview = window.content()->preview();
        QVERIFY(preview);
        // The pane exists from the start and is only hidden, so the pointer stays good across the
        // toggle.
        QVERIFY(preview->isHidden());
        window.model().setShowPreview(true);
        QVERIFY(!preview->isHidden());
        window.model().setSelection({Paths::appending(folder, QStringLiteral("a.txt"))});
        QCOMPARE(preview->url(), Paths::appending(folder, QStringLiteral("a.txt")));
        // The url follows the selection directly, but the kind may settle later, hence the
        // polling.
        QTRY_COMPARE(preview->shownKind(), PreviewPane::Kind::text);
        window.model().setSelection({});
        QVERIFY(!preview->url());
    }

    void aNewFolderIsNamedInThePrompt()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("neu"));
        ScaffoldWindow window;
        window.show();
        window.model().navigate(folder);
        window.model().newFolder();
        QInputDialog* prompt = nullptr;
        // The assignment sits inside the polled expression so that every retry searches again.
        QTRY_VERIFY((prompt = window.findChild<QInputDialog*>()) != nullptr);
        QCOMPARE(prompt->windowTitle(), QStringLiteral("Umbenennen"));
        QCOMPARE(prompt->textValue(), QStringLiteral("Neuer Ordner"));
        prompt->setTextValue(QStringLiteral("Projekte"));
        prompt->accept();
        // Success is judged on disk: "Neuer Ordner" becomes "Projekte", and only then must the
        // rename target be empty.
        QTRY_VERIFY(QFileInfo(Paths::appending(folder, QStringLiteral("Projekte"))).isDir());
        QVERIFY(!window.model().renameTarget());
    }

    void errorsShowInTheAlert()
    {
        ScaffoldWindow window;
        window.show();
        window.model().navigate(QStringLiteral("/gibt/es/nicht"));
        QMessageBox* alert = nullptr;
        QTRY_VERIFY((alert = window.findChild<QMessageBox*>()) != nullptr);
        QCOMPARE(alert->windowTitle(), QStringLiteral("Hinweis"));
        QCOMPARE(alert->text(), QStringLiteral("„/gibt/es/nicht“ wurde nicht gefunden."));
        alert->button(QMessageBox::Ok)->click();
        // Dismissing the alert has to clear the model's message too, within the click itself.
        QVERIFY(!window.model().errorMessage());
    }
};

ORVALIS_TEST_MAIN(tst_ScaffoldWindow)
#include "tst_ScaffoldWindow.moc"
