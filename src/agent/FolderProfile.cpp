/*
 * Converts folder profiles to and from JSON, and decides whether a path lies inside a profile's
 * root and under one of its protected entries. The protection check rests on the relative
 * location: both paths are standardized, the root is cut off, and the rest is compared as text
 * with the entries, which therefore have to be relative to the root. Decoding sends each optional
 * key through one helper that separates a missing key from an unreadable one, then fills a
 * constructed profile. The hashes cover the fields that equality compares.
 */
#include "agent/FolderProfile.h"

#include "platform/JsonFields.h"
#include "platform/Paths.h"

#include <QHashFunctions>

QJsonObject ProtectedEntry::toJson() const
{
    return {
        {QStringLiteral("id"), JsonFields::uuidText(id)},
        {QStringLiteral("path"), path},
        {QStringLiteral("reason"), reason},
    };
}

std::optional<ProtectedEntry> ProtectedEntry::fromJson(const QJsonObject& object)
{
    const auto id = JsonFields::uuid(object.value(QStringLiteral("id")));
    const auto path = JsonFields::string(object.value(QStringLiteral("path")));
    const auto reason = JsonFields::string(object.value(QStringLiteral("reason")));
    // An entry has no defaults to fall back on: one missing or wrongly typed key fails it as a
    // whole, unlike the optional keys of a profile.
    if (!id || !path || !reason)
        return std::nullopt;
    return ProtectedEntry{*id, *path, *reason};
}

// The id is new at every construction, so two profiles built from the same arguments are not
// equal. Decoding has to put the stored id back afterwards.
FolderProfile::FolderProfile(QString rootPath, QString name, QList<ProtectedEntry> protectedEntries, bool tidyAllowed,
                             QStringList groups)
    : id(QUuid::createUuid())
    , rootPath(std::move(rootPath))
    , name(std::move(name))
    , protectedEntries(std::move(protectedEntries))
    , tidyAllowed(tidyAllowed)
    , groups(std::move(groups))
{
}

QStringList FolderProfile::newProfileGroups()
{
    return {QStringLiteral("Unterlagen"), QStringLiteral("Medien"), QStringLiteral("Social Media"),
            QStringLiteral("Archiv")};
}

QStringList FolderProfile::storedProfileGroups()
{
    return {QStringLiteral("Unterlagen"), QStringLiteral("Medien"), QStringLiteral("Archiv")};
}

std::optional<QString> FolderProfile::relative(const QString& path) const
{
    const QString root = Paths::standardized(rootPath);
    const QString standard = Paths::standardized(path);
    // Without this check an empty root and an empty path would compare equal below, and the path
    // would pass for the root itself.
    if (root.isEmpty() || standard.isEmpty())
        return std::nullopt;
    // The empty text means the root and is a found location; nothing means outside. Callers have
    // to test the optional before they look at the text.
    if (standard == root)
        return QString();
    // Everything absolute lies under "/"; elsewhere the prefix must end at a slash, so
    // a sibling "Projekt2" is not inside "Projekt".
    if (root == u"/")
        return standard.startsWith(u'/') ? std::optional<QString>(standard.mid(1)) : std::nullopt;
    // For the root "/a/Projekt" (10 characters), "/a/Projekt/src/x.c" has its slash at index 10
    // and gives "src/x.c", while "/a/Projekt2" has "2" there and is outside. The size test comes
    // first so that the index is in range.
    if (standard.size() > root.size() && standard.startsWith(root) && standard.at(root.size()) == u'/')
        return standard.mid(root.size() + 1);
    return std::nullopt;
}

bool FolderProfile::isProtected(const QString& path) const
{
    const std::optional<QString> rest = relative(path);
    if (!rest)
        return false;
    if (rest->isEmpty())
        return true;
    for (const ProtectedEntry& entry : protectedEntries) {
        // Entry paths are compared as stored, without being standardized.
        if (*rest == entry.path)
            return true;
        // The same slash rule as for the root: the entry "src" covers "src/main.c" but not
        // "src2/main.c".
        if (rest->size() > entry.path.size() && rest->startsWith(entry.path) && rest->at(entry.path.size()) == u'/')
            return true;
    }
    return false;
}

QJsonObject FolderProfile::toJson() const
{
    return {
        {QStringLiteral("id"), JsonFields::uuidText(id)},
        {QStringLiteral("rootPath"), rootPath},
        {QStringLiteral("name"), name},
        {QStringLiteral("protected"), JsonFields::toArray(protectedEntries)},
        {QStringLiteral("tidyAllowed"), tidyAllowed},
        {QStringLiteral("groups"), QJsonArray::fromStringList(groups)},
        {QStringLiteral("archiveAfterDays"), archiveAfterDays},
        {QStringLiteral("suggestDeleteUnusedVideosDays"), suggestDeleteUnusedVideosDays},
    };
}

namespace {

// A key that is absent or null takes the fallback; a present key must read.
template <typename T, typename Read>
std::optional<T> tolerant(const QJsonObject& object, const QString& key, T fallback, Read read)
{
    // Only the reader can yield nothing here, so an empty result tells the caller that the key was
    // present but unreadable.
    if (JsonFields::isMissing(object, key))
        return fallback;
    return read(object.value(key));
}

} // namespace

std::optional<FolderProfile> FolderProfile::fromJson(const QJsonObject& object)
{
    const auto rootPath = JsonFields::string(object.value(QStringLiteral("rootPath")));
    const auto name = JsonFields::string(object.value(QStringLiteral("name")));
    if (!rootPath || !name)
        return std::nullopt;
    // The fallback id is made on each decode, so a stored profile without an id gets a different
    // one every time it is read.
    const auto id = tolerant(object, QStringLiteral("id"), QUuid::createUuid(), JsonFields::uuid);
    const auto entries = tolerant(object, QStringLiteral("protected"), QList<ProtectedEntry>(),
                                  JsonFields::fromArray<ProtectedEntry>);
    const auto tidyAllowed = tolerant(object, QStringLiteral("tidyAllowed"), true, JsonFields::boolean);
    // A stored profile without groups gets the three stored groups, not the four of a new profile,
    // so "Social Media" does not appear in it by decoding.
    const auto groups = tolerant(object, QStringLiteral("groups"), storedProfileGroups(), JsonFields::stringList);
    const auto archiveDays = tolerant(object, QStringLiteral("archiveAfterDays"), qint64(30), JsonFields::integer);
    const auto videoDays =
        tolerant(object, QStringLiteral("suggestDeleteUnusedVideosDays"), qint64(30), JsonFields::integer);
    if (!id || !entries || !tidyAllowed || !groups || !archiveDays || !videoDays)
        return std::nullopt;

    // The constructor draws a new id and leaves both day fields at 30, so these three values have
    // to be assigned after it.
    FolderProfile profile(*rootPath, *name, *entries, *tidyAllowed, *groups);
    profile.id = *id;
    profile.archiveAfterDays = *archiveDays;
    profile.suggestDeleteUnusedVideosDays = *videoDays;
    return profile;
}

size_t qHash(const ProtectedEntry& entry, size_t seed)
{
    return qHashMulti(seed, entry.id, entry.path, entry.reason);
}

size_t qHash(const FolderProfile& profile, size_t seed)
{
    size_t hash = qHashMulti(seed, profile.id, profile.rootPath, profile.name);
    // Each entry's hash seeds the next, so the order of entries counts, as it does when the lists
    // are compared.
    for (const ProtectedEntry& entry : profile.protectedEntries)
        hash = qHash(entry, hash);
    hash = qHashMulti(hash, profile.tidyAllowed);
    for (const QString& group : profile.groups)
        hash = qHash(group, hash);
    return qHashMulti(hash, profile.archiveAfterDays, profile.suggestDeleteUnusedVideosDays);
}
