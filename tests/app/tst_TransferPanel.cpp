/*
 * Tests what a user sees of a file transfer: the progress card over a pane, its cancel button and
 * the question asked when a name is already taken. Some tests put a bare TransferJob into the
 * model and set its numbers by hand, so each display state can be checked without copying. Others
 * call transfer() on real temporary files and follow the job through the model until it is gone.
 * The conflict alert is tested alone first, then as the pane's dialogs bring it up.
 */
#include "app/ConflictAlert.h"
#include "app/Dialogs.h"
#include "app/TransferOverlay.h"
#include "app/TransferPanel.h"
#include "core/BrowserModel.h"
#include "core/TransferJob.h"
#include "platform/Paths.h"
#include "support/WidgetTestMain.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

namespace {

constexpr int kWait = TestSupport::kPatience;

// Matches the full visible text, so the tests press a button by the title the user reads; null
// when the box has no such button.
QAbstractButton* buttonTitled(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// A pane area with its overlay and its dialogs, shown on the offscreen screen.
struct Pane {
    QWidget area;
    BrowserModel model;
    TransferOverlay* overlay = nullptr;
    Dialogs* dialogs = nullptr;

    explicit Pane(const QString& folder)
        : model(folder)
    {
        // The card's expected position is counted from this size: its right edge at 900 - 16 =
        // 884, its bottom at 600 - 16 - 22 = 562.
        area.resize(900, 600);
        overlay = new TransferOverlay(&model, &area);
        dialogs = new Dialogs(model, &area);
        area.show();
    }
};

} // namespace

class tst_TransferPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void panelFollowsTheJob()
    {
        Pane pane(TestSupport::makeFolder());
        QVERIFY(!pane.overlay->panel());
        auto* job = new TransferJob(false, QStringLiteral("Downloads"), 3, Clock::system(), &pane.model);
        pane.model.setJob(job);
        TransferPanel* panel = pane.overlay->panel();
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->job(), job);

        // Measuring: no percentage, an indeterminate bar, a blank name row.
        QCOMPARE(panel->titleText(), QStringLiteral("Kopiere 3 Elemente nach „Downloads“"));
        QCOMPARE(panel->percentText(), QString());
        // A QProgressBar whose minimum and maximum are both 0 shows a busy animation instead of a
        // share.
        QCOMPARE(panel->progressBar()->maximum(), 0);
        QCOMPARE(panel->nameText(), QStringLiteral(" "));
        QCOMPARE(panel->detailText(), QStringLiteral("Ermittle Größe …"));

        job->setTotalBytes(200);
        job->setTotalFiles(1);
        job->setMeasuring(false);
        job->setBytes(84);
        job->setCurrentName(QStringLiteral("Bericht.pdf"));
        QCOMPARE(panel->percentText(), QStringLiteral("42 %"));
        // The bar counts in thousandths: 84 of 200 bytes is 0.42, so 420 here and 42 in the
        // percent text.
        QCOMPARE(panel->progressBar()->value(), 420);
        QCOMPARE(panel->nameText(), QStringLiteral("Bericht.pdf"));
        QCOMPARE(panel->detailText(), QStringLiteral("84 Byte von 200 Byte"));
        job->setBytes(300); // sizes changed since measuring
        // 300 of 200 bytes would be 150 %; the display stops at 100.
        QCOMPARE(panel->percentText(), QStringLiteral("100 %"));

        // The card rests in the bottom right corner, 16 from the side and 38 from the bottom.
        QTRY_COMPARE(panel->geometry().right() + 1, 900 - 16);
        QTRY_COMPARE(panel->geometry().bottom() + 1, 600 - 16 - 22);
        QCOMPARE(panel->width(), 500);
        pane.area.resize(1000, 700);
        // No waiting here, unlike above: a resize of the area has to move the card at once.
        QCOMPARE(panel->geometry().right() + 1, 1000 - 16);
        QCOMPARE(panel->geometry().bottom() + 1, 700 - 16 - 22);
        // In a pane narrower than the card (a second pane), the card narrows and stays
        // whole, 16 from either side.
        pane.area.resize(360, 700);
        // 360 - 2 * 16 leaves 328 pixels, less than the card's usual 500.
        QCOMPARE(panel->geometry().left(), 16);
        QCOMPARE(panel->geometry().right() + 1, 360 - 16);

        // Becomes null when the panel is really destroyed. The overlay gives up its panel as soon
        // as the job is cleared, but the widget may live on for a while, so the two are checked
        // apart.
        const QPointer<TransferPanel> leaving(panel);
        pane.model.setJob(nullptr);
        QVERIFY(!pane.overlay->panel());
        QTRY_VERIFY_WITH_TIMEOUT(!leaving, kWait);
    }

    void cancelAsksTheEngineToStop()
    {
        Pane pane(TestSupport::makeFolder());
        auto* job = new TransferJob(true, QStringLiteral("Ziel"), 1, Clock::system(), &pane.model);
        pane.model.setJob(job);
        TransferPanel* panel = pane.overlay->panel();
        QCOMPARE(panel->cancelButton()->text(), QStringLiteral("Abbrechen"));
        // This job was put into the model by hand and no transfer works on it, so nothing ends it:
        // the click can only raise the cancelled flag, and the panel has to stay.
        QVERIFY(!job->state()->cancelled());
        QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
        QVERIFY(job->state()->cancelled());
        // Pressing it again changes nothing; the panel stays until the job ends.
        QVERIFY(panel->cancelButton()->isEnabled());
        QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
        QCOMPARE(pane.overlay->panel(), panel);
    }

    void eachTransferGetsItsOwnPanel()
    {
        const QString from = TestSupport::makeFolder();
        const QString to = TestSupport::makeFolder();
        const QString a = TestSupport::writeFile(from + QStringLiteral("/a"), "a");
        const QString b = TestSupport::writeFile(from + QStringLiteral("/b"), "b");
        const QString c = TestSupport::writeFile(from + QStringLiteral("/c"), "c");
        Pane pane(to);
        QStringList titles;
        // Notes the title at every job change that has a panel. The signal also comes when a job
        // is cleared, and then there is none. Pane built its overlay before this connection, and
        // Qt calls slots in the order they were connected, so an overlay listening to the same
        // signal has already changed its panel.
        connect(&pane.model, &BrowserModel::jobChanged, this, [&] {
            if (TransferPanel* panel = pane.overlay->panel())
                titles.append(panel->titleText());
        });
        pane.model.transfer({a}, to, false);
        pane.model.transfer({b, c}, to, false);
        // Both conditions are needed: the job alone could be null between the first transfer and
        // the queued one.
        QVERIFY(QTest::qWaitFor([&] { return !pane.model.job() && pane.model.queuedTransfers().isEmpty(); }, kWait));
        const QString into = QStringLiteral(" nach „") + Paths::fileName(to) + QStringLiteral("“");
        QCOMPARE(titles, QStringList({QStringLiteral("Kopiere 1 Element") + into,
                                      QStringLiteral("Kopiere 2 Elemente") + into}));
        QVERIFY(!pane.overlay->panel());
    }

    void alertAnswers_data()
    {
        QTest::addColumn<int>("remaining");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<std::optional<ConflictAnswer>>("expected");

        QTest::newRow("Ersetzen") << 1 << QStringLiteral("Ersetzen") << false
                                  << std::optional(ConflictAnswer{ConflictChoice::replace, false});
        QTest::newRow("Beide behalten für alle") << 3 << QStringLiteral("Beide behalten") << true
                                                 << std::optional(ConflictAnswer{ConflictChoice::keepBoth, true});
        QTest::newRow("Überspringen") << 2 << QStringLiteral("Überspringen") << false
                                      << std::optional(ConflictAnswer{ConflictChoice::skip, false});
        // Cancelling gives no answer at all, even with the box for all items ticked.
        QTest::newRow("Abbrechen") << 2 << QStringLiteral("Abbrechen") << true << std::optional<ConflictAnswer>();
    }

    void alertAnswers()
    {
        QFETCH(int, remaining);
        QFETCH(QString, button);
        QFETCH(bool, tick);
        QFETCH(std::optional<ConflictAnswer>, expected);

        const QString from = TestSupport::makeFolder();
        const QString to = TestSupport::makeFolder();
        const ConflictQuestion question{TestSupport::writeFile(from + QStringLiteral("/x.txt"), "neu"),
                                        TestSupport::writeFile(to + QStringLiteral("/x.txt"), "alt"), remaining};
        // Made without a parent, so the test owns the box; it must outlive the click because the
        // answer is read from it afterwards.
        const std::unique_ptr<QMessageBox> box(ConflictAlert::make(question, nullptr));
        // open() returns at once, where exec() would block before the test could press anything.
        box->open();
        QVERIFY(box->isVisible());
        const QString text = box->text();
        const QString informative = box->informativeText();
        // The check box is optional; a box without one is compared as an empty title.
        const QString checkBox = box->checkBox() ? box->checkBox()->text() : QString();
        QStringList buttons;
        for (QAbstractButton* each : box->findChild<QDialogButtonBox*>()->buttons())
            buttons.append(each->text());
        if (tick && box->checkBox())
            box->checkBox()->setChecked(true);
        buttonTitled(box.get(), button)->click();
        QVERIFY(!box->isVisible());
        QCOMPARE(ConflictAlert::answer(*box), expected);
        QCOMPARE(text, question.message());
        QCOMPARE(informative, question.informativeText());
        QCOMPARE(checkBox, question.applyToAllTitle());
        // Button order follows the platform's dialog layout, so it is sorted away. The sort goes
        // by character code, which puts Ü after the plain letters.
        buttons.sort();
        QCOMPARE(buttons, QStringList({QStringLiteral("Abbrechen"), QStringLiteral("Beide behalten"),
                                       QStringLiteral("Ersetzen"), QStringLiteral("Überspringen")}));
    }

    void escapeCancels()
    {
        const std::unique_ptr<QMessageBox> box(
            ConflictAlert::make(ConflictQuestion{QStringLiteral("/a"), QStringLiteral("/b"), 1}, nullptr));
        box->open();
        QTest::keyClick(box.get(), Qt::Key_Escape);
        QVERIFY(!box->isVisible());
        // Escape counts as Abbrechen: the box closes and there is no answer.
        QCOMPARE(ConflictAlert::answer(*box), std::optional<ConflictAnswer>());
    }

    void paneAsksThroughTheAlert()
    {
        const QString from = TestSupport::makeFolder();
        const QString to = TestSupport::makeFolder();
        const QString source = TestSupport::writeFile(from + QStringLiteral("/x.txt"), "neu");
        TestSupport::writeFile(to + QStringLiteral("/x.txt"), "alt");
        Pane pane(to);
        pane.model.transfer({source}, to, false);
        // While the conflict is open there is no progress card; it must appear only once the
        // question is answered.
        QVERIFY(!pane.overlay->panel());
        QTRY_COMPARE(pane.dialogs->shown(), Dialogs::Presentation::conflict);
        QCOMPARE(pane.dialogs->dialog()->windowModality(), Qt::WindowModal);
        // The cast relies on the conflict presentation just checked, whose dialog is a message
        // box.
        buttonTitled(static_cast<QMessageBox*>(pane.dialogs->dialog()), QStringLiteral("Beide behalten"))->click();
        QVERIFY(pane.overlay->panel());
        QVERIFY(QTest::qWaitFor([&] { return !pane.model.job(); }, kWait));
        // Keeping both leaves the old x.txt untouched and gives the arriving file the number, so
        // the new content is in x (2).txt.
        QCOMPARE(TestSupport::readFile(to + QStringLiteral("/x (2).txt")), QByteArray("neu"));
        QCOMPARE(TestSupport::readFile(to + QStringLiteral("/x.txt")), QByteArray("alt"));
    }
};

ORVALIS_TEST_MAIN(tst_TransferPanel)
#include "tst_TransferPanel.moc"
