/*
 * Keeps the receipt scan's settings in memory and mirrors them into a key-value store.
 * Construction reads the stored values with their defaults, then the rules, which may be refreshed
 * from the built-in ones; afterwards getters answer from the members, and setters change the
 * member and its key together. Mailbox choice, helper arguments and area folders are worked out
 * from these members on demand. The sets of handled mails and pending moves are also synced to
 * disk when entries are added, because filing relies on them after an interruption.
 */
#include "mail/MailSettings.h"

#include "mail/MailDefaults.h"
#include "mail/MailOrder.h"
#include "mail/MailStores.h"
#include "mail/MailText.h"
#include "platform/Defaults.h"
#include "platform/JsonFields.h"
#include "platform/Paths.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace {

// Keeps "nothing stored" apart from "an empty list stored": the first stays nullopt, the second
// becomes an empty set. The mailbox choice depends on that difference.
std::optional<QSet<QString>> asSet(const std::optional<QStringList>& list)
{
    if (!list)
        return std::nullopt;
    return QSet<QString>(list->cbegin(), list->cend());
}

// A QSet has no dependable order, so sorting gives equal sets the same stored list and the same
// helper arguments.
QStringList sortedList(const QSet<QString>& set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return list;
}

} // namespace

QStringList MailSettings::storePlaces()
{
    QStringList places;
    // mid(1) drops the leading "~", so "~/Maildir" becomes the home folder followed by "/Maildir".
    for (const QString& place : MailStores::searchedPlaces()) // "~/Maildir"
        places.append(Paths::home() + place.mid(1));
    return places;
}

// Only a reference to the store is kept, so it must outlive this object.
MailSettings::MailSettings(Defaults& defaults)
    : m_defaults(defaults)
{
    load();
    loadRules();
}

// Settings as stored; a value of another type counts as absent. Nothing is written.
void MailSettings::load()
{
    const Defaults& stored = m_defaults;
    const qint64 days = stored.integer(daysKey).value_or(90);
    // Clamped while still 64 bits wide, as narrowing first could change the number: 3000000000
    // becomes 2147483647. Zero and negative numbers pass unchanged.
    m_days = int(std::clamp<qint64>(days, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    m_aiNaming = stored.boolValue(aiNamingKey).value_or(true);
    m_enabled = stored.boolValue(enabledKey).value_or(true);
    m_moveAfterSave = stored.boolValue(moveAfterSaveKey).value_or(true);
    m_autoDaily = stored.boolValue(autoDailyKey).value_or(false);

    // Defaults replace only an absent value. A text stored as empty stays empty, here and for the
    // paths below.
    m_extraFolders = stored.string(extraFoldersKey).value_or(MailDefaults::extraFolders());
    if (const std::optional<QString> path = stored.string(privatePathKey))
        m_privatePath = *path;
    else
        m_privatePath = MailDefaults::base();
    if (const std::optional<QString> path = stored.string(businessPathKey))
        m_businessPath = *path;
    else
        m_businessPath = Paths::appending(MailDefaults::base(), QStringLiteral("Geschäftlich"));
    m_businessAccounts = stored.string(businessAccountsKey).value_or(MailDefaults::businessAccounts());
    m_businessSenders = stored.string(businessSendersKey).value_or(MailDefaults::businessSenders());
    m_archiveMailbox = stored.string(archiveMailboxKey).value_or(QStringLiteral("Belege abgelegt"));

    // No value_or here, unlike the two sets below: an absent choice means the default selection,
    // an empty one means no mailbox at all.
    m_selectedBoxes = asSet(stored.stringList(selectedBoxesKey));
    m_done = asSet(stored.stringList(doneKey)).value_or(QSet<QString>());
    m_pendingMoves = asSet(stored.stringList(pendingMovesKey)).value_or(QSet<QString>());
}

// The stored rules, or the built-in ones where nothing readable is stored, written
// back at once; then, once per installation, the rules that carry a built-in rule's
// name take that rule's current conditions, keeping their own id, switch, automatic
// filing and target. Rules of other names, the order and the number stay.
void MailSettings::loadRules()
{
    const std::optional<QByteArray> data = m_defaults.data(rulesKey);
    std::optional<QList<MailRule>> stored = data ? JsonFields::decodeList<MailRule>(*data) : std::nullopt;
    m_rules = stored ? *stored : MailDefaults::defaultRules();
    storeRules();

    // A missing version counts as 0 and so gets the refresh; a stored 2 or higher ends here.
    if (m_defaults.integer(rulesVersionKey).value_or(0) >= currentRulesVersion)
        return;
    const QList<MailRule> builtIn = MailDefaults::defaultRules();
    for (MailRule& rule : m_rules) {
        const auto same = std::find_if(builtIn.cbegin(), builtIn.cend(),
                                       [&rule](const MailRule& candidate) { return candidate.name == rule.name; });
        if (same == builtIn.cend())
            continue;
        // Starts from the built-in rule and puts back only the four fields below, so every other
        // field, the area included, takes the built-in value. A field that should survive the
        // refresh must be added to these lines.
        MailRule refreshed = *same;
        refreshed.id = rule.id;
        refreshed.enabled = rule.enabled;
        refreshed.automatic = rule.automatic;
        refreshed.target = rule.target;
        rule = refreshed;
    }
    storeRules();
    // Set after the refreshed rules are stored. If the refresh has to run again, it reaches the
    // same result, since the kept fields are copied from the rule itself.
    m_defaults.setValue(rulesVersionKey, currentRulesVersion);
}

void MailSettings::storeRules()
{
    m_defaults.setValue(rulesKey, JsonFields::encodeList(m_rules));
}

// Shared by the plain setters: no comparison with the old value, no range check and no sync. The
// definition can stay in this file because its callers are all here.
template <typename T>
void MailSettings::assign(T& field, const T& value, const QString& key)
{
    field = value;
    m_defaults.setValue(key, value);
}

void MailSettings::setRules(const QList<MailRule>& rules)
{
    m_rules = rules;
    storeRules();
}

// Matches by id and overwrites in place, so the rule keeps its position in the list. With a
// duplicate id only the first match changes.
bool MailSettings::replaceRule(const MailRule& rule)
{
    const auto place = std::find_if(m_rules.begin(), m_rules.end(),
                                    [&rule](const MailRule& candidate) { return candidate.id == rule.id; });
    if (place == m_rules.end())
        return false;
    *place = rule;
    storeRules();
    return true;
}

void MailSettings::setDays(int days)
{
    assign(m_days, days, daysKey);
}

void MailSettings::setAiNaming(bool on)
{
    assign(m_aiNaming, on, aiNamingKey);
}

void MailSettings::setExtraFolders(const QString& text)
{
    assign(m_extraFolders, text, extraFoldersKey);
}

void MailSettings::setEnabled(bool enabled)
{
    assign(m_enabled, enabled, enabledKey);
}

void MailSettings::setPrivatePath(const QString& path)
{
    assign(m_privatePath, path, privatePathKey);
}

void MailSettings::setBusinessPath(const QString& path)
{
    assign(m_businessPath, path, businessPathKey);
}

void MailSettings::setBusinessAccounts(const QString& text)
{
    assign(m_businessAccounts, text, businessAccountsKey);
}

void MailSettings::setBusinessSenders(const QString& text)
{
    assign(m_businessSenders, text, businessSendersKey);
}

void MailSettings::setMoveAfterSave(bool on)
{
    assign(m_moveAfterSave, on, moveAfterSaveKey);
}

void MailSettings::setArchiveMailbox(const QString& name)
{
    assign(m_archiveMailbox, name, archiveMailboxKey);
}

void MailSettings::setAutoDaily(bool on)
{
    assign(m_autoDaily, on, autoDailyKey);
}

// --- Mailboxes ---

void MailSettings::setSelectedBoxes(const std::optional<QSet<QString>>& ids)
{
    m_selectedBoxes = ids;
    // Removing the key makes the next load find no choice and return to the default selection;
    // storing an empty list would select nothing instead.
    if (ids)
        m_defaults.setValue(selectedBoxesKey, sortedList(*ids));
    else
        m_defaults.remove(selectedBoxesKey);
}

// An explicit choice decides alone: even an inbox is unselected when its id is missing from the
// set.
bool MailSettings::isSelected(const MailBoxRef& box) const
{
    return m_selectedBoxes ? m_selectedBoxes->contains(box.id()) : isDefaultSelected(box);
}

bool MailSettings::isDefaultSelected(const MailBoxRef& box) const
{
    if (box.isInbox())
        return true;
    // Whole names are compared, ignoring case: "archiv" matches a mailbox "Archiv" but not
    // "Archiv/2024".
    const QStringList folders = MailText::list(m_extraFolders);
    return std::any_of(folders.cbegin(), folders.cend(), [&box](const QString& folder) {
        return folder.compare(box.name, Qt::CaseInsensitive) == 0;
    });
}

// Only computes the new set; it takes effect once passed to setSelectedBoxes.
QSet<QString> MailSettings::selectionWith(const QList<MailBoxRef>& listed, const MailBoxRef& box, bool on) const
{
    QSet<QString> ids;
    if (m_selectedBoxes) {
        ids = *m_selectedBoxes;
    } else {
        // Writes the default choice out as ids, so switching one mailbox leaves the other listed
        // ones as they were. With INBOX selected by default, switching "Sent" on gives both, not
        // "Sent" alone.
        for (const MailBoxRef& candidate : listed) {
            if (isDefaultSelected(candidate))
                ids.insert(candidate.id());
        }
    }
    if (on)
        ids.insert(box.id());
    else
        ids.remove(box.id());
    return ids;
}

// Reads one mailbox per line, two fields parted by a tab. Lines with fewer fields are skipped, and
// further fields are ignored.
QList<MailBoxRef> MailSettings::mailboxList(const QString& answer)
{
    QList<MailBoxRef> boxes;
    QHash<QString, int> accountOrder;
    for (const QString& line : answer.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() < 2)
            continue;
        boxes.append(MailBoxRef{fields.at(0), fields.at(1)});
        // The size before the insert is the rank, so accounts count from 0 in order of first
        // appearance: lines for A, B, A give A 0 and B 1.
        if (!accountOrder.contains(fields.at(0)))
            accountOrder.insert(fields.at(0), int(accountOrder.size()));
    }
    // Sorted only after every account has its rank; the stable sort leaves mailboxes that compare
    // equal in the order of the answer.
    std::stable_sort(boxes.begin(), boxes.end(), [&accountOrder](const MailBoxRef& a, const MailBoxRef& b) {
        return MailOrder::mailboxBefore(a, b, accountOrder);
    });
    return boxes;
}

// Without an explicit choice the arguments name inboxes and folders with no account; with one,
// each mailbox takes three arguments: "--box" and the two parts of its id. An empty choice gives
// an empty list.
QStringList MailSettings::boxLoop() const
{
    QStringList arguments;
    if (!m_selectedBoxes) {
        for (const QString& inbox : {QStringLiteral("INBOX"), QStringLiteral("Posteingang"), QStringLiteral("Inbox")})
            arguments << QStringLiteral("--inbox") << MailText::withoutQuotes(inbox);
        for (const QString& folder : MailText::list(m_extraFolders))
            arguments << QStringLiteral("--folder") << MailText::withoutQuotes(folder);
        return arguments;
    }
    for (const QString& id : sortedList(*m_selectedBoxes)) {
        const QStringList parts = id.split(u'\t');
        // An id must split into exactly two parts at its tab; any other stored text is left out.
        if (parts.size() != 2)
            continue;
        arguments << QStringLiteral("--box") << MailText::withoutQuotes(parts.at(0))
                  << MailText::withoutQuotes(parts.at(1));
    }
    return arguments;
}

// --- Handled mails ---

void MailSettings::setDone(const QSet<QString>& messageIDs)
{
    m_done = messageIDs;
    m_defaults.setValue(doneKey, sortedList(messageIDs));
    // On disk at once: a filing that ends unexpectedly after a hit must not offer that
    // receipt again.
    m_defaults.sync();
}

// Pending moves are untouched. Load reads the missing key as an empty set.
void MailSettings::forgetDone()
{
    m_done.clear();
    m_defaults.remove(doneKey);
}

void MailSettings::addPendingMove(const QString& messageID)
{
    m_pendingMoves.insert(messageID);
    storePendingMoves();
    // On disk before the move it records begins.
    m_defaults.sync();
}

// Closes what addPendingMove opened. Both sets are updated before the single sync, and a mail that
// was never pending is simply marked as handled.
void MailSettings::setFilingDone(const QString& messageID)
{
    m_done.insert(messageID);
    m_defaults.setValue(doneKey, sortedList(m_done));
    if (m_pendingMoves.remove(messageID))
        storePendingMoves();
    m_defaults.sync();
}

void MailSettings::storePendingMoves()
{
    if (m_pendingMoves.isEmpty())
        m_defaults.remove(pendingMovesKey);
    else
        m_defaults.setValue(pendingMovesKey, sortedList(m_pendingMoves));
}

// --- Areas ---

MailArea MailSettings::suggestArea(const QString& account, const QString& sender, const MailRule& rule) const
{
    const auto anyIn = [](const QString& text, const QString& words) {
        const QStringList items = MailText::list(words);
        return std::any_of(items.cbegin(), items.cend(),
                           [&text](const QString& word) { return MailText::contains(text, word); });
    };
    // Account and sender words outrank the rule: a match gives the business area even if the rule
    // names the private one. Empty word lists match nothing, which leaves the decision to the
    // rule.
    if (anyIn(account, m_businessAccounts) || anyIn(sender, m_businessSenders))
        return MailArea::geschaeftlich;
    return rule.area.value_or(MailArea::privat);
}

QString MailSettings::folder(MailArea area) const
{
    switch (area) {
    case MailArea::privat: return m_privatePath;
    case MailArea::geschaeftlich: return m_businessPath;
    }
    // Reached only by a value outside the enumeration. Without a default label, compilers can warn
    // when a new area lacks its case.
    return m_privatePath;
}

// Follows the area's current folder, so changing that path changes this one too; no file is
// created here.
QString MailSettings::overview(MailArea area) const
{
    return Paths::appending(folder(area), QStringLiteral("Belege-Übersicht.csv"));
}
