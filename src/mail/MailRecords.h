#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringMatcher>
#include <QUuid>

#include <optional>

// The small values of the receipt scanner: the kind of a receipt, the area it is
// filed into, the user's receipt rules (stored as a JSON array under "mailRules"),
// the receipt mails a scan finds and references to mailboxes of the mail store.

// What a rule's receipts are; the filing folder is "Rechnungen" or "Zahlungsbelege".
enum class MailDocKind { rechnung, zahlung };
inline const QList<MailDocKind> allMailDocKinds{MailDocKind::rechnung, MailDocKind::zahlung};
// "Rechnung" or "Zahlungsbeleg": the stored form and the identity.
QString toText(MailDocKind kind);
std::optional<MailDocKind> mailDocKindFromText(const QString& text);

// The filing area: the private or the business folder.
enum class MailArea { privat, geschaeftlich };
inline const QList<MailArea> allMailAreas{MailArea::privat, MailArea::geschaeftlich};
// "Privat" or "Geschäftlich".
QString toText(MailArea area);
std::optional<MailArea> mailAreaFromText(const QString& text);

// One receipt rule: a mail is a receipt of this rule when its subject holds one of
// the keywords and its sender one of the sender words (an empty list asks nothing,
// but one of the two must ask something), and its subject holds no exclusion word.
// Equal only when all ten fields are, the id included.
struct MailRule {
    QUuid id = QUuid::createUuid();
    bool enabled = true;
    QString name;
    MailDocKind kind = MailDocKind::rechnung;
    // Comma lists (see MailScanner::list).
    QString keywords;
    QString senders;
    // A folder pattern with "{Jahr}"; kept with the rule, filing does not read it.
    QString target;
    // Hits of this rule are filed by the scan itself.
    bool automatic = false;
    std::optional<QString> exclude;
    std::optional<MailArea> area;

    // The rule test; it does not look at enabled (the scan skips disabled rules).
    bool matches(const QString& subject, const QString& sender) const;

    // The rule test with the rule's comma lists cut once, for testing many mails.
    class Test {
    public:
        explicit Test(const MailRule& rule);
        bool matches(const QString& subject, const QString& sender) const;
        // The same for a subject and sender already folded (MailText::folded), so a
        // scan folds each mail once for all its rules.
        bool matchesFolded(const QString& subject, const QString& sender) const;

    private:
        // Each word's search prepared once: a scan searches thousands of mails.
        QList<QStringMatcher> m_words;
        QList<QStringMatcher> m_senderWords;
        QList<QStringMatcher> m_vetoes;
    };

    // "exclude" and "area" are left out while absent.
    QJsonObject toJson() const;
    // Nothing when a key other than "exclude" and "area" is missing or of another
    // type, when "kind" or "area" is no known text, or "id" is no plain UUID text.
    static std::optional<MailRule> fromJson(const QJsonObject& object);

    friend bool operator==(const MailRule&, const MailRule&) = default;
};

// One receipt mail a scan found. Each hit gets an id of its own, so two hits made
// from the same mail are different hits. area and customFolder may change while the
// hit waits in the list.
struct MailHit {
    QUuid id = QUuid::createUuid();
    QString messageID;
    QString subject;
    QString sender;
    // When the mail was received.
    QDateTime date;
    // The receipt attachments' file names (MailScanner::receiptFiles).
    QStringList attachments;
    // A copy of the rule that made the mail a hit.
    MailRule rule;
    QString account;
    MailArea area = MailArea::privat;
    // A folder chosen for this hit alone; filing puts its files straight in there.
    std::optional<QString> customFolder;

    MailHit() = default;
    MailHit(QString messageID, QString subject, QString sender, QDateTime date, QStringList attachments,
            MailRule rule, QString account = {}, MailArea area = MailArea::privat,
            std::optional<QString> customFolder = std::nullopt);

    friend bool operator==(const MailHit&, const MailHit&) = default;
};

// A mailbox of the mail store: the account's name and the mailbox's name in it.
struct MailBoxRef {
    QString account;
    QString name;

    // account, a tab, name: the form the stored selection keeps.
    QString id() const { return account + u'\t' + name; }
    // "INBOX", "Posteingang" or "Inbox", letter case counting.
    bool isInbox() const { return isInboxName(name); }
    static bool isInboxName(const QString& name);

    friend bool operator==(const MailBoxRef&, const MailBoxRef&) = default;
};
