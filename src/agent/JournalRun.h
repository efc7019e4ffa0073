#pragma once

#include "agent/AgentProposal.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One executed operation: where the item was, where it went, and where a replaced
// original was put in the Trash. Execution decides what `to` and `trashedOriginal`
// hold for each kind; undo relies on it.
struct JournalStep {
    AgentProposal::Kind kind = AgentProposal::Kind::move;
    QString from;
    std::optional<QString> to;
    std::optional<QString> trashedOriginal;

    // "to" and "trashedOriginal" are written only when they hold a path and read as
    // none when absent or null; "kind" and "from" are required.
    QJsonObject toJson() const;
    static std::optional<JournalStep> fromJson(const QJsonObject& object);

    friend bool operator==(const JournalStep&, const JournalStep&) = default;
};

// The executed steps of one execution, in the order they ran: the unit that the
// history shows and that undo reverses.
struct JournalRun {
    QUuid id = QUuid::createUuid();
    QDateTime date = QDateTime::currentDateTimeUtc();
    QList<JournalStep> steps;
    bool undone = false;

    // All four keys are written and required; "date" is seconds since 1 January 2001
    // UTC with the fraction of a second.
    QJsonObject toJson() const;
    static std::optional<JournalRun> fromJson(const QJsonObject& object);

    friend bool operator==(const JournalRun&, const JournalRun&) = default;
};

size_t qHash(const JournalStep& step, size_t seed = 0);
size_t qHash(const JournalRun& run, size_t seed = 0);
