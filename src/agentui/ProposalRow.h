#pragma once

#include "agent/AgentProposal.h"

#include <QList>
#include <QString>

#include <optional>

// What one row of the proposals list says about a proposal: its title, the line that
// tells what would happen to it and the symbol before that line; and the deepest
// folder that holds every listed source. Pure functions of the proposals; the list
// model and its delegate show them.
struct ProposalRow final {
    ProposalRow() = delete;

    // "⚠️ " for a proposal to look at, the source's name, "  (Ordner)" for a folder.
    static QString title(const AgentProposal& proposal);

    // The action line: "In den Papierkorb" (a folder: "Ganzer Ordner in den
    // Papierkorb"), "Neuer Name: " and the new name, "Kopie nach " and the target
    // folder, or the target folder alone for a move. The target folder is written with
    // the home folder as "~"; without a destination only the fixed words remain. A move
    // or copy that also gives the item another name says so: " · Neuer Name: " and
    // the name.
    static QString target(const AgentProposal& proposal, const QString& home);
    static QString target(const AgentProposal& proposal);

    // The folder that holds the source, written with the home folder as "~": what
    // tells rows of the same name apart.
    static QString sourceFolder(const AgentProposal& proposal, const QString& home);

    // "trash", "pencil" or "arrow.right".
    static QString symbol(AgentProposal::Kind kind);

    // The deepest folder that holds the folders of all sources, compared component by
    // component as exact text; nothing without proposals or when only "/" is common.
    static std::optional<QString> commonFolder(const QList<AgentProposal>& proposals);
};
