#include "onboarding/Demo.h"
#include "platform/Defaults.h"
#include "support/TestMain.h"

class tst_Demo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void presetsHomeTownAndReceipts()
    {
        Defaults defaults(TestSupport::makeFolder() + QStringLiteral("/settings.json"));
        Demo::prepare(defaults);
        QCOMPARE(defaults.string(QStringLiteral("photoHomeName")), QStringLiteral("München"));
        QCOMPARE(defaults.number(QStringLiteral("photoHomeLat")), 48.137);
        QCOMPARE(defaults.number(QStringLiteral("photoHomeLon")), 11.575);
        QCOMPARE(defaults.string(QStringLiteral("mailPrivatePath")), QStringLiteral("/home/talvi/Dokumente/Belege"));
        QCOMPARE(defaults.string(QStringLiteral("mailBusinessPath")),
                 QStringLiteral("/home/talvi/Dokumente/Belege Firma"));
        QCOMPARE(defaults.string(QStringLiteral("mailBusinessAccounts")), QStringLiteral("Firma"));
        QCOMPARE(defaults.string(QStringLiteral("mailExtraFolders")), QStringLiteral("Rechnungen"));
    }

    void keepsAStoredHomeButResetsTheReceipts()
    {
        Defaults defaults(TestSupport::makeFolder() + QStringLiteral("/settings.json"));
        defaults.setValue(QStringLiteral("photoHomeName"), QStringLiteral("Kiel"));
        defaults.setValue(QStringLiteral("photoHomeLat"), 54.32);
        defaults.setValue(QStringLiteral("mailBusinessAccounts"), QStringLiteral("Anders"));
        Demo::prepare(defaults);
        QCOMPARE(defaults.string(QStringLiteral("photoHomeName")), QStringLiteral("Kiel"));
        QCOMPARE(defaults.number(QStringLiteral("photoHomeLat")), 54.32);
        QCOMPARE(defaults.contains(QStringLiteral("photoHomeLon")), false);
        QCOMPARE(defaults.string(QStringLiteral("mailBusinessAccounts")), QStringLiteral("Firma"));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_Demo)
#include "tst_Demo.moc"
