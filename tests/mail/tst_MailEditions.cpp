/*
 * Checks the scanner's default settings against the edition the test was built for, and that
 * reading them leaves the settings unwritten. The expected values are spelled out for both
 * editions, and the branch is picked at run time.
 */
#include "core/Edition.h"
#include "mail/MailScanner.h"
#include "platform/Defaults.h"
#include "support/TestMain.h"

#include <memory>

// The settings whose defaults depend on the edition, built once for each.
class tst_MailEditions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        // The checks need settings with nothing stored under these keys, or a stored value would
        // hide the default.
        Defaults defaults(TestSupport::makeFolder(QStringLiteral("settings")) + QStringLiteral("/settings.json"));
        MailScanner scanner(defaults);
        // Ties the edition in the code to the one the build names, so the branch below cannot
        // quietly test the wrong set.
        QCOMPARE(Edition::kelvora(), QStringLiteral(TEST_EDITION) == u"kelvora");
        if (Edition::kelvora()) {
            QCOMPARE(scanner.extraFolders(), QString());
            QCOMPARE(scanner.businessAccounts(), QString());
            QCOMPARE(scanner.businessSenders(),
                     QStringLiteral("Google Ads, Meta, Microsoft, Adobe, Shopify, Apple Developer"));
        } else {
            QCOMPARE(scanner.extraFolders(), QStringLiteral("01_Rechnungen, 00_Buchungen"));
            QCOMPARE(scanner.businessAccounts(), QStringLiteral("Quorvel"));
            QCOMPARE(scanner.businessSenders(),
                     QStringLiteral("Meta, Facebook, Google Ads, Google Payments, INWX, Anthropic, Shopify, Canva, "
                                    "Supabase, GitHub, Apple Developer"));
            // The default folder is "01_Rechnungen"; the lower-case name must match it too.
            QVERIFY(scanner.isDefaultSelected({QStringLiteral("Quorvel"), QStringLiteral("01_rechnungen")}));
        }
        // Defaults are shown, not stored.
        QVERIFY(!defaults.contains(MailScanner::extraFoldersKey));
        QVERIFY(!defaults.contains(MailScanner::businessSendersKey));
        // The number of rules is the same in either edition.
        QCOMPARE(scanner.rules().size(), 3);
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_MailEditions)
#include "tst_MailEditions.moc"
