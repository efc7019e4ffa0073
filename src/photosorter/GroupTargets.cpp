/*
 * Turns a group's kind, and for vacations also what is found on disk, into the folder or album
 * proposed for it. defaultTarget is the entry point; a vacation goes through existingEventFolder,
 * then serverBases, then the Pictures folder. Disk reads of folders pass through ask, which runs
 * local calls directly and the others under the time limit. Listings, bases and silent folders are
 * stored in members without a lock, so one object must not be used by two threads at once.
 */
#include "photosorter/GroupTargets.h"

#include "core/Edition.h"
#include "core/Volumes.h"
#include "platform/FileTree.h"
#include "platform/Graphemes.h"
#include "platform/Paths.h"
#include "platform/TimeLimit.h"
#include "platform/UniqueFd.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

const QString missingDate = QStringLiteral("Ohne Datum");

// The names in a folder in the order the file system gives them; none when it cannot
// be read.
QStringList listNames(const QString& folder)
{
    // O_DIRECTORY makes the open fail on a plain file, so a file gives an empty list just as a
    // missing folder does.
    const UniqueFd fd(::open(Paths::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return {};
    const Expected<QByteArrayList> names = FileTree::names(fd.get());
    if (!names)
        return {};
    QStringList decoded;
    decoded.reserve(names->size());
    for (const QByteArray& name : *names)
        decoded.append(Paths::decode(name));
    return decoded;
}

// The year of the group's first item in the user's time zone, if it has a date.
std::optional<QString> firstYear(const PhotoGroup& group)
{
    // Only the first item counts: if it is undated there is no year, even when later items have
    // dates.
    if (group.items.isEmpty() || !group.items.first().date())
        return std::nullopt;
    return QString::number(group.items.first().date()->toLocalTime().date().year());
}

} // namespace

GroupTargets::GroupTargets(Setup setup)
    : m_setup(std::move(setup))
{
}

QString GroupTargets::appending(QString folder, const QStringList& pieces)
{
    // Splitting at "/" lets one name make several levels: "2024/03 März" appends "2024", then "03
    // März", while "../x" appends only "x".
    for (const QString& piece : pieces)
        for (const QString& name : piece.split(u'/', Qt::SkipEmptyParts))
            if (name != u"." && name != u"..")
                folder = Paths::appending(folder, name);
    return folder;
}

template <typename T>
T GroupTargets::ask(const QString& path, T fallback, std::function<T()> call)
{
    // This check comes before the call, so a folder that stayed silent costs its waiting time once
    // and not again for each path below it.
    for (const QString& silent : std::as_const(m_unanswered))
        if (Paths::isInside(path, silent, true))
            return fallback;
    if (Volumes::isLocal(path))
        return call();
    if (std::optional<T> answer = TimeLimit::run<T>(m_setup.networkTimeLimit, std::move(call)))
        return std::move(*answer);
    // Only the path asked for is noted, not its volume, so other folders of the same volume are
    // still tried, each with its own limit.
    m_unanswered.append(path);
    return fallback;
}

QStringList GroupTargets::names(const QString& folder)
{
    const auto known = m_listings.constFind(folder);
    if (known != m_listings.cend())
        return *known;
    // The callback captures the path by value and nothing of this object, so it does not depend on
    // the caller's variables.
    const QStringList names = ask<QStringList>(folder, {}, [folder] { return listNames(folder); });
    // Failures are kept as well: a folder that could not be read stays empty for the life of this
    // object.
    m_listings.insert(folder, names);
    return names;
}

bool GroupTargets::isFolder(const QString& path)
{
    return ask<bool>(path, false, [path] {
        struct stat info {};
        // stat follows symbolic links, so a link to a folder counts as a folder.
        return ::stat(Paths::encode(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
    });
}

bool GroupTargets::exists(const QString& path)
{
    return ask<bool>(path, false, [path] { return FileTree::exists(path); });
}

const QStringList& GroupTargets::serverBases()
{
    // The optional tells "not looked up yet" from "no network volume found", so an empty result is
    // not looked up again.
    if (m_serverBases)
        return *m_serverBases;
    QStringList bases;
    if (Edition::demo()) {
        bases.append(QStringLiteral("/mnt/Familien-NAS/Fotos/Urlaub"));
    } else {
        // Calling an empty std::function would throw, so a missing callback counts as no volumes.
        const QStringList volumes = m_setup.volumes ? m_setup.volumes() : QStringList();
        for (const QString& root : volumes) {
            if (Volumes::isLocal(root))
                continue;
            const QStringList entries = names(root);
            // The folder's order decides, not the order of the wanted names: with "Reisen" listed
            // before "Urlaub", "Reisen" wins. The entry is returned in its own spelling, since the
            // path is built from it.
            const auto firstNamed = [&](std::initializer_list<QStringView> wanted) -> std::optional<QString> {
                for (const QString& entry : entries)
                    for (QStringView name : wanted)
                        if (entry.toLower() == name)
                            return entry;
                return std::nullopt;
            };
            // Each network volume adds exactly one base, even when its root could not be listed,
            // because the last branch needs no entry.
            if (const auto vacations = firstNamed({u"urlaub", u"urlaube", u"reisen"}))
                bases.append(Paths::appending(root, *vacations));
            else if (const auto photos = firstNamed({u"fotos", u"bilder", u"photos"}))
                bases.append(appending(root, {*photos, QStringLiteral("Urlaub")}));
            else
                bases.append(Paths::appending(root, QStringLiteral("Urlaub")));
        }
    }
    m_serverBases = bases;
    return *m_serverBases;
}

std::optional<QString> GroupTargets::existingEventFolder(const PhotoGroup& group)
{
    const QStringList words = group.name.split(u' ', Qt::SkipEmptyParts);
    // A short first word would match too many folders by chance: "Am See" is not searched for,
    // "Rom März 2024" is.
    if (words.isEmpty() || Graphemes::count(words.first()) < 3)
        return std::nullopt;
    const QString& word = words.first();
    const std::optional<QString> year = firstYear(group);

    QStringList candidates;
    for (const QString& base : serverBases())
        candidates << base << Paths::parent(base);
    candidates << Paths::appending(m_setup.pictures, QStringLiteral("Urlaub"));

    for (const QString& candidate : std::as_const(candidates)) {
        const QStringList entries = names(candidate);
        // The word may stand anywhere in the name, so "Rom" with the year 2024 matches "2024 Rom"
        // but also "Promenade 2024". Without a year the word alone decides.
        const auto hit = std::find_if(entries.cbegin(), entries.cend(), [&](const QString& entry) {
            return entry.contains(word, Qt::CaseInsensitive) && (!year || entry.contains(*year));
        });
        if (hit == entries.cend())
            continue;
        const QString path = Paths::appending(candidate, *hit);
        // Listings hold files too, so the hit must prove to be a folder; otherwise the search goes
        // on with the next candidate.
        if (isFolder(path))
            return path;
    }
    return std::nullopt;
}

GroupTarget GroupTargets::defaultTarget(const PhotoGroup& group)
{
    using Kind = PhotoGroup::Kind;
    if (m_setup.sourceIsLibrary) {
        switch (group.kind) {
        case Kind::month:
        case Kind::screenshot:
        case Kind::document:
            return GroupTarget::none();
        case Kind::trip:
        case Kind::local:
            return GroupTarget::album();
        // These kinds go into folders even for a library analysis, so they leave this switch for
        // the one below.
        case Kind::event:
        case Kind::product:
        case Kind::recipe:
            break;
        }
    }
    const QString& pictures = m_setup.pictures;
    switch (group.kind) {
    case Kind::event: {
        if (std::optional<QString> existing = existingEventFolder(group))
            return GroupTarget::folder(*existing);
        // With the base "/mnt/Familien-NAS/Fotos/Urlaub", a group "Rom März 2024" gets the folder
        // of that name inside it.
        const QStringList& bases = serverBases();
        if (!bases.isEmpty())
            return GroupTarget::folder(appending(bases.first(), {group.name}));
        return GroupTarget::folder(appending(pictures, {QStringLiteral("Urlaub"), group.name}));
    }
    case Kind::trip:
        return GroupTarget::folder(
            appending(pictures, {QStringLiteral("Ausflüge"), firstYear(group).value_or(missingDate), group.name}));
    case Kind::local:
        return GroupTarget::folder(appending(pictures, {firstYear(group).value_or(missingDate), group.name}));
    // The month group's name already holds the year before a "/", so appending yields a year
    // folder with a month folder in it.
    case Kind::month:
        return GroupTarget::folder(appending(pictures, {group.name}));
    case Kind::product:
        return GroupTarget::folder(m_setup.productFolder);
    case Kind::screenshot:
        return GroupTarget::folder(appending(pictures, {QStringLiteral("Bildschirmfotos"), group.name}));
    case Kind::document: {
        // A folder that does not answer in time counts as not existing here, so the choice then
        // falls on the documents folder.
        const QString& root = exists(m_setup.eigeneDateien) ? m_setup.eigeneDateien : m_setup.documents;
        return GroupTarget::folder(Paths::appending(root, QStringLiteral("Belege & Dokumente")));
    }
    case Kind::recipe:
        return GroupTarget::folder(m_setup.recipeFolder);
    }
    return GroupTarget::none();
}
