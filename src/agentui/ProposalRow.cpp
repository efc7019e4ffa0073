/*
 * Builds the strings shown for a proposal from its kind, paths and flags, and finds the folder
 * that the sources of a list have in common. The target() without a home folder looks up the
 * current one and passes it to the other, which therefore depends on its arguments alone. Nothing
 * is kept between calls.
 */
#include "agentui/ProposalRow.h"

#include "core/KnownFolders.h"
#include "platform/Paths.h"

#include <QStringList>

using Kind = AgentProposal::Kind;

QString ProposalRow::title(const AgentProposal& proposal)
{
    QString text = Paths::fileName(proposal.source());
    if (proposal.needsReview)
        text.prepend(QStringLiteral("⚠️ "));
    if (proposal.isFolder)
        text.append(QStringLiteral("  (Ordner)"));
    return text;
}

QString ProposalRow::target(const AgentProposal& proposal, const QString& home)
{
    const std::optional<QString>& destination = proposal.destination();
    // The folder the item goes into, as the agent window writes paths.
    const QString folder = destination ? Paths::shortenedHome(Paths::parent(*destination), home) : QString();
    // Trash and rename are finished inside the switch; move and copy leave it to share the lines
    // below, as they differ only in the words before the folder.
    switch (proposal.kind()) {
    case Kind::trash:
        return proposal.isFolder ? QStringLiteral("Ganzer Ordner in den Papierkorb")
                                 : QStringLiteral("In den Papierkorb");
    case Kind::rename:
        return QStringLiteral("Neuer Name: ") + (destination ? Paths::fileName(*destination) : QString());
    case Kind::copy:
    case Kind::move: break;
    }
    QString text = proposal.kind() == Kind::copy ? QStringLiteral("Kopie nach ") + folder : folder;
    // With the home folder /home/u, moving /home/u/a/x.pdf to /home/u/b/y.pdf reads "~/b · Neuer
    // Name: y.pdf"; if the file stays x.pdf, only "~/b" is left.
    if (destination && Paths::fileName(*destination) != Paths::fileName(proposal.source()))
        text += QStringLiteral(" · Neuer Name: ") + Paths::fileName(*destination);
    return text;
}

QString ProposalRow::sourceFolder(const AgentProposal& proposal, const QString& home)
{
    return Paths::shortenedHome(Paths::parent(proposal.source()), home);
}

QString ProposalRow::target(const AgentProposal& proposal)
{
    return target(proposal, KnownFolders::home());
}

QString ProposalRow::symbol(AgentProposal::Kind kind)
{
    switch (kind) {
    case Kind::trash: return QStringLiteral("trash");
    case Kind::rename: return QStringLiteral("pencil");
    case Kind::move:
    case Kind::copy: return QStringLiteral("arrow.right");
    }
    // Reached only by a value that no case names, such as one cast from an unexpected int; the
    // symbol name is then empty.
    return {};
}

// For /a/b/c/x, /a/b/d/y and /a/b/z the search starts with /a/b/c, shortens it to /a/b for the
// second source and keeps that for the third.
std::optional<QString> ProposalRow::commonFolder(const QList<AgentProposal>& proposals)
{
    if (proposals.isEmpty())
        return std::nullopt;
    // The folder of the first source, shortened to the folder above it until it holds
    // each further one; most sources share their folder, so most cost one comparison.
    QString common = Paths::parent(proposals.first().source());
    // The folder only gets shorter, so once a single character is left no further source can
    // change the result.
    for (qsizetype i = 1; i < proposals.size() && common.size() > 1; ++i) {
        const QString folder = Paths::parent(proposals.at(i).source());
        while (common.size() > 1 && !Paths::isInside(folder, common, /*orSame=*/true))
            common = Paths::parent(common);
    }
    if (common.size() <= 1 || !common.startsWith(u'/'))
        return std::nullopt;
    return common;
}
