#pragma once

#include "mail/MailNaming.h"
#include "mail/MailRecords.h"
#include "mail/MailSettings.h"
#include "mail/MailText.h"
#include "platform/Expected.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CleanupAgent;
class FolderSizes;
class MailSession;
class Defaults;

// The receipt scanner: the user's receipt rules and settings, each stored under its
// key on every assignment; the mailboxes of the local mail stores with the user's
// choice of mailboxes to scan; and the state of the last scan (hits, previews, ticked
// hits, busy flag, status line). It is the screens' one front over its parts: the
// settings, rules and mailbox choice (MailSettings), the defaults and built-in rules
// (MailDefaults), the scan run (MailScanRun, one helper session per scan,
// MailSession), the previews and hiding (MailPreviews), the filing run
// (MailFilingRun) and the helper requests and archiving (MailRequests). The mail
// stores are read by our mail helper, "orvalis-mail", the mailboxes to visit given by
// boxLoop().
class MailScanner final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailScanner)
    Q_PROPERTY(QList<MailRule> rules READ rules WRITE setRules NOTIFY rulesChanged)
    Q_PROPERTY(int days READ days WRITE setDays NOTIFY daysChanged)
    Q_PROPERTY(bool aiNaming READ aiNaming WRITE setAiNaming NOTIFY aiNamingChanged)
    Q_PROPERTY(QString extraFolders READ extraFolders WRITE setExtraFolders NOTIFY extraFoldersChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QString privatePath READ privatePath WRITE setPrivatePath NOTIFY privatePathChanged)
    Q_PROPERTY(QString businessPath READ businessPath WRITE setBusinessPath NOTIFY businessPathChanged)
    Q_PROPERTY(QString businessAccounts READ businessAccounts WRITE setBusinessAccounts NOTIFY businessAccountsChanged)
    Q_PROPERTY(QString businessSenders READ businessSenders WRITE setBusinessSenders NOTIFY businessSendersChanged)
    Q_PROPERTY(bool moveAfterSave READ moveAfterSave WRITE setMoveAfterSave NOTIFY moveAfterSaveChanged)
    Q_PROPERTY(QString archiveMailbox READ archiveMailbox WRITE setArchiveMailbox NOTIFY archiveMailboxChanged)
    Q_PROPERTY(bool autoDaily READ autoDaily WRITE setAutoDaily NOTIFY autoDailyChanged)
    Q_PROPERTY(QList<MailBoxRef> availableBoxes READ availableBoxes WRITE setAvailableBoxes NOTIFY availableBoxesChanged)
    Q_PROPERTY(std::optional<QSet<QString>> selectedBoxes READ selectedBoxes WRITE setSelectedBoxes NOTIFY
                   selectedBoxesChanged)
    Q_PROPERTY(QList<MailHit> hits READ hits WRITE setHits NOTIFY hitsChanged)
    Q_PROPERTY(MailScanner::Previews previews READ previews WRITE setPreviews NOTIFY previewsChanged)
    Q_PROPERTY(QSet<QUuid> chosen READ chosen WRITE setChosen NOTIFY chosenChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)

public:
    // Preview files (absolute paths) per message id.
    using Previews = QHash<QString, QStringList>;

    // The keys of the stored settings (MailSettings).
    static inline const QString& rulesKey = MailSettings::rulesKey;
    static inline const QString& rulesVersionKey = MailSettings::rulesVersionKey;
    static inline const QString& daysKey = MailSettings::daysKey;
    static inline const QString& aiNamingKey = MailSettings::aiNamingKey;
    static inline const QString& extraFoldersKey = MailSettings::extraFoldersKey;
    static inline const QString& enabledKey = MailSettings::enabledKey;
    static inline const QString& privatePathKey = MailSettings::privatePathKey;
    static inline const QString& businessPathKey = MailSettings::businessPathKey;
    static inline const QString& businessAccountsKey = MailSettings::businessAccountsKey;
    static inline const QString& businessSendersKey = MailSettings::businessSendersKey;
    static inline const QString& moveAfterSaveKey = MailSettings::moveAfterSaveKey;
    static inline const QString& archiveMailboxKey = MailSettings::archiveMailboxKey;
    static inline const QString& autoDailyKey = MailSettings::autoDailyKey;
    static inline const QString& selectedBoxesKey = MailSettings::selectedBoxesKey;
    static inline const QString& doneKey = MailSettings::doneKey;
    static inline const QString& pendingMovesKey = MailSettings::pendingMovesKey;
    // The state of the built-in rules that stored rules are brought to once.
    static constexpr qint64 currentRulesVersion = MailSettings::currentRulesVersion;

    // How long one request to the mail helper may take: the mailbox list, saving
    // attachments and moving a mail, and each of the two scan requests.
    static constexpr std::chrono::seconds requestLimit{120};
    static constexpr std::chrono::seconds scanLimit{1800};

    // The process-wide scanner over the user's settings, created on first use.
    static MailScanner& shared();

    // A scanner over the user's settings.
    explicit MailScanner(QObject* parent = nullptr);
    // A scanner over the given settings (tests pass a fresh store): reads every
    // setting back, stores the rules again and brings them up to date once.
    explicit MailScanner(Defaults& defaults, QObject* parent = nullptr);

    // --- Settings; every assignment stores its key, also of an equal value ---

    // The receipt rules; the scan takes the first enabled one that matches.
    const QList<MailRule>& rules() const { return m_settings.rules(); }
    void setRules(const QList<MailRule>& rules);
    // Puts rule in place of the rule with the same id (the editor does so on every
    // keystroke) and stores the list; false, and nothing changes, without such a rule.
    bool replaceRule(const MailRule& rule);

    // How many days back the scan looks ("mailDays").
    int days() const { return m_settings.days(); }
    void setDays(int days);
    // Receipts are named with the language model's help ("mailAINaming").
    bool aiNaming() const { return m_settings.aiNaming(); }
    void setAiNaming(bool on);
    // Comma list of mailbox names whose mails count as receipts ("mailExtraFolders").
    const QString& extraFolders() const { return m_settings.extraFolders(); }
    void setExtraFolders(const QString& text);
    // Those names as a list.
    QStringList extraList() const { return list(m_settings.extraFolders()); }
    // The master switch ("mailEnabled").
    bool enabled() const { return m_settings.enabled(); }
    void setEnabled(bool enabled);
    // The folders of the two areas ("mailPrivatePath", "mailBusinessPath").
    const QString& privatePath() const { return m_settings.privatePath(); }
    void setPrivatePath(const QString& path);
    const QString& businessPath() const { return m_settings.businessPath(); }
    void setBusinessPath(const QString& path);
    // Comma lists that mark an account or a sender as business.
    const QString& businessAccounts() const { return m_settings.businessAccounts(); }
    void setBusinessAccounts(const QString& text);
    const QString& businessSenders() const { return m_settings.businessSenders(); }
    void setBusinessSenders(const QString& text);
    // A filed mail moves into the archive mailbox of its account ("mailMoveAfterSave").
    bool moveAfterSave() const { return m_settings.moveAfterSave(); }
    void setMoveAfterSave(bool on);
    // The archive mailbox's name ("mailArchiveBox").
    const QString& archiveMailbox() const { return m_settings.archiveMailbox(); }
    void setArchiveMailbox(const QString& name);
    // Scan once a day after the agent's scheduled scan ("mailAutoDaily").
    bool autoDaily() const { return m_settings.autoDaily(); }
    void setAutoDaily(bool on);

    // --- Mailboxes ---

    // The mail store's mailboxes as last listed; not stored.
    const QList<MailBoxRef>& availableBoxes() const { return m_availableBoxes; }
    void setAvailableBoxes(const QList<MailBoxRef>& boxes);
    // The explicit choice of mailboxes (their ids); nothing means the default choice.
    // Stored as an array of texts; assigning nothing removes the key.
    const std::optional<QSet<QString>>& selectedBoxes() const { return m_settings.selectedBoxes(); }
    void setSelectedBoxes(const std::optional<QSet<QString>>& ids);
    // Whether the mailbox is scanned: by the explicit choice, else by default.
    bool isSelected(const MailBoxRef& box) const;
    // The default choice: the inboxes, and the receipt mail folders (extraFolders)
    // with letter case ignored, in every account.
    bool isDefaultSelected(const MailBoxRef& box) const;
    // Switches one mailbox on or off. The first change turns the default choice into
    // an explicit one of the listed mailboxes it selects.
    void setSelected(const MailBoxRef& box, bool on);
    // Asks the mail helper for the mailboxes of every account and, when it answers,
    // publishes them sorted (accounts in the order first named, inboxes first, then
    // by name). A failure changes nothing and is not reported; when two loads
    // overlap, the one that ends last sets the list. The future finishes when the
    // answer is applied or dropped. The demo edition asks nothing and keeps its list.
    QFuture<void> loadMailboxes();
    // The mailboxes of a helper's "mailboxes" answer, sorted as above: one line per
    // mailbox, account and name parted by a tab; lines without a tab give none.
    static QList<MailBoxRef> mailboxList(const QString& answer);
    // The arguments of a helper request that name the mailboxes to visit: without an
    // explicit choice "--inbox" with each inbox name and "--folder" with each receipt
    // folder (the helper then visits exactly what isDefaultSelected ticks, in every
    // account); with one, "--box", account and name for each usable id (account, a
    // tab, name) in the plain order of the ids. Backslashes and double quotes are
    // removed from every name. No arguments (nothing visited) when an explicit
    // choice holds no usable id.
    QStringList boxLoop() const;

    // --- The last scan; not stored ---

    // The receipt mails of the last check.
    const QList<MailHit>& hits() const { return m_hits; }
    void setHits(const QList<MailHit>& hits);
    // Change one listed hit by its id; false, and nothing changes, when no hit of the
    // list has it (a chooser answering after its hit was filed or hidden).
    bool setArea(const QUuid& id, MailArea area);
    bool setCustomFolder(const QUuid& id, const std::optional<QString>& folder);
    const Previews& previews() const { return m_previews; }
    void setPreviews(const Previews& previews);
    // The hits ticked for filing or hiding.
    const QSet<QUuid>& chosen() const { return m_chosen; }
    void setChosen(const QSet<QUuid>& ids);
    // True while a check of the mailboxes or a filing runs.
    bool running() const { return m_running; }
    void setRunning(bool running);
    const QString& status() const { return m_status; }
    void setStatus(const QString& status);

    // The message ids of mails already filed or hidden ("mailDoneIDs"); scans skip
    // them. Not announced; every assignment stores the key.
    const QSet<QString>& done() const { return m_settings.done(); }
    void setDone(const QSet<QString>& messageIDs);
    // The message ids of mails whose receipts are filed (files and overview rows
    // written) and whose move into the archive mailbox is still to come
    // ("mailPendingMoveIDs"): a filing records a mail here before its move begins and
    // takes it out once the move is over, so a filing cut short (a quit, a kill, a
    // refused move) is known. Scans skip these mails and first finish their moves.
    // Not announced; every change is on disk at once.
    const QSet<QString>& pendingMoves() const { return m_settings.pendingMoves(); }
    void addPendingMove(const QString& messageID) { m_settings.addPendingMove(messageID); }
    // The mail's filing is whole: done, its move no longer to come; on disk at once.
    void setFilingDone(const QString& messageID) { m_settings.setFilingDone(messageID); }

    // --- Areas ---

    // The area a new hit starts in: business when the account or the sender is
    // listed as business, else the rule's area, else private.
    MailArea suggestArea(const QString& account, const QString& sender, const MailRule& rule) const;
    // The folder of an area, the stored path unchanged.
    QString folder(MailArea area) const;
    // That folder's "Belege-Übersicht.csv".
    QString overview(MailArea area) const;

    // True when a local mail store holds a mailbox (a few folder checks on each
    // read), and always in the demo edition, whose scan reads no mail. A test may
    // fix the answer.
    bool mailInstalled() const;
    void setMailInstalled(std::optional<bool> installed) { m_mailInstalled = installed; }
    // Why a scan cannot start while mailInstalled() is false: no mail store found, and
    // where the program looked.
    static QString noMailStoreText();
    // Why a scan cannot start while enabled() is false: the receipt search is switched
    // off, and where it is switched on.
    static QString switchedOffText();
    // Why "Postfach prüfen" cannot start now, for want of a store or with the search
    // switched off; empty when nothing stands in its way but a running scan.
    QString whyNoCheck() const;

    // Runs one receipt scan (MailScanRun); the future finishes when it has, automatic
    // filing and previews included. Does nothing while the scanner is switched off or
    // a scan runs.
    QFuture<void> scan();
    // The scan of the demo edition, which reads no mail; installed by the demo presets.
    // Without one the demo scan does nothing.
    using DemoScan = std::function<QFuture<void>(MailScanner&)>;
    static void setDemoScan(DemoScan scan);
    static const DemoScan& demoScan();

    // The agent whose badge the hits of automatic rules raise: the shared one unless
    // a test hands in another.
    CleanupAgent& agent() const;
    void setAgent(CleanupAgent* agent) { m_agent = agent; }
    // The folder sizes told when filing or archiving changes what folders hold: the
    // shared ones unless a test hands in others.
    FolderSizes& folderSizes() const;
    void setFolderSizes(FolderSizes* sizes) { m_folderSizes = sizes; }

    // Lets the cleanup agent's schedule start the daily receipt scan after each
    // scheduled scan while the scanner is on and set to daily.
    static void attachToAgentSchedule();
    static void attachToAgentSchedule(CleanupAgent& agent, MailScanner& scanner);

    // --- Previews and hiding ---

    // The preview folder in the cache folder that holds one folder of attachments per
    // mail (MailWorkFolders).
    static QString previewDir();
    // A mail's own preview folder: previewDir and the short hash of its message id.
    static QString previewFolder(const QString& messageID);
    // Gets the receipt files of every hit that has no entry in previews yet, from its
    // preview folder when that holds anything, else from the mail store, and records
    // them sorted by code points, hidden names left out (also an empty list).
    QFuture<void> loadPreviews();
    // The same through a helper session of a scan (one process for all the mails); a
    // new session of its own without one. Each hit's files show as they are saved.
    QFuture<void> loadPreviews(std::shared_ptr<MailSession> session);
    // Has the mail helper save the hit's receipt attachments into the folder (made
    // first); the outcome is not looked at.
    QFuture<void> fetch(const MailHit& hit, const QString& into);
    // The helper request fetch makes (the folder is not made here).
    QStringList fetchRequest(const MailHit& hit, const QString& into) const;
    // Drops the hits for good: their mails become done, their own preview folders go.
    void hide(const QSet<QUuid>& ids);
    // Forgets the handled mails; the next scan shows them again.
    void forgetDone();
    // Removes the mail's entry from previews and deletes its own preview folder when
    // the recorded files lie there (never a folder elsewhere).
    void dropPreviews(const QString& messageID);

    // --- Naming, filing and archiving ---

    // Describes one fetched attachment of a hit on a worker (MailNaming::describe).
    QFuture<MailNaming::Description> describe(const QString& file, const MailHit& hit);
    static std::optional<MailNaming::Extracted> extract(const QString& text, const QString& subject,
                                                       const QString& sender)
    {
        return MailNaming::extract(text, subject, sender);
    }
    // Files the hits of these ids (MailFilingRun); the future finishes with the summary.
    // Ids held by a filing that still runs are left out.
    QFuture<void> save(const QSet<QUuid>& ids);
    // Has the mail helper move the hit's mail into the archive mailbox of its account,
    // making that mailbox when it is missing: true when moved, false when the archive
    // name is blank (nothing asked) or the mail is not found; the helper's German line
    // when it refuses or fails.
    QFuture<Expected<bool>> moveMail(const MailHit& hit);
    // What the mail helper noted of a stopped move into an mbox archive that it
    // could not settle safely (MailArchiver::settle): kept until the summary of the
    // scan or filing that heard it carries it, once, after " · ".
    void addHelperNotes(const QStringList& notes);
    QString takeHelperNotes();
    // The notes among the lines of a helper's answer ("Hinweis", a tab, the text).
    static QStringList helperNotes(QStringView answer);
    // The ids a running filing holds.
    const QSet<QUuid>& filing() const { return m_filing; }
    void setFiling(const QSet<QUuid>& ids) { m_filing = ids; }

    // An error of the mail helper as the status line shows it: a refusal or a time
    // limit in the record form AgentError(message: "…"), a helper that could not be
    // started by the system's description.
    static QString errorText(const Error& error);

    // --- Defaults ---

    // The folder receipts go below by default: "Eigene Dateien" in iCloud Drive when
    // something is there, else Documents; looked at anew on every call.
    static QString base();
    // The exclusion words of every built-in rule.
    static QString defaultExclude();
    // The three built-in rules, with new ids on every call.
    static QList<MailRule> defaultRules();

    // --- Text rules and the mail helper ---

    static QStringList list(const QString& text) { return MailText::list(text); }
    static QStringList receiptFiles(const QStringList& names) { return MailText::receiptFiles(names); }
    static QString senderName(const QString& sender) { return MailText::senderName(sender); }

    // Our mail helper, "orvalis-mail" beside the program unless a test points
    // elsewhere; an empty text restores it.
    static QString mailProgram();
    static void setMailProgram(const QString& path);
    // Asks the mail helper one request, every value a separate argument, and waits
    // for the answer: its standard output (lossy UTF-8, untrimmed) when it exits
    // with 0, else an error with its trimmed standard error; the system's error when
    // it cannot be started. Past limit the helper is ended. Blocks: worker threads only.
    static Expected<QString> runMail(const QStringList& arguments, std::chrono::seconds limit = requestLimit);

Q_SIGNALS:
    void rulesChanged();
    void daysChanged();
    void aiNamingChanged();
    void extraFoldersChanged();
    void enabledChanged();
    void privatePathChanged();
    void businessPathChanged();
    void businessAccountsChanged();
    void businessSendersChanged();
    void moveAfterSaveChanged();
    void archiveMailboxChanged();
    void autoDailyChanged();
    void availableBoxesChanged();
    void selectedBoxesChanged();
    void hitsChanged();
    void previewsChanged();
    void chosenChanged();
    void runningChanged();
    void statusChanged();

private:
    MailSettings m_settings;
    QList<MailBoxRef> m_availableBoxes;
    QList<MailHit> m_hits;
    Previews m_previews;
    QSet<QUuid> m_chosen;
    bool m_running = false;
    QString m_status;
    std::optional<bool> m_mailInstalled;
    CleanupAgent* m_agent = nullptr;
    FolderSizes* m_folderSizes = nullptr;
    QSet<QUuid> m_filing;
    QStringList m_helperNotes;
};
