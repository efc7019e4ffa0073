#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

// One proposed file operation that the user sees, ticks and executes or discards, or
// that a scan carries out itself when it stems from an automatic rule. What it acts
// on and why is fixed when it is made; only its three marks change later. Proposals
// live in memory only. Two proposals made from the same arguments are different.
class AgentProposal {
public:
    enum class Kind { move, copy, rename, trash };
    static constexpr std::array<Kind, 4> allKinds{Kind::move, Kind::copy, Kind::rename, Kind::trash};
    static QString toText(Kind kind);
    // Exactly "move", "copy", "rename" or "trash"; nothing for any other text.
    static std::optional<Kind> kindFromText(const QString& text);

    AgentProposal(Kind kind, QString source, std::optional<QString> destination, QString reason, bool automatic,
                  bool preselected = true, bool isFolder = false, bool needsReview = false);

    const QUuid& id() const { return m_id; }
    Kind kind() const { return m_kind; }
    // The item the operation acts on (an absolute path).
    const QString& source() const { return m_source; }
    // The proposed new location, if the operation has one.
    const std::optional<QString>& destination() const { return m_destination; }
    // Why the agent proposes it, in German.
    const QString& reason() const { return m_reason; }
    // Stems from an automatic rule and is carried out without asking.
    bool automatic() const { return m_automatic; }

    // Its maker wants it chosen from the start.
    bool preselected = true;
    bool isFolder = false;
    // The user should look at it before executing it.
    bool needsReview = false;

    // What execution checks again before it acts, as the scan saw it: the source was a
    // regular file (not a folder, not a link); for a duplicate, the file that stays,
    // which must still hold the same bytes.
    bool sourceWasFile = false;
    std::optional<QString> sameContentAs;

    // A new proposal for the same operation that waits for the user's tick instead of
    // being carried out by itself, with the reason given; the checks go along.
    AgentProposal listedInstead(const QString& reason) const;

    // Those of made whose source is neither among listed nor earlier in made: a source
    // gets no second proposal.
    static QList<AgentProposal> unlisted(const QList<AgentProposal>& made, const QList<AgentProposal>& listed);

    friend bool operator==(const AgentProposal&, const AgentProposal&) = default;

private:
    QUuid m_id;
    Kind m_kind;
    QString m_source;
    std::optional<QString> m_destination;
    QString m_reason;
    bool m_automatic;
};

size_t qHash(const AgentProposal& proposal, size_t seed = 0);
