/*
 * Checks that the Edition switches agree with the edition named at build time and that the demo
 * root is a single shared object.
 */
#include "core/Edition.h"
#include "support/TestMain.h"

#include <QtConcurrent>

// Built once per edition; TEST_EDITION names the edition this program links.
class tst_Edition : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void switchesMatchTheBuild()
    {
        const QString edition = QStringLiteral(TEST_EDITION);
        // A name such as "kelvora_demo" sets both switches: the prefix picks the product, the
        // suffix the demo.
        const bool kelvora = edition.startsWith(QStringLiteral("kelvora"));
        QCOMPARE(Edition::kelvora(), kelvora);
        QCOMPARE(Edition::demo(), edition.endsWith(QStringLiteral("_demo")));
        QCOMPARE(Edition::appName(), kelvora ? QStringLiteral("Kelvora") : QStringLiteral("Orvalis"));
    }

    void demoRootIsOneValueOnEveryThread()
    {
        // The address is kept, since equal text alone would not rule out one copy per thread.
        const QString* first = &Edition::demoRoot();
        QCOMPARE(*first, QStringLiteral("/home/Shared/Kelvora Demo/Talvi"));
        const QList<const QString*> seen = QtConcurrent::blockingMapped(QList<int>(8, 0), [](int) {
            return &Edition::demoRoot();
        });
        for (const QString* other : seen)
            QCOMPARE(other, first);
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_Edition)
#include "tst_Edition.moc"
