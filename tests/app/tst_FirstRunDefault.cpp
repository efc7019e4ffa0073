#include "app/ContentView.h"
#include "platform/Defaults.h"
#include "support/TestMain.h"

// Built once per edition; TEST_EDITION names the edition this program links.
class tst_FirstRunDefault : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyThePublicNormalEditionGreets()
    {
        const QString edition = QStringLiteral(TEST_EDITION);
        QVERIFY(!Defaults::shared().contains(QStringLiteral("onboardingDone")));
        QCOMPARE(ContentView::onboardingDone(), edition != u"kelvora");
        ContentView::setOnboardingDone(true);
        QCOMPARE(ContentView::onboardingDone(), true);
        ContentView::setOnboardingDone(false);
        QCOMPARE(ContentView::onboardingDone(), false); // a stored value wins in every edition
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_FirstRunDefault)
#include "tst_FirstRunDefault.moc"
