#pragma once

#include "agent/AgentProposal.h"
#include "agent/ItemFacts.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// One executed operation: where the item was, where it went, and where a replaced
// original was put in the Trash. Execution decides what `to` and `trashedOriginal`
// hold for each kind; undo relies on it. Execution also notes what it left at both
// places and the folders it made for the item; undo notes whether it took the step
// back, or why not.
struct JournalStep {
    AgentProposal::Kind kind = AgentProposal::Kind::move;
    QString from;
    std::optional<QString> to;
    std::optional<QString> trashedOriginal;
    // What execution left at `to` and at `trashedOriginal`; undo leaves an item alone
    // once these no longer hold (older journals have none).
    std::optional<ItemFacts> toFacts = {};
    std::optional<ItemFacts> trashedOriginalFacts = {};
    // The folders execution made for the item, outermost first, as long as undo has
    // not removed them.
    QStringList createdFolders = {};
    // The step was an automatic one, carried out by a scan without asking.
    bool automatic = false;
    // Whether undo took the step back; else, after a try, why it could not.
    bool undone = false;
    std::optional<QString> undoFailure = {};

    // "to" and "trashedOriginal" are written only when they hold a path and read as
    // none when absent or null; "kind" and "from" are required. The notes of execution
    // and undo are written only when they hold something and read as absent otherwise.
    QJsonObject toJson() const;
    static std::optional<JournalStep> fromJson(const QJsonObject& object);

    friend bool operator==(const JournalStep&, const JournalStep&) = default;
};

// The executed steps of one execution, in the order they ran: the unit that the
// history shows and that undo reverses. `undone` is set once every step is taken back;
// a partly undone run stays open for the rest.
struct JournalRun {
    QUuid id = QUuid::createUuid();
    QDateTime date = QDateTime::currentDateTimeUtc();
    QList<JournalStep> steps;
    bool undone = false;

    // All four keys are written and required; "date" is seconds since 1 January 2001
    // UTC with the fraction of a second.
    QJsonObject toJson() const;
    static std::optional<JournalRun> fromJson(const QJsonObject& object);

    // How many steps an undo would still take back: none once the run is undone.
    int stepsLeft() const;
    // Whether undo has taken back every step: what `undone` says once the steps' marks
    // are set.
    bool allStepsUndone() const;

    friend bool operator==(const JournalRun&, const JournalRun&) = default;
};

size_t qHash(const JournalStep& step, size_t seed = 0);
size_t qHash(const JournalRun& run, size_t seed = 0);
