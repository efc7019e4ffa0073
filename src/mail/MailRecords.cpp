/*
 * Turns receipt rules into JSON and back, and decides whether a mail's subject and sender fit a
 * rule. The German texts of kinds and areas are also their stored form: toJson writes them and
 * fromJson looks them up again, so a changed text makes rules stored with the old one unreadable.
 * Matching runs in two steps: a Test folds the rule's words once, then each mail's folded subject
 * and sender are searched for them.
 */
#include "mail/MailRecords.h"

#include "mail/MailText.h"
#include "platform/JsonFields.h"

#include <algorithm>

QString toText(MailDocKind kind)
{
    switch (kind) {
    case MailDocKind::rechnung: return QStringLiteral("Rechnung");
    case MailDocKind::zahlung: return QStringLiteral("Zahlungsbeleg");
    }
    // Reached only by a value outside the enum; with no default case, the compiler can warn when a
    // new kind lacks its text.
    return {};
}

// Inverts toText by trying each listed kind, so the two cannot drift apart, but a kind missing
// from allMailDocKinds would be written and never read back. The comparison is exact: "rechnung"
// gives nothing.
std::optional<MailDocKind> mailDocKindFromText(const QString& text)
{
    for (MailDocKind kind : allMailDocKinds) {
        if (toText(kind) == text)
            return kind;
    }
    return std::nullopt;
}

QString toText(MailArea area)
{
    switch (area) {
    case MailArea::privat: return QStringLiteral("Privat");
    case MailArea::geschaeftlich: return QStringLiteral("Geschäftlich");
    }
    return {};
}

std::optional<MailArea> mailAreaFromText(const QString& text)
{
    for (MailArea area : allMailAreas) {
        if (toText(area) == text)
            return area;
    }
    return std::nullopt;
}

// --- MailRule ---

bool MailRule::matches(const QString& subject, const QString& sender) const
{
    // Folds the rule's words anew on each call; to check many mails against one rule, build one
    // Test and keep it.
    return Test(*this).matches(subject, sender);
}

MailRule::Test::Test(const MailRule& rule)
{
    // The words are kept folded: each test is then a plain search.
    const auto foldedList = [](const QString& text) {
        QList<QStringMatcher> words;
        for (const QString& word : MailText::list(text))
            words.append(QStringMatcher(MailText::folded(word)));
        return words;
    };
    m_words = foldedList(rule.keywords);
    m_senderWords = foldedList(rule.senders);
    m_vetoes = foldedList(rule.exclude.value_or(QString()));
}

bool MailRule::Test::matches(const QString& subject, const QString& sender) const
{
    return matchesFolded(MailText::folded(subject), MailText::folded(sender));
}

// Both texts must already be folded like the rule's words, because the matchers compare
// case-sensitively. One hit within a list is enough, but each list that has words needs its hit:
// with keywords and senders both set, a fitting subject from another sender fails.
bool MailRule::Test::matchesFolded(const QString& subject, const QString& sender) const
{
    const auto foundIn = [](const QString& text) {
        // The inner lambda keeps a reference to the caller's text, so foundIn must be given a
        // string that outlives the search, not a temporary.
        return [&text](const QStringMatcher& word) { return word.indexIn(text) >= 0; };
    };
    // An empty list skips its condition below, so without this check a rule with no words at all
    // would accept each mail that no exclusion stops.
    if (m_words.isEmpty() && m_senderWords.isEmpty())
        return false;
    // The rule's words first: most mails hold none, and then the exclusions need no
    // search. All three are plain conditions, so the order changes no answer.
    if (!m_words.isEmpty() && std::none_of(m_words.cbegin(), m_words.cend(), foundIn(subject)))
        return false;
    if (!m_senderWords.isEmpty() && std::none_of(m_senderWords.cbegin(), m_senderWords.cend(), foundIn(sender)))
        return false;
    // Exclusions look at the subject alone; with none set, the mail matches.
    return std::none_of(m_vetoes.cbegin(), m_vetoes.cend(), foundIn(subject));
}

QJsonObject MailRule::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), JsonFields::uuidText(id)},
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("name"), name},
        {QStringLiteral("kind"), toText(kind)},
        {QStringLiteral("keywords"), keywords},
        {QStringLiteral("senders"), senders},
        {QStringLiteral("target"), target},
        {QStringLiteral("automatic"), automatic},
    };
    // Written only when set, so that an absent exclusion and an empty one stay distinct after
    // reading back.
    if (exclude)
        object.insert(QStringLiteral("exclude"), *exclude);
    if (area)
        object.insert(QStringLiteral("area"), toText(*area));
    return object;
}

// All or nothing: one missing or mistyped required field, or an unknown kind, refuses the whole
// rule instead of filling in a default.
std::optional<MailRule> MailRule::fromJson(const QJsonObject& object)
{
    const auto field = [&object](const char* key) { return object.value(QLatin1String(key)); };
    const std::optional<QUuid> id = JsonFields::uuid(field("id"));
    const std::optional<bool> enabled = JsonFields::boolean(field("enabled"));
    const std::optional<QString> name = JsonFields::string(field("name"));
    const std::optional<QString> kindText = JsonFields::string(field("kind"));
    const std::optional<QString> keywords = JsonFields::string(field("keywords"));
    const std::optional<QString> senders = JsonFields::string(field("senders"));
    const std::optional<QString> target = JsonFields::string(field("target"));
    const std::optional<bool> automatic = JsonFields::boolean(field("automatic"));
    if (!id || !enabled || !name || !kindText || !keywords || !senders || !target || !automatic)
        return std::nullopt;
    const std::optional<MailDocKind> kind = mailDocKindFromText(*kindText);
    if (!kind)
        return std::nullopt;

    MailRule rule;
    rule.id = *id;
    rule.enabled = *enabled;
    rule.name = *name;
    rule.kind = *kind;
    rule.keywords = *keywords;
    rule.senders = *senders;
    rule.target = *target;
    rule.automatic = *automatic;
    // The two optional fields: absent (or null) leaves them absent; anything else
    // must be a value of the right kind.
    if (!JsonFields::isMissing(object, QStringLiteral("exclude"))) {
        rule.exclude = JsonFields::string(field("exclude"));
        if (!rule.exclude)
            return std::nullopt;
    }
    if (!JsonFields::isMissing(object, QStringLiteral("area"))) {
        const std::optional<QString> areaText = JsonFields::string(field("area"));
        // A value that is no string and a text that names no area both end as absent here, which
        // the next check turns into a refusal.
        rule.area = areaText ? mailAreaFromText(*areaText) : std::nullopt;
        if (!rule.area)
            return std::nullopt;
    }
    return rule;
}

// --- MailHit ---

MailHit::MailHit(QString messageID, QString subject, QString sender, QDateTime date, QStringList attachments,
                 MailRule rule, QString account, MailArea area, std::optional<QString> customFolder)
    : messageID(std::move(messageID))
    , subject(std::move(subject))
    , sender(std::move(sender))
    , date(std::move(date))
    , attachments(std::move(attachments))
    , rule(std::move(rule))
    , account(std::move(account))
    , area(area)
    , customFolder(std::move(customFolder))
{
}

// --- MailBoxRef ---

bool MailBoxRef::isInboxName(const QString& name)
{
    return MailText::isInboxName(name);
}
