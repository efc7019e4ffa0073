#pragma once

#include "agent/AgentProposal.h"
#include "agent/CleanupRule.h"
#include "agent/DuplicateFinder.h"
#include "agent/FolderFinding.h"
#include "agent/FolderProfile.h"
#include "agent/JournalRun.h"
#include "agent/RulePass.h"
#include "agent/UsageFacts.h"
#include "core/UniqueName.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class Defaults;
class QTimer;

// The cleanup agent: the user's rules, the folders searched for duplicates, the folder
// profiles, the schedule settings, the open and ticked proposals and the journal of
// executed runs. It lives on the main thread; every assignment of a property, and every
// in-place edit of a list, is announced, and the persistent ones store themselves under
// their key at once (also when nothing changed). Construction reads them back, falls
// back to the defaults where nothing usable is stored, and brings the built-in rules up
// to date. The static members are the file tests the agent's walks share; they read no
// agent state and may run on any thread.
class CleanupAgent final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CleanupAgent)
    Q_PROPERTY(QList<CleanupRule> rules READ rules WRITE setRules NOTIFY rulesChanged)
    Q_PROPERTY(QStringList duplicateFolders READ duplicateFolders WRITE setDuplicateFolders NOTIFY
                   duplicateFoldersChanged)
    Q_PROPERTY(QList<FolderProfile> profiles READ profiles WRITE setProfiles NOTIFY profilesChanged)
    Q_PROPERTY(std::optional<FolderProfile> pendingProfile READ pendingProfile WRITE setPendingProfile NOTIFY
                   pendingProfileChanged)
    Q_PROPERTY(qint64 intervalHours READ intervalHours WRITE setIntervalHours NOTIFY intervalHoursChanged)
    Q_PROPERTY(bool autoDuplicates READ autoDuplicates WRITE setAutoDuplicates NOTIFY autoDuplicatesChanged)
    Q_PROPERTY(QList<AgentProposal> proposals READ proposals WRITE setProposals NOTIFY proposalsChanged)
    Q_PROPERTY(QSet<QUuid> chosen READ chosen WRITE setChosen NOTIFY chosenChanged)
    Q_PROPERTY(QList<JournalRun> history READ history WRITE setHistory NOTIFY historyChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(qint64 newSinceViewed READ newSinceViewed WRITE setNewSinceViewed NOTIFY newSinceViewedChanged)
    Q_PROPERTY(std::optional<QDateTime> lastRun READ lastRun WRITE setLastRun NOTIFY lastRunChanged)

public:
    // The keys of the user's settings.
    static inline const QString rulesKey = QStringLiteral("agentRules");
    static inline const QString duplicateFoldersKey = QStringLiteral("agentDuplicateFolders");
    static inline const QString profilesKey = QStringLiteral("agentProfiles");
    static inline const QString historyKey = QStringLiteral("agentHistory");
    static inline const QString intervalKey = QStringLiteral("agentInterval");
    static inline const QString autoDuplicatesKey = QStringLiteral("agentAutoDuplicates");
    static inline const QString newSinceViewedKey = QStringLiteral("agentNewSinceViewed");
    static inline const QString lastRunKey = QStringLiteral("agentLastRun");
    static inline const QString rulesVersionKey = QStringLiteral("agentRulesVersion");

    // Only the newest runs are stored; the history in memory keeps all of them.
    static constexpr qsizetype storedHistoryRuns = 30;
    static constexpr qint64 defaultIntervalHours = 24;
    // The state the built-in rules are brought to once per installation.
    static constexpr qint64 currentRulesVersion = 3;

    // The process-wide agent, created on first use with the user's settings.
    static CleanupAgent& shared();

    // An agent over the given settings (tests pass a fresh store).
    explicit CleanupAgent(Defaults& defaults, QObject* parent = nullptr);
    ~CleanupAgent() override;

    // The user's rules, in the order the rule pass takes them.
    const QList<CleanupRule>& rules() const { return m_rules; }
    void setRules(const QList<CleanupRule>& rules);
    template <typename Edit>
    void editRules(Edit&& edit)
    {
        edit(m_rules);
        rulesAssigned();
    }

    // The folders the duplicate finder searches.
    const QStringList& duplicateFolders() const { return m_duplicateFolders; }
    void setDuplicateFolders(const QStringList& folders);
    template <typename Edit>
    void editDuplicateFolders(Edit&& edit)
    {
        edit(m_duplicateFolders);
        duplicateFoldersAssigned();
    }

    // The confirmed folder profiles.
    const QList<FolderProfile>& profiles() const { return m_profiles; }
    void setProfiles(const QList<FolderProfile>& profiles);
    template <typename Edit>
    void editProfiles(Edit&& edit)
    {
        edit(m_profiles);
        profilesAssigned();
    }

    // A profile proposed by the folder analysis, waiting for the user's confirmation.
    const std::optional<FolderProfile>& pendingProfile() const { return m_pendingProfile; }
    void setPendingProfile(const std::optional<FolderProfile>& profile);

    // Hours between automatic scans; below 1 means only by hand.
    qint64 intervalHours() const { return m_intervalHours; }
    void setIntervalHours(qint64 hours);

    // Whether a scan carries out its duplicate proposals without asking.
    bool autoDuplicates() const { return m_autoDuplicates; }
    void setAutoDuplicates(bool automatic);

    // The open proposals in display order; not stored.
    const QList<AgentProposal>& proposals() const { return m_proposals; }
    void setProposals(const QList<AgentProposal>& proposals);
    template <typename Edit>
    void editProposals(Edit&& edit)
    {
        edit(m_proposals);
        Q_EMIT proposalsChanged();
    }

    // The ids of the ticked proposals; not stored.
    const QSet<QUuid>& chosen() const { return m_chosen; }
    void setChosen(const QSet<QUuid>& chosen);
    template <typename Edit>
    void editChosen(Edit&& edit)
    {
        edit(m_chosen);
        Q_EMIT chosenChanged();
    }

    // The executed runs, newest first.
    const QList<JournalRun>& history() const { return m_history; }
    void setHistory(const QList<JournalRun>& history);
    template <typename Edit>
    void editHistory(Edit&& edit)
    {
        edit(m_history);
        historyAssigned();
    }

    // A scan, an analysis or an execution is in progress.
    bool running() const { return m_running; }
    void setRunning(bool running);

    // The German status line of the last or current operation.
    const QString& status() const { return m_status; }
    void setStatus(const QString& status);

    // The badge count of results the user has not looked at yet.
    qint64 newSinceViewed() const { return m_newSinceViewed; }
    void setNewSinceViewed(qint64 count);

    // When the last scan finished.
    const std::optional<QDateTime>& lastRun() const { return m_lastRun; }
    void setLastRun(const std::optional<QDateTime>& when);

    // Clears the badge count; writes nothing when it is 0 already.
    void markViewed();

    // Starts the schedule; called once at launch.
    void start();

    // The ten built-in rules, made anew (with new ids) at every call from the user's
    // folders as they are now.
    static QList<CleanupRule> exampleRules();

    // --- File tests shared by the agent's walks ---

    // False for system locations, which the agent never walks or changes: the root,
    // the system's own folders, the user's Trash and the user's configuration, data
    // and cache folders. The path is judged as written and with links resolved.
    static bool isAllowed(const QString& path);
    // True for files whose type counts as a user document (pictures, videos, music,
    // PDFs, office files, archives), judged by the extension alone.
    static bool isUserDocument(const QString& path);
    // Tool and build folders that the agent's walks never enter.
    static const QSet<QString>& skipDirs();
    // True when the folder's name is one of skipDirs() or begins with ".".
    static bool shouldSkipDir(const QString& path);

    // --- Scripts and what they name ---

    // The text of a script or instruction file and the name under which the agent
    // reports it (the path relative to the folder it was collected from).
    struct ScriptText {
        QString name;
        QString text;
        friend bool operator==(const ScriptText&, const ScriptText&) = default;
    };

    static constexpr qint64 maxScriptBytes = 999'999;
    static constexpr int maxScriptDepth = 3;
    static constexpr qsizetype maxScriptTexts = 401;
    static constexpr int maxScriptSearchEntries = 2001;
    static constexpr qsizetype minReferencedNameLength = 3;

    // Lower-case extensions of files that are scripts.
    static const QSet<QString>& scriptExtensions();
    static bool isScript(const QString& path);
    // The script texts of a folder, up to three levels deep, skipping hidden entries and
    // the insides of tool and build folders; files that are too large or not UTF-8 are
    // left out.
    static QList<ScriptText> scriptTexts(const QString& folder);
    // The name of the first script whose text mentions the item's name, other than a
    // script listed under that very name; nothing for names shorter than 3 characters.
    static std::optional<QString> referencingScript(const QString& item, const QList<ScriptText>& scripts);
    // True when a script lies somewhere inside the folder, looking at no more than
    // 2,001 other entries.
    static bool containsScripts(const QString& folder);

    // --- The scan: rule pass, duplicates, protection, schedule ---

    // One proposed operation on one file, made by the rule pass.
    using Candidate = RulePass::Candidate;

    // The rule pass over the given rules (whatever their enabled flag): the candidates
    // in rule and file order, the number of files checked and the rules passed over
    // because their target or name pattern could move files out of place.
    static RulePass::Result evaluateCounting(const QList<CleanupRule>& rules);
    static QList<Candidate> evaluate(const QList<CleanupRule>& rules);
    static bool matches(const CleanupRule& rule, const QString& path);
    static QString expand(const QString& pattern, const QString& path, const QDateTime& date);
    static QString cleanName(const QString& baseName);

    // The (duplicate, kept) pairs of user documents with equal content in the folders.
    static QList<DuplicatePair> findDuplicates(const QStringList& folders);
    // The SHA-256 of a whole file as 64 lowercase hexadecimal digits, or nothing when
    // the file cannot be read.
    static std::optional<QString> sha256(const QString& path);
    // The names of a folder's visible subfolders, in listing order.
    static QStringList subfolderNames(const QString& folder);

    // True when a folder profile protects the path: its root itself, or a location at
    // or under one of its protected entries.
    bool isProtected(const QString& path) const;

    // One check of the user's folders: duplicates (when asked), the enabled rules, the
    // model's choice of subfolders, the automatic proposals carried out at once and the
    // others appended to the list. Returns at once, without any change, while another
    // run is in progress. The future finishes when the summary is shown.
    QFuture<void> scan(bool withDuplicates = true);

    // The intervals the settings offer, in hours, with their German titles: "Nur von
    // Hand" (0), "Stündlich", "Alle 6 Stunden", "Täglich" (the default), "Wöchentlich".
    struct IntervalOption {
        qint64 hours;
        QString title;
    };
    static QList<IntervalOption> intervalOptions();

    // The schedule's timer looks this often whether a scan is due.
    static constexpr int scheduleTimerSeconds = 600;
    // The interval in seconds that the live timer compares with; nothing without one.
    std::optional<double> scheduledIntervalSeconds() const;
    // What the timer does when it fires: a scan with duplicates when one is due and
    // nothing is running, then the receipt scan when it is on and set to daily.
    QFuture<void> handleScheduleTimer();
    // Work that follows each scheduled scan (the receipt scanner installs its daily
    // scan here); the timer awaits it. Nothing follows without one.
    using FollowUp = std::function<QFuture<void>()>;
    void setScheduledFollowUp(FollowUp followUp);
    // The time source of the schedule and the scan (tests pass a fake clock).
    void setClock(Clock::Now now);

    // --- Protection and software projects ---

    // The first stored profile whose root is the path or lies above it.
    std::optional<FolderProfile> profile(const QString& path) const;
    // True when the folder is a software project: a project marker (".git",
    // "package.json" …) lies directly in it, or a script or an Xcode project does.
    static bool isProject(const QString& folder);
    // The protected entries proposed for a project folder, sorted by name: tool and
    // build folders, hidden files, subprojects, folders its scripts and instructions
    // name, folders with program code, numbered documentation folders, project files.
    static QList<ProtectedEntry> detectProtected(const QString& folder);

    // --- Analysis of one chosen folder ---

    // Whether the tidying passes leave an item where it is (a script, or an item a
    // script names), or mark it for review (a folder that holds scripts), and the note
    // their proposal carries.
    struct ItemCheck {
        bool skip = false;
        bool review = false;
        QString note;
        friend bool operator==(const ItemCheck&, const ItemCheck&) = default;
    };

    // The profile pass looks at no more top-level entries than this, the loose-file
    // pass at no more files.
    static constexpr qsizetype maxProfileEntries = 200;
    static constexpr qsizetype maxLooseFiles = 300;
    // Never-opened videos larger than this are proposed for the Trash.
    static constexpr qint64 unusedVideoBytes = 20'000'000;
    // Files larger than this show their size in their reason.
    static constexpr qint64 sizeShownBytes = 10'000'000;
    // The most frequent category of a folder is judged from this many files.
    static constexpr int maxCategoryFiles = 501;

    // Analyses the folder: refuses system folders; stops at a software project without
    // a profile and proposes one in pendingProfile; otherwise proposes removable
    // folders and duplicates, then tidies the top level by the folder's profile or
    // sorts its loose files, and ends with a summary in status. Returns at once,
    // without any change, while another run is in progress. The future finishes when
    // the run has ended.
    QFuture<void> analyze(const QString& folder);
    // Stores the confirmed profile in place of any with the same root, clears
    // pendingProfile and starts an analysis of the profile's root.
    void confirmPendingProfile(const FolderProfile& profile);

    // The item check of the tidying passes, against the scripts read from the folder.
    // Reads the disk (for a folder: whether it holds scripts); call it off the main thread.
    static ItemCheck check(const QString& item, const QList<ScriptText>& scripts);
    // The group folder of a profile that an entry belongs in, from its name, its type
    // or, for a file of no known category, the on-device model. Blocks while the model
    // works; call it off the main thread.
    static QString groupFor(const QString& entry, const QStringList& groups, bool useAI);
    // The most frequent category among the first 501 visible files of a folder.
    static std::optional<QString> dominantCategory(const QString& folder);
    // True for pictures, videos and music, judged by the extension.
    static bool isMedia(const QString& path);
    // The visible regular files directly in a folder, in listing order.
    static QStringList looseFiles(const QString& folder);

    // --- Check report for an outside assistant ---

    // The desktop entry id of the assistant application, without ".desktop".
    static inline const QString assistantId = QStringLiteral("com.anthropic.claudefordesktop");
    // Writes the proposals for the folder (all of them without one) and its profile as
    // a Markdown report in the Documents folder, puts a request naming the report on
    // the clipboard and opens the assistant, or shows the report where the assistant
    // is not installed. A report that cannot be written is reported, and nothing else
    // happens.
    void handOverToClaude(const std::optional<QString>& folder);

    // --- Usage facts ---

    using Usage = ItemUsage;
    using FolderInfo = FolderSummary;

    // When the item was last read since its last change, where the system knows it.
    static std::optional<QDateTime> lastOpened(const QString& path);
    // Days since the newest known use or change, whether it was never opened, its size
    // (a folder's: the files inside) and whether it is a folder. Nothing is changed.
    static Usage usage(const QString& path);
    static Usage usage(const QString& path, const QDateTime& now);
    // Size, number and newest change of the regular files at every level of a folder,
    // hidden ones included, without the desktop's folder files.
    static FolderInfo folderInfo(const QString& folder);

    // --- Removable folders ---

    using FolderFinding = ::FolderFinding;

    static constexpr int defaultRemovableDepth = 4;
    // A backup, archive or temporary folder counts as old after this long without change.
    static constexpr qint64 oldBackupSeconds = 1'209'600;
    // Folders this large or larger are not compared with others.
    static constexpr qint64 maxComparedFolderBytes = 5'000'000'000;
    // A folder with more files than this has no fingerprint.
    static constexpr qsizetype maxFingerprintFiles = 5000;

    // Empty folders, old backup, archive and temporary folders, and folders holding the
    // same files as one met earlier, below the folder down to maxDepth levels, in walk
    // order. Never the folder itself, nothing hidden, no tool or build folder.
    static QList<FolderFinding> removableFolders(const QString& folder, int maxDepth = defaultRemovableDepth);
    // A digest of the relative paths and sizes of a folder's visible files, or nothing
    // (no files, more than 5,000, or a folder that cannot be read).
    static std::optional<QString> fingerprint(const QString& folder);
    // True when some component of the name or path is a backup, archive, temporary or
    // copy name ("_alt", "Sicherung 2021", "Bericht Kopie").
    static bool isBackupLike(const QString& nameOrPath);
    // True when both folders hold the same visible files at the same relative paths,
    // byte for byte.
    static bool sameContents(const QString& folder, const QString& other);

    // --- Execution, journal and undo ---

    // The error that stops one of the agent's file operations: one German message.
    struct AgentError {
        QString message;

        explicit AgentError(QString text) : message(std::move(text)) {}
        const QString& errorDescription() const { return message; }

        friend bool operator==(const AgentError&, const AgentError&) = default;
    };
    static inline const QString noTargetMessage = QStringLiteral("Kein Ziel");
    static inline const QString badCopyMessage = QStringLiteral("Kopie fehlerhaft");
    static inline const QString badMoveCopyMessage =
        QStringLiteral("Prüfung der Kopie fehlgeschlagen – Original bleibt unverändert");

    // What one executed proposal gives: the journal step of what was done, or the
    // error that stopped it.
    using Outcome = std::variant<JournalStep, AgentError>;

    // The two file-system services execution and undo depend on. Tests replace them
    // to stand for a second volume or a copy that comes out wrong.
    struct FileOperations {
        // True when the item and the folder lie on one volume, so that moving the item
        // into the folder can be a rename.
        std::function<bool(const QString& item, const QString& folder)> sameVolume;
        // The program's one copy routine: copies src to dst, where nothing may exist
        // yet, and leaves nothing behind when it fails. 0 or the errno value.
        std::function<int(const QString& src, const QString& dst)> copy;

        static FileOperations standard();
    };
    void setFileOperations(FileOperations operations);

    // Carries out the ticked proposals: they leave the list (and the ticks go) before
    // anything is touched. The future finishes when the summary is shown.
    QFuture<void> executeChosen();
    // Drops the proposals from the list and their ticks; nothing on disk changes.
    void discard(const QSet<QUuid>& ids);

    // Carries out one proposal on the calling (worker) thread. Moves within a volume
    // are renames that never replace; everything else is copied, checked against the
    // source, and only then does a moved source go to the Trash. Nothing is deleted.
    static Outcome perform(const AgentProposal& proposal, const FileOperations& operations = FileOperations::standard());
    // True when the copy matches the source: for a folder the same files, folders and
    // links below it, files of equal size and, up to 2,000,000,000 bytes hashed in
    // all, equal SHA-256; for a file equal size and, up to that size, equal SHA-256.
    // A file that cannot be read on either side is never a match. Any thread.
    static bool verifyCopy(const QString& source, const QString& copy);
    // The collision-free variant of the path in its own folder (the program's one
    // collision rule): the path itself when free, else "Name (2).ext" and so on.
    static Expected<QString> unique(const QString& path);

    // Takes an executed run back, from its last step to its first: moved and trashed
    // items return to where they were (under a collision-free name when that is taken),
    // copies go to the Trash; the run is then marked undone. File work runs on a worker
    // thread; the future finishes when the outcome is shown. A run that is undone, or
    // being undone, is not undone again.
    QFuture<void> undo(const JournalRun& run);

Q_SIGNALS:
    void rulesChanged();
    void duplicateFoldersChanged();
    void profilesChanged();
    void pendingProfileChanged();
    void intervalHoursChanged();
    void autoDuplicatesChanged();
    void proposalsChanged();
    void chosenChanged();
    void historyChanged();
    void runningChanged();
    void statusChanged();
    void newSinceViewedChanged();
    void lastRunChanged();

private:
    void loadStoredState();
    void rulesAssigned();
    void duplicateFoldersAssigned();
    void profilesAssigned();
    void historyAssigned();
    void save(const QString& key, const std::optional<QByteArray>& json);
    void upgradeRules();
    void schedule();

    struct ScanRun;
    void scanRules(const std::shared_ptr<ScanRun>& run, const QList<DuplicatePair>& pairs);
    void scanModel(const std::shared_ptr<ScanRun>& run, qsizetype next);
    void scanPropose(const std::shared_ptr<ScanRun>& run);
    void scanFinish(const std::shared_ptr<ScanRun>& run, const QList<AgentProposal>& automatic,
                    const QList<AgentProposal>& manual);
    QFuture<void> execute(const QList<AgentProposal>& proposals);

    // Executions hold `running` with a count of their own, apart from the flag a scan
    // or an analysis sets, so that neither clears the other's hold.
    void beginExecution();
    void endExecution();
    void publishRunning();
    void undoFinished(const QUuid& id, int failures);

    Defaults& m_defaults;
    QList<CleanupRule> m_rules;
    QStringList m_duplicateFolders;
    QList<FolderProfile> m_profiles;
    std::optional<FolderProfile> m_pendingProfile;
    qint64 m_intervalHours = 0;
    bool m_autoDuplicates = false;
    QList<AgentProposal> m_proposals;
    QSet<QUuid> m_chosen;
    QList<JournalRun> m_history;
    bool m_running = false;
    QString m_status;
    qint64 m_newSinceViewed = 0;
    std::optional<QDateTime> m_lastRun;
    // The schedule's repeating timer, a child of the agent; at most one is live.
    QTimer* m_timer = nullptr;
    double m_timerIntervalSeconds = 0;
    Clock::Now m_now = Clock::system();
    FollowUp m_scheduledFollowUp;
    bool m_runningHeld = false;
    int m_executions = 0;
    QSet<QUuid> m_undoing;
    FileOperations m_fileOperations = FileOperations::standard();
};
