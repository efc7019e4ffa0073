#include "app/ContentView.h"
#include "places/SidebarView.h"
#include "support/WidgetTestMain.h"

// The demo edition keeps the machine's volumes out of sight and greets nobody.
class tst_ContentViewDemo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsNoVolumesAndShowsNoFirstRunSheet()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("demo"));
        ContentView window(folder);
        window.show();
        QVERIFY(window.volumes().isEmpty());
        QVERIFY(window.sidebar()->volumes().isEmpty());
        QVERIFY(!window.onboardingSheet());
        // No root holds a folder outside the demo home: the selection stays as it was.
        QCOMPARE(window.sidebarSelection(), std::nullopt);
    }
};

ORVALIS_TEST_MAIN(tst_ContentViewDemo)
#include "tst_ContentViewDemo.moc"
