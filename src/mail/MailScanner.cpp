/*
 * Holds the settings and the results of the mail scan behind one object and tells listeners of
 * changes by signals. Setters store first and signal afterwards, so a slot reads the new value.
 * Scanning, filing, previews and requests to the mail helper are handed to other classes, several
 * of which get this scanner to work on. Slow work started here runs through Background and is
 * reported by a future.
 */
#include "mail/MailScanner.h"

#include "agent/CleanupAgent.h"
#include "core/Edition.h"
#include "core/FolderSizes.h"
#include "mail/MailDefaults.h"
#include "mail/MailFilingRun.h"
#include "mail/MailPreviews.h"
#include "mail/MailRequests.h"
#include "mail/MailScanRun.h"
#include "mail/MailSession.h"
#include "mail/MailStores.h"
#include "platform/Background.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"

#include <QPointer>
#include <QPromise>

#include <algorithm>
#include <memory>
#include <utility>


MailScanner& MailScanner::shared()
{
    // The instance is never deleted, so references to it stay valid until the process ends, also
    // while other static objects are destroyed.
    static MailScanner* const instance = new MailScanner;
    return *instance;
}

MailScanner::MailScanner(QObject* parent)
    : MailScanner(Defaults::shared(), parent)
{
}

MailScanner::MailScanner(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_settings(defaults)
{
}

// --- Settings ---

void MailScanner::setRules(const QList<MailRule>& rules)
{
    // Like the setters below, this signals even when the value is the same as before. A slot that
    // sets the same property again would therefore call itself without end.
    m_settings.setRules(rules);
    Q_EMIT rulesChanged();
}

bool MailScanner::replaceRule(const MailRule& rule)
{
    // Listeners hear of it only if the settings took the rule; otherwise the caller gets false and
    // no signal goes out.
    if (!m_settings.replaceRule(rule))
        return false;
    Q_EMIT rulesChanged();
    return true;
}

void MailScanner::setDays(int days)
{
    m_settings.setDays(days);
    Q_EMIT daysChanged();
}

void MailScanner::setAiNaming(bool on)
{
    m_settings.setAiNaming(on);
    Q_EMIT aiNamingChanged();
}

void MailScanner::setExtraFolders(const QString& text)
{
    m_settings.setExtraFolders(text);
    Q_EMIT extraFoldersChanged();
}

void MailScanner::setEnabled(bool enabled)
{
    m_settings.setEnabled(enabled);
    Q_EMIT enabledChanged();
}

void MailScanner::setPrivatePath(const QString& path)
{
    m_settings.setPrivatePath(path);
    Q_EMIT privatePathChanged();
}

void MailScanner::setBusinessPath(const QString& path)
{
    m_settings.setBusinessPath(path);
    Q_EMIT businessPathChanged();
}

void MailScanner::setBusinessAccounts(const QString& text)
{
    m_settings.setBusinessAccounts(text);
    Q_EMIT businessAccountsChanged();
}

void MailScanner::setBusinessSenders(const QString& text)
{
    m_settings.setBusinessSenders(text);
    Q_EMIT businessSendersChanged();
}

void MailScanner::setMoveAfterSave(bool on)
{
    m_settings.setMoveAfterSave(on);
    Q_EMIT moveAfterSaveChanged();
}

void MailScanner::setArchiveMailbox(const QString& name)
{
    m_settings.setArchiveMailbox(name);
    Q_EMIT archiveMailboxChanged();
}

void MailScanner::setAutoDaily(bool on)
{
    m_settings.setAutoDaily(on);
    Q_EMIT autoDailyChanged();
}

// --- Mailboxes ---

void MailScanner::setAvailableBoxes(const QList<MailBoxRef>& boxes)
{
    m_availableBoxes = boxes;
    Q_EMIT availableBoxesChanged();
}

void MailScanner::setSelectedBoxes(const std::optional<QSet<QString>>& ids)
{
    m_settings.setSelectedBoxes(ids);
    Q_EMIT selectedBoxesChanged();
}

bool MailScanner::isSelected(const MailBoxRef& box) const
{
    return m_settings.isSelected(box);
}

bool MailScanner::isDefaultSelected(const MailBoxRef& box) const
{
    return m_settings.isDefaultSelected(box);
}

void MailScanner::setSelected(const MailBoxRef& box, bool on)
{
    // The new selection is worked out from the mailboxes available now, then stored and announced
    // through setSelectedBoxes().
    setSelectedBoxes(m_settings.selectionWith(m_availableBoxes, box, on));
}

QFuture<void> MailScanner::loadMailboxes()
{
    // The demo edition reads no mail store: its mailboxes are the presets, which a
    // reload must not replace by the machine's own accounts.
    if (Edition::demo())
        return QtFuture::makeReadyFuture();
    // QPromise can only be moved, so a shared pointer lets the callback be copied and keeps the
    // promise alive after this method has returned.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    Background::run(
        this, [] { return runMail({QStringLiteral("mailboxes")}, requestLimit); },
        [this, promise](const Expected<QString>& answer) {
            // A failed request leaves the former list in place. The future finishes either way, so
            // it tells the caller that the attempt is over, not that it succeeded.
            if (answer)
                setAvailableBoxes(mailboxList(*answer));
            promise->finish();
        });
    return future;
}

QList<MailBoxRef> MailScanner::mailboxList(const QString& answer)
{
    return MailSettings::mailboxList(answer);
}

QStringList MailScanner::boxLoop() const
{
    return m_settings.boxLoop();
}

// --- The last scan ---

void MailScanner::setHits(const QList<MailHit>& hits)
{
    // Only the list changes here; chosen ids and previews stay until their own setters replace
    // them.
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
    // Goes to the settings without a signal, unlike the setters above.
    m_settings.setDone(messageIDs);
}

// --- Areas ---

MailArea MailScanner::suggestArea(const QString& account, const QString& sender, const MailRule& rule) const
{
    return m_settings.suggestArea(account, sender, rule);
}

QString MailScanner::folder(MailArea area) const
{
    return m_settings.folder(area);
}

QString MailScanner::overview(MailArea area) const
{
    return m_settings.overview(area);
}

bool MailScanner::mailInstalled() const
{
    // A preset answer wins. Otherwise the stores under the home folder are looked for at each call
    // and the result is not kept, so a store set up while the program runs is found by the next
    // call. The demo edition skips that look.
    if (m_mailInstalled)
        return *m_mailInstalled;
    return Edition::demo() || MailStores::anyMailbox(Paths::home());
}

QString MailScanner::noMailStoreText()
{
    // The last place is taken off to be joined with "und": A, B and C become "A, B und C".
    // takeLast() needs a list that is not empty.
    QStringList places = MailStores::searchedPlaces();
    const QString last = places.takeLast();
    return QStringLiteral("Keine Mail-Ablage gefunden – gesucht in ") + places.join(QStringLiteral(", "))
        + QStringLiteral(" und ") + last + u'.';
}

QString MailScanner::switchedOffText()
{
    return QStringLiteral("Die Belege-Suche ist ausgeschaltet – einschalten unter „Regeln und Ablage“ mit "
                          "„Belege-Suche an“.");
}

QString MailScanner::whyNoCheck() const
{
    // A missing store is named before the switch, as switching the search on would not help
    // without one. An empty text means that a check is possible.
    if (!mailInstalled())
        return noMailStoreText();
    if (!enabled())
        return switchedOffText();
    return {};
}

// --- Scan ---

QFuture<void> MailScanner::scan()
{
    return MailScanRun::start(*this);
}

namespace {

MailScanner::DemoScan& installedDemoScan()
{
    // Created at first use and shared by all scanners; it stays empty until setDemoScan() fills
    // it.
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
    // The shared agent is touched only if none was set on this scanner.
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
    // The agent keeps the follow-up and may outlive the scanner, so the pointer is tested first;
    // QPointer turns null when the scanner is deleted. Both switches are read at each run, so
    // later changes count without attaching again. With nothing to do, the ready future lets the
    // agent go on.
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
    // Changes the hit in place and returns right after the signal: a slot may replace m_hits,
    // after which neither the loop nor the reference could be used. An unknown id gives false and
    // no signal.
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
            // std::nullopt takes the hit's own folder away again.
            hit.customFolder = folder;
            Q_EMIT hitsChanged();
            return true;
        }
    return false;
}

void MailScanner::forgetDone()
{
    m_settings.forgetDone();
}

// --- Naming, filing and archiving ---

QFuture<MailNaming::Description> MailScanner::describe(const QString& file, const MailHit& hit)
{
    auto promise = std::make_shared<QPromise<MailNaming::Description>>();
    promise->start();
    QFuture<MailNaming::Description> future = promise->future();
    // File, hit and the naming switch are copied before the work starts, so the worker reads
    // nothing from the scanner, and a switch changed meanwhile counts only for the next call.
    Background::run(
        this, [file, hit, aiNaming = aiNaming()] { return MailNaming::describe(file, hit, aiNaming); },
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

void MailScanner::addHelperNotes(const QStringList& notes)
{
    for (const QString& note : notes) {
        // A note already waiting is not added twice; the order of first arrival stays.
        if (!m_helperNotes.contains(note))
            m_helperNotes.append(note);
    }
}

QString MailScanner::takeHelperNotes()
{
    QString text;
    // Reading empties the list, so a second call gives an empty text. The notes A and B become " ·
    // A · B": each brings its separator along, so the result can be appended to a sentence as it
    // is.
    for (const QString& note : std::exchange(m_helperNotes, QStringList()))
        text += QStringLiteral(" · ") + note;
    return text;
}

QStringList MailScanner::helperNotes(QStringView answer)
{
    // A note is a line that begins with this mark, tab included. From "Hinweis\tOrdner fehlt" the
    // first eight characters are cut and "Ordner fehlt" goes through Paths::display(); a line
    // without the tab is passed over. The lines are views into the answer, so each note is copied
    // by toString().
    static constexpr QStringView mark = u"Hinweis\t";
    QStringList notes;
    for (const QStringView line : answer.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(mark))
            notes.append(Paths::display(line.sliced(mark.size()).toString()));
    }
    return notes;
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
    // The path is not tied to one scanner: no scanner is passed along, so it holds for all of
    // them.
    MailRequests::setProgram(path);
}

Expected<QString> MailScanner::runMail(const QStringList& arguments, std::chrono::seconds limit)
{
    // Returns the answer itself and not a future, so the caller waits for it; loadMailboxes()
    // therefore calls it on a worker.
    return MailRequests::run(arguments, limit);
}
