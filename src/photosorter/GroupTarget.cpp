#include "photosorter/GroupTarget.h"

#include <QHashFunctions>

size_t qHash(const GroupTarget& target, size_t seed)
{
    // The case's position first; only a folder adds its path.
    const auto kind = static_cast<int>(target.kind());
    return target.isFolder() ? qHashMulti(seed, kind, target.path()) : qHash(kind, seed);
}
