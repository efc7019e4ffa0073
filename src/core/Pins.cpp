/*
 * Keeps the quick-access list in memory and in the settings. Construction loads the stored JSON or
 * builds a starting list; after that each edit changes a copy of m_entries and hands it to
 * setEntries(), which stores it, passes it to the settings and only then signals. Folder lookups
 * compare standardised paths, while edits of one particular entry go by its id or by equality of
 * the whole entry. An entry without a path stands for the Photos library.
 */
#include "core/Pins.h"

#include "core/KnownFolders.h"
#include "platform/Defaults.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString kKey = QStringLiteral("quickAccess");
const QString kOlderKey = QStringLiteral("pinnedFolders");
const QString kFolderSymbol = QStringLiteral("folder");

QuickEntry makeEntry(const QString& name, std::optional<QString> path, const QString& symbol)
{
    QuickEntry entry;
    entry.name = name;
    entry.path = std::move(path);
    entry.symbol = symbol;
    return entry;
}

// One element that cannot be read rejects the whole list, and load() then builds a new one. An
// empty array is valid and gives an empty list, so a user who removed every entry does not get the
// defaults back.
std::optional<QList<QuickEntry>> decode(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<QuickEntry> entries;
    for (const QJsonValue& value : document.array()) {
        if (!value.isObject())
            return std::nullopt;
        auto entry = QuickEntry::fromJson(value.toObject());
        if (!entry)
            return std::nullopt;
        entries.append(std::move(*entry));
    }
    return entries;
}

QString displayName(const QString& path)
{
    const QString name = Paths::fileName(Paths::standardized(path));
    // An empty file name becomes "/", so an entry taken from the older list still has a visible
    // label.
    return name.isEmpty() ? QStringLiteral("/") : name;
}

} // namespace

Pins& Pins::shared()
{
    // Created on the first call and never deleted, so no destructor runs at exit.
    static Pins* instance = new Pins(Defaults::shared());
    return *instance;
}

Pins::Pins(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    load();
}

void Pins::load()
{
    if (const auto data = m_defaults.data(kKey)) {
        if (auto stored = decode(*data)) {
            // This goes through setEntries() as well, so a list just read is also written back.
            setEntries(*stored);
            return;
        }
    }
    // Nothing stored, or unreadable: the defaults plus the older list of paths.
    QList<QuickEntry> entries = defaultEntries();
    const QStringList older = m_defaults.stringList(kOlderKey).value_or(QStringList());
    // The check runs against the growing list, so a path repeated in the older list is added once.
    for (const QString& path : older) {
        // Compared as texts: "/a/" and "/a" are two entries here.
        const bool known = std::any_of(entries.cbegin(), entries.cend(),
                                       [&](const QuickEntry& entry) { return entry.path == path; });
        if (!known)
            entries.append(makeEntry(displayName(path), path, kFolderSymbol));
    }
    setEntries(entries);
}

void Pins::setEntries(const QList<QuickEntry>& entries)
{
    m_entries = entries;
    write();
    Q_EMIT entriesChanged();
}

void Pins::write()
{
    QJsonArray array;
    for (const QuickEntry& entry : std::as_const(m_entries))
        array.append(entry.toJson());
    m_defaults.setValue(kKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QList<QuickEntry> Pins::defaultEntries()
{
    const QString own = FileTree::exists(KnownFolders::eigeneDateien()) ? KnownFolders::eigeneDateien()
                                                                          : KnownFolders::documents();
    // The Photos entry must stay last, because addPhotos() takes it with constLast(). Its missing
    // path is what hasPhotos() looks for.
    return {
        makeEntry(QStringLiteral("Eigene Dateien"), own, QStringLiteral("person.crop.square")),
        makeEntry(QStringLiteral("Schreibtisch"), KnownFolders::desktop(), QStringLiteral("menubar.dock.rectangle")),
        makeEntry(QStringLiteral("Downloads"), KnownFolders::downloads(), QStringLiteral("arrow.down.circle")),
        makeEntry(QStringLiteral("Programme"), KnownFolders::applications(), QStringLiteral("square.grid.3x3")),
        makeEntry(QStringLiteral("Fotos-Mediathek"), std::nullopt, QStringLiteral("photo.on.rectangle.angled")),
    };
}

QStringList Pins::folders() const
{
    const QString programs = Paths::standardized(KnownFolders::applications());
    QStringList result;
    for (const QuickEntry& entry : m_entries) {
        const auto url = entry.url();
        // The Photos entry has no url and drops out here too.
        if (url && *url != programs)
            result.append(*url);
    }
    return result;
}

bool Pins::hasPhotos() const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [](const QuickEntry& entry) { return !entry.path; });
}

bool Pins::contains(const QString& url) const
{
    const QString wanted = Paths::standardized(url);
    // An entry without a path equals no text, so the Photos entry never matches a folder.
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [&](const QuickEntry& entry) { return entry.url() == wanted; });
}

void Pins::toggle(const QString& url)
{
    const QString folder = Paths::standardized(url);
    // Adding happens only when no entry has this standardised path, so toggling cannot create a
    // second pin for a folder.
    if (contains(folder)) {
        remove(folder);
        return;
    }
    QList<QuickEntry> entries = m_entries;
    entries.append(makeEntry(KnownFolders::title(folder), folder, kFolderSymbol));
    setEntries(entries);
}

void Pins::remove(const QString& url)
{
    const QString folder = Paths::standardized(url);
    QList<QuickEntry> entries = m_entries;
    entries.removeIf([&](const QuickEntry& entry) { return entry.url() == folder; });
    setEntries(entries);
}

void Pins::remove(const QuickEntry& entry)
{
    QList<QuickEntry> entries = m_entries;
    // The entry passed in may be an element of m_entries; removing from a copy leaves it intact
    // while the ids are compared.
    entries.removeIf([&](const QuickEntry& other) { return other.id == entry.id; });
    setEntries(entries);
}

void Pins::move(const QuickEntry& entry, int offset)
{
    const qsizetype from = m_entries.indexOf(entry);
    if (from < 0)
        return;
    const qsizetype to = from + offset;
    // With five entries, index 4 and offset 1 give 5, which is out of range: nothing is written or
    // announced. Index 1 and offset 2 swap places 1 and 3, and the entry at 2 stays where it is.
    if (to < 0 || to >= m_entries.size())
        return;
    QList<QuickEntry> entries = m_entries;
    entries.swapItemsAt(from, to);
    setEntries(entries);
}

void Pins::update(const QuickEntry& entry)
{
    const auto it = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                 [&](const QuickEntry& other) { return other.id == entry.id; });
    // Unlike remove(), an unknown id leaves the list unwritten and unannounced.
    if (it == m_entries.cend())
        return;
    QList<QuickEntry> entries = m_entries;
    // The copy has the same order, so the index found in m_entries fits it and the entry keeps its
    // place.
    entries[it - m_entries.cbegin()] = entry;
    setEntries(entries);
}

void Pins::addPhotos()
{
    if (hasPhotos())
        return;
    QList<QuickEntry> entries = m_entries;
    entries.append(defaultEntries().constLast());
    setEntries(entries);
}

void Pins::reset()
{
    setEntries(defaultEntries());
}
