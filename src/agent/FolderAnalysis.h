#pragma once

#include "agent/AgentProposal.h"
#include "agent/AgentRun.h"
#include "agent/DuplicateFinder.h"
#include "agent/FolderFinding.h"
#include "agent/FolderProfile.h"
#include "agent/ScriptReferences.h"
#include "core/KeptFolders.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <optional>

// One analysis run of a chosen folder, from the duplicate search to the summary line:
// removable folders and duplicates, then the top level tidied by the folder's profile
// or its loose files sorted. The walks, hashing and file reads of each stage run on
// pool threads, one stage after the other; the proposals join the agent's list.
class FolderAnalysis final : public AgentRun {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderAnalysis)

public:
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

    // The group folder of a profile that an entry belongs in, from its name, its type
    // or, for a file of no known category, the on-device model. Blocks while the model
    // works; call it off the main thread.
    static QString groupFor(const QString& entry, const QStringList& groups, bool useAI);
    // The most frequent category among the first 501 visible files of a folder.
    static std::optional<QString> dominantCategory(const QString& folder);

    // Analyses the folder: refuses system folders; stops at a software project without
    // a profile and proposes one in the agent's pendingProfile; otherwise proposes
    // removable folders and duplicates, then tidies the top level by the folder's
    // profile or sorts its loose files, and ends with a summary in status. Returns at
    // once, without any change, while another run is in progress. The future finishes
    // when the run has ended.
    static QFuture<void> start(AgentState& agent, const QString& folder);

private:
    FolderAnalysis(AgentState& agent, QString folder, std::optional<FolderProfile> profile);

    struct EntryFacts;
    struct LooseFacts;

    void duplicatesFound(const QList<DuplicatePair>& pairs);
    void foldersFound(const QList<FolderFinding>& findings);
    void scriptsRead(const QList<ScriptReferences::ScriptText>& scripts);
    void profileEntriesListed(const QStringList& entries);
    void nextProfileEntry(qsizetype index);
    void profileEntryJudged(qsizetype index, const EntryFacts& facts);
    void looseFilesListed(const QStringList& files, const QStringList& subfolders);
    void nextLooseFile(qsizetype index);
    void looseFileJudged(qsizetype index, const LooseFacts& facts);
    void finish();

    QString m_folder;
    std::optional<FolderProfile> m_profile;
    // What the desktop and the program need, as it was when the run began: never
    // proposed for the Trash or a move.
    KeptFolders m_kept;
    QList<DuplicatePair> m_pairs;
    QSet<QString> m_duplicates;
    // The copies that stay of the remaining pairs: never also proposed for the Trash.
    QSet<QString> m_keptFiles;
    qsizetype m_findingCount = 0;
    QStringList m_findingPaths;
    QList<AgentProposal> m_proposals;
    QList<ScriptReferences::ScriptText> m_scripts;
    bool m_useModel = false;
    qint64 m_sorted = 0;
    qint64 m_skipped = 0;
    // The items of the tidying pass in hand, their uncapped number, and the folder's
    // subfolders for the model.
    QStringList m_items;
    QStringList m_subfolders;
};
