#include "core/TransferPlan.h"

#include "core/CopyTree.h"
#include "core/PaneFileOperations.h"
#include "core/TransferEngine.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/UniqueName.h"

namespace {

// The folder with every link on its way resolved; as given when it cannot be read.
QString resolvedFolder(const QString& folder)
{
    const QString real = FileTree::resolved(folder);
    return real.isEmpty() ? folder : real;
}

// The target is the source itself or lies inside it, also when either is reached
// through a link (a source that is a link is copied as the link, never followed):
// copying such a source would copy its own growing copy.
bool goesIntoItself(const QString& source, const QString& target, const QString& realTarget)
{
    if (Paths::isInside(target, source, true))
        return true;
    return Paths::isInside(realTarget, FileTree::resolvedItem(source), true);
}

// The target is the source itself, perhaps reached through a link: a folder dropped
// onto itself, as a drag that ends where it began.
bool isItself(const QString& source, const QString& target, const QString& realTarget)
{
    return target == source || realTarget == FileTree::resolvedItem(source);
}

// The source already lies in the target folder, perhaps reached through a link.
bool isAlreadyIn(const QString& source, const QString& target, const QString& realTarget)
{
    const QString folder = Paths::parent(source);
    return folder == target || resolvedFolder(folder) == realTarget;
}

// Putting the existing item in the Trash would take the source with it.
bool replacingLosesSource(const QString& source, const QString& existing)
{
    return Paths::isInside(source, existing)
        || Paths::isInside(FileTree::resolvedItem(source), FileTree::resolvedItem(existing))
        || FileTree::sameItem(source, existing, FileTree::LastLink::keep);
}

} // namespace

TransferPlan TransferPlan::make(const TransferRequest& request)
{
    TransferPlan plan;
    plan.m_target = Paths::standardized(request.destination);
    plan.m_move = request.move;
    // Nothing goes into a Trash folder but through the Trash itself; like a source that
    // cannot go into its target, such a request is dropped without a word.
    if (request.destination.isEmpty() || !PaneFileOperations::receivesNewItems(plan.m_target))
        return plan;
    const QString realTarget = resolvedFolder(plan.m_target);
    for (const QString& url : request.sources) {
        const QString source = Paths::standardized(url);
        if (url.isEmpty())
            continue;
        if (goesIntoItself(source, plan.m_target, realTarget)) {
            // Into one of its own folders nothing goes, and the request says why; onto
            // itself it simply stays.
            if (!isItself(source, plan.m_target, realTarget))
                plan.m_failures.append(Paths::display(Paths::fileName(source)) + QStringLiteral(": ")
                                       + CopyTree::intoItselfMessage);
            continue;
        }
        if (isAlreadyIn(source, plan.m_target, realTarget)) {
            // Moving it there changes nothing; copying it there duplicates it.
            if (!plan.m_move)
                plan.planFreeName(source);
            continue;
        }
        const QString place = Paths::appending(plan.m_target, Paths::fileName(source));
        if (UniqueName::isTaken(place))
            plan.m_conflicts.append({source, place});
        else
            plan.planUnder(source, place, false);
    }
    return plan;
}

std::optional<ConflictQuestion> TransferPlan::nextConflict() const
{
    if (m_settled >= m_conflicts.size())
        return std::nullopt;
    const auto& [source, existing] = m_conflicts.at(m_settled);
    return ConflictQuestion{source, existing, int(m_conflicts.size() - m_settled)};
}

void TransferPlan::settle(ConflictChoice choice)
{
    if (m_settled >= m_conflicts.size())
        return;
    const auto [source, existing] = m_conflicts.at(m_settled++);
    switch (choice) {
    case ConflictChoice::skip:
        break;
    case ConflictChoice::keepBoth:
        planFreeName(source);
        break;
    case ConflictChoice::replace:
        if (replacingLosesSource(source, existing))
            planFreeName(source);
        else
            planUnder(source, existing, true);
        break;
    }
}

void TransferPlan::planUnder(const QString& source, const QString& place, bool replace)
{
    m_steps.append(TransferStep(source, place, replace));
    m_planned.insert(place);
}

void TransferPlan::planFreeName(const QString& source)
{
    const auto taken = [this](const QString& path) { return m_planned.contains(path) || UniqueName::isTaken(path); };
    const Expected<QString> free = UniqueName::uniqueURL(Paths::fileName(source), m_target, taken);
    if (free.ok())
        planUnder(source, *free, false);
    else
        m_failures.append(free.errorText());
}
