/*
 * Builds proposals for file operations, converts their kind to and from text, hashes them and
 * filters out repeats. Each one built from arguments draws a fresh id that equality and hashing
 * include, so unlisted compares source paths instead.
 */
#include "agent/AgentProposal.h"

#include <QHashFunctions>
#include <QSet>

QString AgentProposal::toText(Kind kind)
{
    switch (kind) {
    case Kind::move: return QStringLiteral("move");
    case Kind::copy: return QStringLiteral("copy");
    case Kind::rename: return QStringLiteral("rename");
    case Kind::trash: return QStringLiteral("trash");
    }
    return {};
}

// Searches allKinds through toText, so both directions share one spelling; a kind left out of
// allKinds would not be found. Case matters: "Move" gives nothing.
std::optional<AgentProposal::Kind> AgentProposal::kindFromText(const QString& text)
{
    for (const Kind kind : allKinds) {
        if (toText(kind) == text)
            return kind;
    }
    return std::nullopt;
}

AgentProposal::AgentProposal(Kind kind, QString source, std::optional<QString> destination, QString reason,
                             bool automatic, bool preselected, bool isFolder, bool needsReview)
    : preselected(preselected)
    , isFolder(isFolder)
    , needsReview(needsReview)
    , m_id(QUuid::createUuid())
    , m_kind(kind)
    , m_source(std::move(source))
    , m_destination(std::move(destination))
    , m_reason(std::move(reason))
    , m_automatic(automatic)
{
}

AgentProposal AgentProposal::listedInstead(const QString& reason) const
{
    AgentProposal listed(m_kind, m_source, m_destination, reason, false, preselected, isFolder, needsReview);
    // The constructor takes neither check; without these copies they would fall back to false and
    // none.
    listed.sourceWasFile = sourceWasFile;
    listed.sameContentAs = sameContentAs;
    return listed;
}

size_t qHash(const AgentProposal& proposal, size_t seed)
{
    size_t hash = qHashMulti(seed, proposal.id(), AgentProposal::toText(proposal.kind()), proposal.source());
    // The flag keeps a missing destination distinct from an empty one.
    hash = proposal.destination() ? qHashMulti(hash, true, *proposal.destination()) : qHashMulti(hash, false);
    // sourceWasFile and sameContentAs count for equality but not here; equal proposals still hash
    // alike.
    return qHashMulti(hash, proposal.reason(), proposal.automatic(), proposal.preselected, proposal.isFolder,
                      proposal.needsReview);
}

QList<AgentProposal> AgentProposal::unlisted(const QList<AgentProposal>& made, const QList<AgentProposal>& listed)
{
    QSet<QString> sources;
    sources.reserve(listed.size() + made.size());
    for (const AgentProposal& proposal : listed)
        sources.insert(proposal.source());
    QList<AgentProposal> fresh;
    fresh.reserve(made.size());
    for (const AgentProposal& proposal : made) {
        if (sources.contains(proposal.source()))
            continue;
        // Recorded at once to catch repeats within made: with b listed, sources a, b, a yield only
        // the first a.
        sources.insert(proposal.source());
        fresh.append(proposal);
    }
    return fresh;
}
