#include "app/OrvalisApp.h"
#include "core/Edition.h"
#include "support/WidgetTestMain.h"

class tst_StartupSteps : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runsTheEditionsServicesInOrder()
    {
        QStringList names;
        for (const OrvalisApp::StartupStep& step : OrvalisApp::startupSteps())
            names.append(step.name);
        if (Edition::demo())
            QCOMPARE(names, QStringList({QStringLiteral("Demo"), QStringLiteral("CleanupAgent")}));
        else
            QCOMPARE(names, QStringList({QStringLiteral("CleanupAgent"), QStringLiteral("Updater"),
                                         QStringLiteral("DeviceBrowser")}));
    }
};

ORVALIS_TEST_MAIN(tst_StartupSteps)
#include "tst_StartupSteps.moc"
