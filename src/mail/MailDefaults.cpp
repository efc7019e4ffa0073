/*
 * Supplies the starting values of the receipt scanner: comma-separated word lists, the base folder
 * and three ready rules. The word lists for folders, accounts and senders depend on the edition,
 * while the exclusion words and the rules' keywords are the same in both. The rules build their
 * target paths on the base folder.
 */
#include "mail/MailDefaults.h"

#include "core/Edition.h"
#include "core/KnownFolders.h"
#include "platform/FileTree.h"

namespace MailDefaults {

// Empty text in one edition: no extra folder is named there.
QString extraFolders()
{
    return Edition::kelvora() ? QString() : QStringLiteral("01_Rechnungen, 00_Buchungen");
}

QString businessAccounts()
{
    return Edition::kelvora() ? QString() : QStringLiteral("Quorvel");
}

QString businessSenders()
{
    return Edition::kelvora()
        ? QStringLiteral("Google Ads, Meta, Microsoft, Adobe, Shopify, Apple Developer")
        : QStringLiteral("Meta, Facebook, Google Ads, Google Payments, INWX, Anthropic, Shopify, Canva, Supabase, "
                         "GitHub, Apple Developer");
}

// The disk is asked on every call, so the answer can change once the folder appears; rules made
// earlier keep the path they got.
QString base()
{
    const QString eigeneDateien = KnownFolders::eigeneDateien();
    return FileTree::exists(eigeneDateien) ? eigeneDateien : KnownFolders::documents();
}

QString defaultExclude()
{
    return QStringLiteral("abgelehnt, fehlgeschlagen, declined, failed, Einlieferungsbeleg, Versandbestätigung, "
                          "Auszahlung, Erinnerung");
}

// The first rule names a sender and no keywords, the other two keywords and no sender.
QList<MailRule> defaultRules()
{
    const auto rule = [](const QString& name, MailDocKind kind, const QString& keywords, const QString& senders,
                         const QString& folder) {
        MailRule made;
        made.name = name;
        made.kind = kind;
        made.keywords = keywords;
        made.senders = senders;
        // "{Jahr}" stays in the text as a placeholder: with a base of /home/a/Dokumente the last
        // rule's target is /home/a/Dokumente/Rechnungen/{Jahr}.
        made.target = base() + u'/' + folder + QStringLiteral("/{Jahr}");
        made.exclude = defaultExclude();
        return made;
    };
    return {
        rule(QStringLiteral("PayPal-Zahlungen"), MailDocKind::zahlung, QString(), QStringLiteral("paypal"),
             QStringLiteral("Zahlungsbelege")),
        rule(QStringLiteral("Zahlungsbelege"), MailDocKind::zahlung,
             QStringLiteral("Zahlungsbeleg, Zahlungsbestätigung, Zahlung erhalten, Zahlung eingegangen, "
                            "Zahlungseingang, Ihre Zahlung, Quittung, Kaufbeleg, Payment receipt, Receipt, "
                            "Lastschrift, Überweisung, Kontoauszug, Your receipt"),
             QString(), QStringLiteral("Zahlungsbelege")),
        rule(QStringLiteral("Rechnungen"), MailDocKind::rechnung,
             QStringLiteral("Rechnung, Invoice, Rechnungskopie, Gutschrift, Abrechnung, Rechnungsnummer, Beleg, "
                            "Bill"),
             QString(), QStringLiteral("Rechnungen")),
    };
}

} // namespace MailDefaults
