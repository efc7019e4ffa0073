#pragma once

#include "core/TransferConflict.h"
#include "core/TransferStep.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// A copy or move request as it waits in a pane's queue.
struct TransferRequest {
    QStringList sources;
    QString destination;
    bool move = false;

    friend bool operator==(const TransferRequest&, const TransferRequest&) = default;
};

// One request made into the engine's steps. Sources that are the target or contain
// it (also through links) are dropped, the latter with a failure line that says so
// (CopyTree::intoItselfMessage); a source already in the target is left alone
// by a move and copied under a collision-free name by a copy; every other source
// goes to its place in the target, and a place already taken is noted as a conflict.
// The conflicts are settled one by one, in the order they were noted; their steps
// come after the others. Names handed out by one plan never collide with each other.
// A target inside a Trash folder gets nothing.
class TransferPlan final {
public:
    static TransferPlan make(const TransferRequest& request);

    const QString& target() const { return m_target; }
    bool move() const { return m_move; }
    const QList<TransferStep>& steps() const { return m_steps; }
    // One line per source that found no free name or would go into one of its own
    // folders, in the form of the engine's failures.
    const QStringList& failures() const { return m_failures; }

    // The next unsettled conflict as the alert asks it (remaining counts it too), or
    // nothing once every conflict is settled.
    std::optional<ConflictQuestion> nextConflict() const;
    // Settles the next conflict: skip plans nothing, keepBoth a collision-free name,
    // replace the existing item, except where putting that in the Trash would take
    // the source with it (then as keepBoth).
    void settle(ConflictChoice choice);

private:
    void planUnder(const QString& source, const QString& place, bool replace);
    void planFreeName(const QString& source);

    QString m_target;
    bool m_move = false;
    QList<TransferStep> m_steps;
    QStringList m_failures;
    // (source, existing item) of every conflict, and how many are settled.
    QList<std::pair<QString, QString>> m_conflicts;
    qsizetype m_settled = 0;
    // Places handed out so far, taken for the next collision-free name.
    QSet<QString> m_planned;
};
