#include "mail/MailScanner.h"

#include "agent/CleanupAgent.h"
#include "core/Edition.h"
#include "core/FolderSizes.h"
#include "mail/MailDefaults.h"
#include "mail/MailFilingRun.h"
#include "mail/MailOrder.h"
#include "mail/MailPreviews.h"
#include "mail/MailRequests.h"
#include "mail/MailScanRun.h"
#include "mail/MailSession.h"
#include "mail/MailStores.h"
#include "platform/Background.h"
#include "platform/Defaults.h"
#include "platform/JsonFields.h"
#include "platform/Paths.h"

#include <QPointer>
#include <QPromise>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

std::optional<QSet<QString>> asSet(const std::optional<QStringList>& list)
{
    if (!list)
        return std::nullopt;
    return QSet<QString>(list->cbegin(), list->cend());
}

QStringList sortedList(const QSet<QString>& set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return list;
}

} // namespace

MailScanner& MailScanner::shared()
{
    static MailScanner* const instance = new MailScanner;
    return *instance;
}

MailScanner::MailScanner(QObject* parent)
    : MailScanner(Defaults::shared(), parent)
{
}

MailScanner::MailScanner(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    load();
    loadRules();
}

// Settings as stored; a value of another type counts as absent. Nothing is written.
void MailScanner::load()
{
    const Defaults& stored = m_defaults;
    const qint64 days = stored.integer(daysKey).value_or(90);
    m_days = int(std::clamp<qint64>(days, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    m_aiNaming = stored.boolValue(aiNamingKey).value_or(true);
    m_enabled = stored.boolValue(enabledKey).value_or(true);
    m_moveAfterSave = stored.boolValue(moveAfterSaveKey).value_or(true);
    m_autoDaily = stored.boolValue(autoDailyKey).value_or(false);

    m_extraFolders = stored.string(extraFoldersKey).value_or(MailDefaults::extraFolders());
    if (const std::optional<QString> path = stored.string(privatePathKey))
        m_privatePath = *path;
    else
        m_privatePath = base();
    if (const std::optional<QString> path = stored.string(businessPathKey))
        m_businessPath = *path;
    else
        m_businessPath = Paths::appending(base(), QStringLiteral("Geschäftlich"));
    m_businessAccounts = stored.string(businessAccountsKey).value_or(MailDefaults::businessAccounts());
    m_businessSenders = stored.string(businessSendersKey).value_or(MailDefaults::businessSenders());
    m_archiveMailbox = stored.string(archiveMailboxKey).value_or(QStringLiteral("Belege abgelegt"));

    m_selectedBoxes = asSet(stored.stringList(selectedBoxesKey));
    m_done = asSet(stored.stringList(doneKey)).value_or(QSet<QString>());
}

// The stored rules, or the built-in ones where nothing readable is stored, written
// back at once; then, once per installation, the rules that carry a built-in rule's
// name take that rule's current conditions, keeping their own id, switch, automatic
// filing and target. Rules of other names, the order and the number stay.
void MailScanner::loadRules()
{
    const std::optional<QByteArray> data = m_defaults.data(rulesKey);
    std::optional<QList<MailRule>> stored = data ? JsonFields::decodeList<MailRule>(*data) : std::nullopt;
    m_rules = stored ? *stored : defaultRules();
    save(m_rules, rulesKey);

    if (m_defaults.integer(rulesVersionKey).value_or(0) >= currentRulesVersion)
        return;
    const QList<MailRule> builtIn = defaultRules();
    for (MailRule& rule : m_rules) {
        const auto same = std::find_if(builtIn.cbegin(), builtIn.cend(),
                                       [&rule](const MailRule& candidate) { return candidate.name == rule.name; });
        if (same == builtIn.cend())
            continue;
        MailRule refreshed = *same;
        refreshed.id = rule.id;
        refreshed.enabled = rule.enabled;
        refreshed.automatic = rule.automatic;
        refreshed.target = rule.target;
        rule = refreshed;
    }
    save(m_rules, rulesKey);
    m_defaults.setValue(rulesVersionKey, currentRulesVersion);
}

void MailScanner::save(const QList<MailRule>& list, const QString& key)
{
    m_defaults.setValue(key, JsonFields::encodeList(list));
}

// --- Settings ---

template <typename T>
void MailScanner::assign(T& field, const T& value, const QString& key, void (MailScanner::*changed)())
{
    field = value;
    m_defaults.setValue(key, value);
    Q_EMIT(this->*changed)();
}

void MailScanner::setRules(const QList<MailRule>& rules)
{
    m_rules = rules;
    save(m_rules, rulesKey);
    Q_EMIT rulesChanged();
}

bool MailScanner::replaceRule(const MailRule& rule)
{
    const auto place = std::find_if(m_rules.begin(), m_rules.end(),
                                    [&rule](const MailRule& candidate) { return candidate.id == rule.id; });
    if (place == m_rules.end())
        return false;
    *place = rule;
    save(m_rules, rulesKey);
    Q_EMIT rulesChanged();
    return true;
}

void MailScanner::setDays(int days)
{
    assign(m_days, days, daysKey, &MailScanner::daysChanged);
}

void MailScanner::setAiNaming(bool on)
{
    assign(m_aiNaming, on, aiNamingKey, &MailScanner::aiNamingChanged);
}

void MailScanner::setExtraFolders(const QString& text)
{
    assign(m_extraFolders, text, extraFoldersKey, &MailScanner::extraFoldersChanged);
}

void MailScanner::setEnabled(bool enabled)
{
    assign(m_enabled, enabled, enabledKey, &MailScanner::enabledChanged);
}

void MailScanner::setPrivatePath(const QString& path)
{
    assign(m_privatePath, path, privatePathKey, &MailScanner::privatePathChanged);
}

void MailScanner::setBusinessPath(const QString& path)
{
    assign(m_businessPath, path, businessPathKey, &MailScanner::businessPathChanged);
}

void MailScanner::setBusinessAccounts(const QString& text)
{
    assign(m_businessAccounts, text, businessAccountsKey, &MailScanner::businessAccountsChanged);
}

void MailScanner::setBusinessSenders(const QString& text)
{
    assign(m_businessSenders, text, businessSendersKey, &MailScanner::businessSendersChanged);
}

void MailScanner::setMoveAfterSave(bool on)
{
    assign(m_moveAfterSave, on, moveAfterSaveKey, &MailScanner::moveAfterSaveChanged);
}

void MailScanner::setArchiveMailbox(const QString& name)
{
    assign(m_archiveMailbox, name, archiveMailboxKey, &MailScanner::archiveMailboxChanged);
}

void MailScanner::setAutoDaily(bool on)
{
    assign(m_autoDaily, on, autoDailyKey, &MailScanner::autoDailyChanged);
}

// --- Mailboxes ---

void MailScanner::setAvailableBoxes(const QList<MailBoxRef>& boxes)
{
    m_availableBoxes = boxes;
    Q_EMIT availableBoxesChanged();
}

void MailScanner::setSelectedBoxes(const std::optional<QSet<QString>>& ids)
{
    m_selectedBoxes = ids;
    if (ids)
        m_defaults.setValue(selectedBoxesKey, sortedList(*ids));
    else
        m_defaults.remove(selectedBoxesKey);
    Q_EMIT selectedBoxesChanged();
}

bool MailScanner::isSelected(const MailBoxRef& box) const
{
    return m_selectedBoxes ? m_selectedBoxes->contains(box.id()) : isDefaultSelected(box);
}

bool MailScanner::isDefaultSelected(const MailBoxRef& box) const
{
    if (box.isInbox())
        return true;
    const QStringList folders = extraList();
    return std::any_of(folders.cbegin(), folders.cend(), [&box](const QString& folder) {
        return folder.compare(box.name, Qt::CaseInsensitive) == 0;
    });
}

void MailScanner::setSelected(const MailBoxRef& box, bool on)
{
    QSet<QString> ids;
    if (m_selectedBoxes) {
        ids = *m_selectedBoxes;
    } else {
        for (const MailBoxRef& listed : m_availableBoxes) {
            if (isDefaultSelected(listed))
                ids.insert(listed.id());
        }
    }
    if (on)
        ids.insert(box.id());
    else
        ids.remove(box.id());
    setSelectedBoxes(ids);
}

QFuture<void> MailScanner::loadMailboxes()
{
    // The demo edition reads no mail store: its mailboxes are the presets, which a
    // reload must not replace by the machine's own accounts.
    if (Edition::demo())
        return QtFuture::makeReadyFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    Background::run(
        this, [] { return runMail({QStringLiteral("mailboxes")}, requestLimit); },
        [this, promise](const Expected<QString>& answer) {
            if (answer)
                setAvailableBoxes(mailboxList(*answer));
            promise->finish();
        });
    return future;
}

QList<MailBoxRef> MailScanner::mailboxList(const QString& answer)
{
    QList<MailBoxRef> boxes;
    QHash<QString, int> accountOrder;
    for (const QString& line : answer.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() < 2)
            continue;
        boxes.append(MailBoxRef{fields.at(0), fields.at(1)});
        if (!accountOrder.contains(fields.at(0)))
            accountOrder.insert(fields.at(0), int(accountOrder.size()));
    }
    std::stable_sort(boxes.begin(), boxes.end(), [&accountOrder](const MailBoxRef& a, const MailBoxRef& b) {
        return MailOrder::mailboxBefore(a, b, accountOrder);
    });
    return boxes;
}

QStringList MailScanner::boxLoop() const
{
    QStringList arguments;
    if (!m_selectedBoxes) {
        for (const QString& inbox : {QStringLiteral("INBOX"), QStringLiteral("Posteingang"), QStringLiteral("Inbox")})
            arguments << QStringLiteral("--inbox") << MailText::withoutQuotes(inbox);
        for (const QString& folder : extraList())
            arguments << QStringLiteral("--folder") << MailText::withoutQuotes(folder);
        return arguments;
    }
    for (const QString& id : sortedList(*m_selectedBoxes)) {
        const QStringList parts = id.split(u'\t');
        if (parts.size() != 2)
            continue;
        arguments << QStringLiteral("--box") << MailText::withoutQuotes(parts.at(0))
                  << MailText::withoutQuotes(parts.at(1));
    }
    return arguments;
}

// --- The last scan ---

void MailScanner::setHits(const QList<MailHit>& hits)
{
    m_hits = hits;
    Q_EMIT hitsChanged();
}

void MailScanner::setPreviews(const Previews& previews)
{
    m_previews = previews;
    Q_EMIT previewsChanged();
}

void MailScanner::setChosen(const QSet<QUuid>& ids)
{
    m_chosen = ids;
    Q_EMIT chosenChanged();
}

void MailScanner::setRunning(bool running)
{
    m_running = running;
    Q_EMIT runningChanged();
}

void MailScanner::setStatus(const QString& status)
{
    m_status = status;
    Q_EMIT statusChanged();
}

void MailScanner::setDone(const QSet<QString>& messageIDs)
{
    m_done = messageIDs;
    m_defaults.setValue(doneKey, sortedList(messageIDs));
    // On disk at once: a filing that ends unexpectedly after a hit must not offer that
    // receipt again.
    m_defaults.sync();
}

// --- Areas ---

MailArea MailScanner::suggestArea(const QString& account, const QString& sender, const MailRule& rule) const
{
    const auto anyIn = [](const QString& text, const QString& words) {
        const QStringList items = list(words);
        return std::any_of(items.cbegin(), items.cend(),
                           [&text](const QString& word) { return MailText::contains(text, word); });
    };
    if (anyIn(account, m_businessAccounts) || anyIn(sender, m_businessSenders))
        return MailArea::geschaeftlich;
    return rule.area.value_or(MailArea::privat);
}

QString MailScanner::folder(MailArea area) const
{
    switch (area) {
    case MailArea::privat: return m_privatePath;
    case MailArea::geschaeftlich: return m_businessPath;
    }
    return m_privatePath;
}

QString MailScanner::overview(MailArea area) const
{
    return Paths::appending(folder(area), QStringLiteral("Belege-Übersicht.csv"));
}

bool MailScanner::mailInstalled() const
{
    if (m_mailInstalled)
        return *m_mailInstalled;
    return Edition::demo() || MailStores::anyMailbox(Paths::home());
}

// --- Scan ---

QFuture<void> MailScanner::scan()
{
    return MailScanRun::start(*this);
}

namespace {

MailScanner::DemoScan& installedDemoScan()
{
    static MailScanner::DemoScan scan;
    return scan;
}

} // namespace

void MailScanner::setDemoScan(DemoScan scan)
{
    installedDemoScan() = std::move(scan);
}

const MailScanner::DemoScan& MailScanner::demoScan()
{
    return installedDemoScan();
}

CleanupAgent& MailScanner::agent() const
{
    return m_agent ? *m_agent : CleanupAgent::shared();
}

FolderSizes& MailScanner::folderSizes() const
{
    return m_folderSizes ? *m_folderSizes : FolderSizes::shared();
}

void MailScanner::attachToAgentSchedule()
{
    attachToAgentSchedule(CleanupAgent::shared(), shared());
}

void MailScanner::attachToAgentSchedule(CleanupAgent& agent, MailScanner& scanner)
{
    QPointer<MailScanner> mail(&scanner);
    agent.setScheduledFollowUp([mail] {
        if (mail && mail->enabled() && mail->autoDaily())
            return mail->scan();
        return QtFuture::makeReadyFuture();
    });
}

// --- Previews and hiding ---

QString MailScanner::previewDir()
{
    return MailPreviews::root();
}

QString MailScanner::previewFolder(const QString& messageID)
{
    return MailPreviews::folder(messageID);
}

void MailScanner::dropPreviews(const QString& messageID)
{
    MailPreviews::drop(*this, messageID);
}

QFuture<void> MailScanner::loadPreviews()
{
    return loadPreviews(nullptr);
}

QFuture<void> MailScanner::loadPreviews(std::shared_ptr<MailSession> session)
{
    return MailPreviews::load(*this, std::move(session));
}

QFuture<void> MailScanner::fetch(const MailHit& hit, const QString& into)
{
    return MailPreviews::fetch(*this, hit, into);
}

QStringList MailScanner::fetchRequest(const MailHit& hit, const QString& into) const
{
    return QStringList{QStringLiteral("save")} + MailPreviews::saveArguments(hit, into) + boxLoop();
}

void MailScanner::hide(const QSet<QUuid>& ids)
{
    MailPreviews::hide(*this, ids);
}

bool MailScanner::setArea(const QUuid& id, MailArea area)
{
    for (MailHit& hit : m_hits)
        if (hit.id == id) {
            hit.area = area;
            Q_EMIT hitsChanged();
            return true;
        }
    return false;
}

bool MailScanner::setCustomFolder(const QUuid& id, const std::optional<QString>& folder)
{
    for (MailHit& hit : m_hits)
        if (hit.id == id) {
            hit.customFolder = folder;
            Q_EMIT hitsChanged();
            return true;
        }
    return false;
}

void MailScanner::forgetDone()
{
    m_done.clear();
    m_defaults.remove(doneKey);
}

// --- Naming, filing and archiving ---

QFuture<MailNaming::Description> MailScanner::describe(const QString& file, const MailHit& hit)
{
    auto promise = std::make_shared<QPromise<MailNaming::Description>>();
    promise->start();
    QFuture<MailNaming::Description> future = promise->future();
    Background::run(
        this, [file, hit, aiNaming = m_aiNaming] { return MailNaming::describe(file, hit, aiNaming); },
        [promise](const MailNaming::Description& description) {
            promise->addResult(description);
            promise->finish();
        });
    return future;
}

QFuture<void> MailScanner::save(const QSet<QUuid>& ids)
{
    return MailFilingRun::start(*this, ids);
}

QFuture<Expected<bool>> MailScanner::moveMail(const MailHit& hit)
{
    return MailRequests::moveMail(*this, hit);
}

QString MailScanner::errorText(const Error& error)
{
    return MailRequests::errorText(error);
}

// --- Defaults ---

QString MailScanner::base()
{
    return MailDefaults::base();
}

QString MailScanner::defaultExclude()
{
    return MailDefaults::defaultExclude();
}

QList<MailRule> MailScanner::defaultRules()
{
    return MailDefaults::defaultRules();
}

// --- The mail helper ---

QString MailScanner::mailProgram()
{
    return MailRequests::program();
}

void MailScanner::setMailProgram(const QString& path)
{
    MailRequests::setProgram(path);
}

Expected<QString> MailScanner::runMail(const QStringList& arguments, std::chrono::seconds limit)
{
    return MailRequests::run(arguments, limit);
}
