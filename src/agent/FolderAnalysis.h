#pragma once

#include "agent/CleanupAgent.h"

#include <QPointer>
#include <QPromise>

#include <memory>

// One analysis run of a chosen folder, from the duplicate search to the summary line.
// The stages run one after another: the walks, hashing and file reads of each stage
// on pool threads, everything that touches the agent on the main thread, where each
// result comes back only while the agent still exists. A run is kept alive by the
// work it has handed out and ends with its closing step, which finishes the future.
class FolderAnalysis final : public std::enable_shared_from_this<FolderAnalysis> {
public:
    // Starts the run; the agent has already refused system folders and stopped at
    // projects without a profile. Sets running and the first status line.
    static QFuture<void> start(CleanupAgent& agent, const QString& folder, const std::optional<FolderProfile>& profile);

    // Pool priorities: work the user waits for first, the passes' items next, walks last.
    static constexpr int userInitiatedPriority = 2;
    static constexpr int defaultPriority = 1;
    static constexpr int utilityPriority = 0;

    FolderAnalysis(CleanupAgent& agent, QString folder, std::optional<FolderProfile> profile);

private:
    struct EntryFacts;
    struct LooseFacts;

    template <typename Work, typename Done>
    void inBackground(int priority, Work work, Done done);

    void duplicatesFound(const QList<DuplicatePair>& pairs);
    void foldersFound(const QList<FolderFinding>& findings);
    void scriptsRead(const QList<CleanupAgent::ScriptText>& scripts);
    void profileEntriesListed(const QStringList& entries);
    void nextProfileEntry(qsizetype index);
    void profileEntryJudged(qsizetype index, const EntryFacts& facts);
    void looseFilesListed(const QStringList& files, const QStringList& subfolders);
    void nextLooseFile(qsizetype index);
    void looseFileJudged(qsizetype index, const LooseFacts& facts);
    void finish();

    QPointer<CleanupAgent> m_agent;
    QPromise<void> m_promise;
    QString m_folder;
    std::optional<FolderProfile> m_profile;
    QList<DuplicatePair> m_pairs;
    QSet<QString> m_duplicates;
    // The copies that stay of the remaining pairs: never also proposed for the Trash.
    QSet<QString> m_keptFiles;
    qsizetype m_findingCount = 0;
    QStringList m_findingPaths;
    QList<AgentProposal> m_proposals;
    QList<CleanupAgent::ScriptText> m_scripts;
    bool m_useModel = false;
    qint64 m_sorted = 0;
    qint64 m_skipped = 0;
    // The items of the tidying pass in hand, their uncapped number, and the folder's
    // subfolders for the model.
    QStringList m_items;
    QStringList m_subfolders;
};
