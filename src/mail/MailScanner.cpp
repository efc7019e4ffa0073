#include "mail/MailScanner.h"

#include "agent/CleanupAgent.h"
#include "core/Edition.h"
#include "core/KnownFolders.h"
#include "mail/MailFilingRun.h"
#include "mail/MailOrder.h"
#include "mail/MailScanRun.h"
#include "mail/MailSession.h"
#include "mail/MailStores.h"
#include "mail/MailWorkFolders.h"
#include "platform/Background.h"
#include "platform/ChildProcess.h"
#include "platform/Defaults.h"
#include "platform/FileTree.h"
#include "platform/JsonFields.h"
#include "platform/Paths.h"
#include "platform/FutureWatch.h"
#include "platform/ProgramPath.h"
#include "platform/Shutdown.h"
#include "platform/TextTrim.h"
#include "platform/UniqueFd.h"
#include "recipes/RecipeBook.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>

#include <fcntl.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

QString defaultExtraFolders()
{
    return Edition::kelvora() ? QString() : QStringLiteral("01_Rechnungen, 00_Buchungen");
}

QString defaultBusinessAccounts()
{
    return Edition::kelvora() ? QString() : QStringLiteral("Quorvel");
}

QString defaultBusinessSenders()
{
    return Edition::kelvora()
        ? QStringLiteral("Google Ads, Meta, Microsoft, Adobe, Shopify, Apple Developer")
        : QStringLiteral("Meta, Facebook, Google Ads, Google Payments, INWX, Anthropic, Shopify, Canva, Supabase, "
                         "GitHub, Apple Developer");
}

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

ProgramPath& mailPath()
{
    static ProgramPath path(
        []() -> QString { return QCoreApplication::applicationDirPath() + QStringLiteral("/orvalis-mail"); });
    return path;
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

    m_extraFolders = stored.string(extraFoldersKey).value_or(defaultExtraFolders());
    if (const std::optional<QString> path = stored.string(privatePathKey))
        m_privatePath = *path;
    else
        m_privatePath = base();
    if (const std::optional<QString> path = stored.string(businessPathKey))
        m_businessPath = *path;
    else
        m_businessPath = Paths::appending(base(), QStringLiteral("Geschäftlich"));
    m_businessAccounts = stored.string(businessAccountsKey).value_or(defaultBusinessAccounts());
    m_businessSenders = stored.string(businessSendersKey).value_or(defaultBusinessSenders());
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

namespace {

// The names in a folder, hidden ones included; nothing when it cannot be listed.
std::optional<QByteArrayList> folderNames(const QString& folder)
{
    const UniqueFd dir(::open(Paths::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return std::nullopt;
    Expected<QByteArrayList> names = FileTree::names(dir.get());
    if (!names)
        return std::nullopt;
    return *names;
}

// The visible files of a preview folder, sorted by code points (the byte order of
// UTF-8 is that order).
QStringList previewFiles(const QString& folder, QByteArrayList names)
{
    names.removeIf([](const QByteArray& name) { return name.startsWith('.'); });
    std::sort(names.begin(), names.end());
    QStringList files;
    for (const QByteArray& name : names)
        files.append(Paths::appending(folder, Paths::decode(name)));
    return files;
}

} // namespace

QString MailScanner::previewDir()
{
    return MailWorkFolders::previewRoot();
}

QString MailScanner::previewFolder(const QString& messageID)
{
    return Paths::appending(previewDir(), RecipeBook::shortHash(messageID));
}

void MailScanner::dropPreviews(const QString& messageID)
{
    const auto entry = m_previews.constFind(messageID);
    if (entry == m_previews.cend())
        return;
    // Only the mail's own folder below the preview folder goes: files recorded from
    // anywhere else (the demo's samples) are left alone.
    if (!entry->isEmpty() && Paths::parent(entry->first()) == previewFolder(messageID))
        (void)FileTree::remove(previewFolder(messageID));
    m_previews.remove(messageID);
    Q_EMIT previewsChanged();
}

QFuture<void> MailScanner::loadPreviews()
{
    return loadPreviews(nullptr);
}

QFuture<void> MailScanner::loadPreviews(std::shared_ptr<MailSession> session)
{
    struct Job {
        QString messageID;
        QString folder;
        QStringList request;
    };
    QList<Job> jobs;
    QSet<QString> seen;
    for (const MailHit& hit : std::as_const(m_hits)) {
        if (m_previews.contains(hit.messageID) || seen.contains(hit.messageID))
            continue;
        seen.insert(hit.messageID);
        const QString folder = previewFolder(hit.messageID);
        jobs.append(Job{hit.messageID, folder, fetchRequest(hit, folder)});
    }
    if (jobs.isEmpty())
        return QtFuture::makeReadyFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // The preview folder is private to the user; a link or file in its place is
    // refused, and nothing is saved then.
    const bool usable = bool(MailWorkFolders::ensurePreviewRoot());
    Background::stream(this, [this, jobs, usable, promise, session, program = mailProgram()](
                                 Background::Handback& back) mutable {
        // Handed back in small batches: the window takes a few at a time between its
        // other work.
        Previews batch;
        const auto handBack = [this, &back, &batch] {
            if (batch.isEmpty())
                return;
            back.post([this, batch] {
                for (auto entry = batch.cbegin(); entry != batch.cend(); ++entry)
                    m_previews.insert(entry.key(), entry.value());
                Q_EMIT previewsChanged();
            });
            batch.clear();
        };
        for (const Job& job : std::as_const(jobs)) {
            std::optional<QByteArrayList> names = folderNames(job.folder);
            if ((!names || names->isEmpty()) && usable && !Shutdown::requested()) {
                (void)FileTree::makePath(job.folder);
                if (!session) {
                    Expected<std::shared_ptr<MailSession>> started = MailSession::start(program);
                    if (started)
                        session = *started;
                }
                if (session)
                    (void)session->request(job.request, requestLimit);
                names = folderNames(job.folder);
            }
            batch.insert(job.messageID, previewFiles(job.folder, names.value_or(QByteArrayList())));
            if (batch.size() >= 16)
                handBack();
        }
        handBack();
        back.post([promise] { promise->finish(); });
        // The helper ends when its input closes: here, on the worker.
        session.reset();
    });
    return future;
}

QFuture<void> MailScanner::fetch(const MailHit& hit, const QString& into)
{
    // The preview folder is private to the user; a link or file in its place is refused.
    if (!into.startsWith(previewDir() + u'/') || MailWorkFolders::ensurePreviewRoot())
        (void)FileTree::makePath(into);
    const QStringList arguments = fetchRequest(hit, into);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    Background::run(
        this, [arguments] { (void)runMail(arguments, requestLimit); }, [promise] { promise->finish(); });
    return future;
}

QStringList MailScanner::fetchRequest(const MailHit& hit, const QString& into) const
{
    QStringList arguments{QStringLiteral("save"), QStringLiteral("--id"), MailText::withoutQuotes(hit.messageID),
                          QStringLiteral("--to"), into};
    for (const QString& name : hit.attachments)
        arguments << QStringLiteral("--name") << MailText::withoutQuotes(name);
    return arguments + boxLoop();
}

void MailScanner::hide(const QSet<QUuid>& ids)
{
    for (const MailHit& hit : std::as_const(m_hits)) {
        if (!ids.contains(hit.id))
            continue;
        m_done.insert(hit.messageID);
        dropPreviews(hit.messageID);
    }
    setDone(m_done);
    QList<MailHit> kept = m_hits;
    kept.removeIf([&ids](const MailHit& hit) { return ids.contains(hit.id); });
    setHits(kept);
    setChosen(m_chosen - ids);
    setStatus(QString::number(ids.size()) + QStringLiteral(" ausgeblendet – werden nicht mehr angezeigt."));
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
    const QString archive = TextTrim::trimmed(MailText::withoutQuotes(m_archiveMailbox), TextTrim::isBlankOrTab);
    if (archive.isEmpty())
        return QtFuture::makeReadyFuture(Expected<bool>(false));
    const QStringList arguments = QStringList{QStringLiteral("move"), QStringLiteral("--id"),
                                              MailText::withoutQuotes(hit.messageID), QStringLiteral("--archive"),
                                              archive}
        + boxLoop();
    auto promise = std::make_shared<QPromise<Expected<bool>>>();
    promise->start();
    QFuture<Expected<bool>> future = promise->future();
    Background::run(
        this, [arguments] { return runMail(arguments, requestLimit); },
        [promise](const Expected<QString>& answer) {
            promise->addResult(answer ? Expected<bool>(answer->contains(QStringLiteral("ok")))
                                      : Expected<bool>(answer.error()));
            promise->finish();
        });
    return future;
}

QString MailScanner::errorText(const Error& error)
{
    if (error.code != 0)
        return error.text;
    QString escaped;
    for (const QChar c : error.text) {
        switch (c.unicode()) {
        case u'"': escaped += QStringLiteral("\\\""); break;
        case u'\\': escaped += QStringLiteral("\\\\"); break;
        case u'\n': escaped += QStringLiteral("\\n"); break;
        case u'\r': escaped += QStringLiteral("\\r"); break;
        case u'\t': escaped += QStringLiteral("\\t"); break;
        case 0: escaped += QStringLiteral("\\0"); break;
        default:
            if (c.category() == QChar::Other_Control)
                escaped += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
            else
                escaped += c;
        }
    }
    return QStringLiteral("AgentError(message: \"") + escaped + QStringLiteral("\")");
}

// --- Defaults ---

QString MailScanner::base()
{
    const QString eigeneDateien = KnownFolders::eigeneDateien();
    return FileTree::exists(eigeneDateien) ? eigeneDateien : KnownFolders::documents();
}

QString MailScanner::defaultExclude()
{
    return QStringLiteral("abgelehnt, fehlgeschlagen, declined, failed, Einlieferungsbeleg, Versandbestätigung, "
                          "Auszahlung, Erinnerung");
}

QList<MailRule> MailScanner::defaultRules()
{
    const auto rule = [](const QString& name, MailDocKind kind, const QString& keywords, const QString& senders,
                         const QString& folder) {
        MailRule made;
        made.name = name;
        made.kind = kind;
        made.keywords = keywords;
        made.senders = senders;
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

// --- The mail helper ---

QString MailScanner::mailProgram()
{
    return mailPath().path();
}

void MailScanner::setMailProgram(const QString& path)
{
    mailPath().set(path);
}

Expected<QString> MailScanner::runMail(const QStringList& arguments, std::chrono::seconds limit)
{
    Expected<ChildProcess::Outcome> run = ChildProcess::run(mailProgram(), arguments, limit);
    if (!run)
        return run.error();
    switch (run->ending) {
    case ChildProcess::Outcome::Ending::timeLimit:
        return Error::message(QStringLiteral("Keine Antwort der Mail-Ablage nach %1 Sekunden.").arg(limit.count()));
    case ChildProcess::Outcome::Ending::quitting:
        return Error::message(QStringLiteral("Abgebrochen, weil %1 beendet wird.").arg(Edition::appName()));
    case ChildProcess::Outcome::Ending::exited:
        if (run->exitCode == 0)
            return QString::fromUtf8(run->standardOutput);
        break;
    case ChildProcess::Outcome::Ending::signalled: break;
    }
    return CleanupAgent::AgentError(Error::message(QString::fromUtf8(run->standardError).trimmed()));
}
