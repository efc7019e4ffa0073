#include "platform/UniqueName.h"

#include "platform/FileTree.h"
#include "platform/Paths.h"

#include <sys/stat.h>

#include <cerrno>

namespace UniqueName {

namespace {

// How often a name taken between the look and the move is given up for the next.
constexpr int kPlaceAttempts = 5;

} // namespace

bool isTaken(const QString& path)
{
    struct stat info {};
    if (::lstat(Paths::encode(path).constData(), &info) == 0)
        return true;
    // Only a clear "not there" makes a name free; anything else (no permission to
    // look, a name too long) must not be mistaken for a free place.
    return errno != ENOENT;
}

Expected<QString> uniqueURL(const QString& name, const QString& folder)
{
    return uniqueURL(name, folder, isTaken);
}

Expected<QString> uniqueURL(const QString& name, const QString& folder,
                            const std::function<bool(const QString&)>& taken)
{
    const QString wanted = Paths::appending(folder, name);
    if (!taken(wanted))
        return wanted;
    const qsizetype nameBytes = Paths::encode(name).size();
    for (int n = 2; n < 2 + kLimit; ++n) {
        // A name near the length limit gives up characters at the end of its base for
        // the number, so that the numbered name still fits.
        QString numbered = Paths::numbered(name, n);
        if (const qsizetype over = Paths::encode(numbered).size() - Paths::kNameMax; over > 0)
            numbered = Paths::numbered(Paths::fitName(name, int(nameBytes - over)), n);
        QString candidate = Paths::appending(folder, numbered);
        if (!taken(candidate))
            return candidate;
    }
    return Error::message(QStringLiteral("Für „") + name + QStringLiteral("“ ließ sich kein freier Name finden."));
}

Expected<QString> place(const QString& from, const QString& name, const QString& folder)
{
    Expected<QString> placed = Error::system(EEXIST);
    for (int attempt = 0; attempt < kPlaceAttempts && placed.errorCode() == EEXIST; ++attempt) {
        placed = uniqueURL(name, folder);
        if (!placed)
            return placed;
        if (Expected<void> moved = FileTree::renameNoReplace(from, *placed); !moved)
            placed = moved.error();
    }
    return placed;
}

} // namespace UniqueName
