/*
 * Drives a status bar through the BrowserModel it was built on and checks what the bar shows in
 * return. The tests change the model (selection, view mode, loading, busy text) and read the bar's
 * widgets; the slider is also tested the other way, from key presses to the model and the stored
 * folder views. Each test gets a fresh folder with two files, a fresh model and a fresh bar from
 * init(), while the stored views are shared by the whole process.
 */
#include "app/pane/StatusBar.h"
#include "core/BrowserModel.h"
#include "core/FolderViews.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "support/WidgetTestMain.h"

#include <QLabel>
#include <QLayout>
#include <QSlider>
#include <QToolButton>

#include <memory>

class tst_StatusBar : public QObject {
    Q_OBJECT

    QString m_root;
    // Declared before the bar, so that the bar, which follows this model, is destroyed first even
    // without cleanup().
    std::unique_ptr<BrowserModel> m_model;
    std::unique_ptr<StatusBar> m_bar;

private Q_SLOTS:
    void init()
    {
        m_root = TestSupport::makeFolder(QStringLiteral("status"));
        TestSupport::makeTree(m_root, {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        m_model = std::make_unique<BrowserModel>(m_root);
        // New folders open in the view last chosen anywhere, so an icons view left by one test
        // would carry over into the next without this.
        m_model->setViewMode(ViewMode::details);
        m_bar = std::make_unique<StatusBar>(*m_model);
        m_bar->resize(800, 24);
        m_bar->show();
    }
    void cleanup()
    {
        // The bar goes first because it was built on the model by reference.
        m_bar.reset();
        m_model.reset();
    }

    void showsTheStatusLine()
    {
        QCOMPARE(m_bar->statusLabel()->text(), m_model->statusText());
        QVERIFY(m_bar->statusLabel()->text().startsWith(QStringLiteral("2 Elemente")));
        // Later changes show on the next turn of the event loop.
        m_model->setSelection({Paths::appending(m_root, QStringLiteral("a.txt"))});
        QTRY_VERIFY(m_bar->statusLabel()->text().contains(QStringLiteral("1 ausgewählt")));
        QCOMPARE(m_bar->statusLabel()->text(), m_model->statusText());
        m_model->setShowPhotos(true);
        QTRY_COMPARE(m_bar->statusLabel()->text(), QStringLiteral("Fotos-Mediathek"));
    }

    void sliderOnlyInTheIconsView_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("shown");
        QTest::newRow("Details") << QStringLiteral("details") << false;
        QTest::newRow("Symbole") << QStringLiteral("icons") << true;
        QTest::newRow("Symbole mit Fotos") << QStringLiteral("photos") << false;
        QTest::newRow("Symbole mit Agent") << QStringLiteral("agent") << false;
        QTest::newRow("Symbole mit Netzwerk") << QStringLiteral("network") << false;
    }
    void sliderOnlyInTheIconsView()
    {
        QFETCH(QString, mode);
        QFETCH(bool, shown);
        // Only the details row picks the details view. The photos, agent and network rows all use
        // icons, so a slider hidden there is hidden because of the screen and not because of the
        // view mode.
        m_model->setViewMode(mode == u"details" ? ViewMode::details : ViewMode::icons);
        m_model->setShowPhotos(mode == u"photos");
        m_model->setShowAgent(mode == u"agent");
        m_model->setShowNetwork(mode == u"network");
        // isHidden() asks about the control itself; isVisible() would also depend on whether its
        // parents are shown.
        QCOMPARE(!m_bar->sizeControl()->isHidden(), shown);
        QCOMPARE(m_bar->slider()->toolTip(), QStringLiteral("Symbolgröße (Strg++ / Strg+−)"));
    }

    void sliderEndsAreExactAndEveryStepIsSaved()
    {
        m_model->setViewMode(ViewMode::icons);
        QSlider* slider = m_bar->slider();
        QCOMPARE(slider->minimum(), 40);
        QCOMPARE(slider->maximum(), 256);
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_End);
        QCOMPARE(m_model->iconSize(), 256.0);
        QTest::keyClick(slider, Qt::Key_Home);
        QCOMPARE(m_model->iconSize(), 40.0);
        QTest::keyClick(slider, Qt::Key_Right);
        // One arrow key from the minimum moves a single step, 40 to 41, so no size between the
        // ends is skipped.
        QCOMPARE(m_model->iconSize(), 41.0);
        const QVariantMap views = FolderViews::stored(Defaults::shared());
        // The entry is keyed by the standardized folder path and joins view and size. Three sizes
        // were set in turn, 256, 40 and 41, and the last one is what must be stored.
        QCOMPARE(views.value(Paths::standardized(m_root)).toString(), QStringLiteral("icons:41"));

        // A size from elsewhere moves the slider without being written back.
        m_model->setIconSize(300);
        // The slider clamps 300 to its maximum of 256. If that clamped value flowed back, the
        // model would drop to 256 as well, which the next check rules out.
        QCOMPARE(slider->value(), 256);
        QCOMPARE(m_model->iconSize(), 300.0);
    }

    void spinnersForLoadingAndBusyWork()
    {
        QVERIFY(m_bar->loadingIndicator()->isHidden());
        QVERIFY(m_bar->busyIndicator()->isHidden());
        m_model->setLoading(true);
        m_model->setBusyMessage(QStringLiteral("Komprimiere „a.txt“ …"));
        QVERIFY(!m_bar->loadingIndicator()->isHidden());
        QVERIFY(!m_bar->busyIndicator()->isHidden());
        QCOMPARE(m_bar->busyLabel()->text(), QStringLiteral("Komprimiere „a.txt“ …"));
        // Runs the layout now; otherwise the x positions of indicators that were only just shown
        // could still be the old ones.
        m_bar->layout()->activate();
        QVERIFY(m_bar->loadingIndicator()->x() < m_bar->busyIndicator()->x());
        m_model->setLoading(false);
        m_model->setBusyMessage(std::nullopt);
        QVERIFY(m_bar->loadingIndicator()->isHidden());
        QVERIFY(m_bar->busyIndicator()->isHidden());
    }

    // Work that can be stopped offers "Abbrechen" beside its busy text, once; the text
    // stays until the work has ended.
    void cancelBesideTheBusyText()
    {
        int cancelled = 0;
        QToolButton* cancel = m_bar->busyCancelButton();
        m_model->setBusyMessage(QStringLiteral("Komprimiere …"));
        // A busy text set without a callback offers no button; the same text with one does.
        QVERIFY(cancel->isHidden());
        m_model->setBusyMessage(QStringLiteral("Komprimiere …"), [&cancelled] { ++cancelled; });
        QVERIFY(cancel->isVisible());
        QCOMPARE(cancel->text(), QStringLiteral("Abbrechen"));
        m_bar->layout()->activate();
        // The button's corner is mapped into the bar's coordinates first, since its own position
        // is relative to its direct parent.
        QVERIFY(m_bar->rect().contains(QRect(cancel->mapTo(m_bar.get(), QPoint(0, 0)), cancel->size())));
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(cancelled, 1);
        QVERIFY(cancel->isHidden());
        QCOMPARE(m_bar->busyLabel()->text(), QStringLiteral("Komprimiere …"));
        // The click has used up the callback, so cancelling again through the model must not run
        // it a second time.
        m_model->cancelBusy();
        QCOMPARE(cancelled, 1);

        // Another text in its place withdraws the offer.
        m_model->setBusyMessage(QStringLiteral("Komprimiere …"), [&cancelled] { ++cancelled; });
        m_model->setBusyMessage(QStringLiteral("Papierkorb wird geleert …"));
        QVERIFY(cancel->isHidden());
        m_model->cancelBusy();
        // The count stays at 1 because the new text came without a callback, which drops the one
        // set before it.
        QCOMPARE(cancelled, 1);
    }
};

ORVALIS_TEST_MAIN(tst_StatusBar)
#include "tst_StatusBar.moc"
