#pragma once

#include "agent/AgentProposal.h"
#include "agent/CleanupRule.h"
#include "core/KeptFolders.h"
#include "platform/Expected.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Applies cleanup rules to the files of their source folders and turns every hit into a
// candidate: a file, what to do with it, and why. The pass never touches a file. Each
// file becomes the candidate of the first rule that makes one for it; scripts, the
// files that a script of the folder names and anything of a mail store (its mails and
// its program's own files, KeptFolders) are never candidates. A rule whose target or
// rename pattern could send a file out of place (a relative target, one beginning with
// "~", a ".." component, a "/" in a pattern) proposes nothing and is reported.
class RulePass final {
public:
    // One proposed operation on one file.
    struct Candidate {
        AgentProposal::Kind kind = AgentProposal::Kind::move;
        QString source;
        // The new full path for move, copy and rename; none for trash and for
        // candidates that still wait for the model.
        std::optional<QString> destination;
        QString reason;
        bool automatic = false;
        // Only for rules that let the model choose a subfolder of aiBase.
        bool needsAI = false;
        std::optional<QString> aiBase;

        friend bool operator==(const Candidate&, const Candidate&) = default;
    };

    // A rule that was passed over as a whole because it could move files out of place,
    // with the German reason ("Regel „X“ übersprungen: …").
    struct Refusal {
        QUuid rule;
        QString text;
    };

    struct Result {
        QList<Candidate> candidates;
        qint64 checked = 0;
        QList<Refusal> refusals;
    };

    // At most this many files are kept from the walk of one rule.
    static constexpr int kFilesPerRule = 5001;

    // The pass over the given rules, whatever their enabled flag: the candidates in rule
    // and file order, the number of files checked and the rules passed over because
    // their target or name pattern could move files out of place. Rules whose source
    // is a system location (AgentFiles::isAllowed) are left out silently; the walks
    // never enter a mail store that kept names or finds on the disk, and a source in
    // one has no files.
    static Result evaluate(const QList<CleanupRule>& rules, const QDateTime& now, const KeptFolders& kept);

    // True when every condition of the rule holds for the file (a rule without
    // conditions matches every file).
    static bool matches(const CleanupRule& rule, const QString& path, const QDateTime& now);
    // The pattern with "{Jahr}", "{Monat}", "{Tag}", "{Datum}", "{Kategorie}", "{Name}"
    // and "{Endung}" replaced for this file and date (in local time).
    static QString expand(const QString& pattern, const QString& path, const QDateTime& date);
    // A base name without copy marks, number suffix and underscores.
    static QString cleanName(const QString& baseName);
    // Whether the rule may run; the error says why not.
    static Expected<void> mayRun(const CleanupRule& rule);
};
