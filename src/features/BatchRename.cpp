#include "features/BatchRename.h"

#include "features/BatchRenameJournal.h"
#include "platform/Background.h"
#include "platform/FileTree.h"
#include "platform/ImageMetadata.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"
#include "platform/TextTrim.h"

#include <QHash>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr std::array<std::pair<BatchRename::Mode, const char16_t*>, 4> kModes{{
    {BatchRename::Mode::number, u"Name + Nummer"},
    {BatchRename::Mode::replace, u"Ersetzen"},
    {BatchRename::Mode::add, u"Ergänzen"},
    {BatchRename::Mode::date, u"Datum davor"},
}};

QString joined(const QString& stem, const QString& extension)
{
    return extension.isEmpty() ? stem : stem + u'.' + extension;
}

QString quoted(const QString& name)
{
    return QStringLiteral("„") + Paths::display(name) + QStringLiteral("“");
}

// One item on its way: where it started, where it is to go, where it is now, and the
// passing name it takes when it opens a ring of names on a file system that cannot
// exchange two names.
struct Step {
    QString original;
    QString destination;
    QString at;
    QString passing; // empty: none
};

// The items of one folder, and how they take their new names there. What was done,
// for the way back on failure.
struct Folder {
    // One change of names: two items exchanged theirs (second ≥ 0), or one moved from
    // `from` to `to`.
    struct Change {
        qsizetype first = -1;
        qsizetype second = -1;
        QString from;
        QString to;
    };

    QString path;
    QList<qsizetype> steps;
    std::optional<BatchRenameJournal> journal;
    BatchRenameJournal::Kind journalKind = BatchRenameJournal::Kind::passing;
    QList<QList<qsizetype>> journaled; // the rings the journal names, by their steps
    QList<Change> changes;
};

std::function<void(int)>& moveObserver()
{
    static std::function<void(int)> observer;
    return observer;
}

void reportMoves(int count)
{
    if (const std::function<void(int)>& observer = moveObserver())
        observer(count);
}

// Counts the moves for the observer of the tests, and asks before each step whether the
// batch is to stop there.
struct Progress {
    std::function<bool()> stop;
    int moves = 0;
    bool stopped = false;
    void moved() { reportMoves(++moves); }
    // True once the batch is to end before its next step: stopped by its caller, or the
    // program quits (the step may have waited long on the folder's volume).
    bool halts()
    {
        if (!stopped)
            stopped = Shutdown::requested() || (stop && stop());
        return stopped;
    }
};

Error halted()
{
    return Error::system(ECANCELED);
}

const QString kSettledMeanwhile =
    QStringLiteral("Eine unterbrochene Umbenennung in diesem Ordner wurde eben zu Ende gebracht, dabei haben sich "
                   "Namen geändert. Es wurde nichts umbenannt – bitte die Vorschau prüfen und noch einmal versuchen.");

bool isPassing(const Step& step)
{
    return !step.passing.isEmpty() && step.at == step.passing;
}

// The reason a move failed, naming the item by the name it had before the batch.
Error reason(const Step& step, const Error& error)
{
    return Error{error.code, quoted(Paths::fileName(step.original)) + QStringLiteral(": ") + error.text};
}

// Gives the two entries each other's name in one step. Nothing else of the folder
// changes, and neither name is free at any moment.
Expected<void> exchange(const QString& a, const QString& b)
{
    if (::renameat2(AT_FDCWD, Paths::encode(a).constData(), AT_FDCWD, Paths::encode(b).constData(),
                    RENAME_EXCHANGE)
        == 0)
        return {};
    return Error::system(errno);
}

// How a file system says that it cannot exchange two names (network and FUSE file
// systems, exFAT …).
bool refusesExchange(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// The batch's steps by folder, in the order the folders first appear.
std::vector<Folder> byFolder(const QList<Step>& steps)
{
    std::vector<Folder> folders;
    QHash<QString, qsizetype> index;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString folder = Paths::parent(steps.at(i).original);
        auto found = index.constFind(folder);
        if (found == index.cend()) {
            found = index.insert(folder, qsizetype(folders.size()));
            folders.push_back(Folder{folder, {}, std::nullopt, BatchRenameJournal::Kind::passing, {}, {}});
        }
        folders[size_t(*found)].steps.append(i);
    }
    return folders;
}

// True when the folder's file system takes a new name of the batch for the current name
// of one of its items that differs only in letter case (FAT, exFAT, a case-folding
// folder): such an item cannot take its new name while any item, itself included,
// holds the other spelling, nor by an exchange. Asked of the disk for those names
// only: something is found under that spelling (a FUSE volume may give it an inode
// number of its own). Where the file system tells letter case apart, what is found is
// another item that the move would fail on anyway.
bool foldsCase(const QList<Step>& steps, const Folder& folder)
{
    QSet<QString> lowerNames;
    QSet<QString> names;
    for (const qsizetype i : folder.steps) {
        const QString name = Paths::fileName(steps.at(i).original);
        names.insert(name);
        lowerNames.insert(name.toLower());
    }
    for (const qsizetype i : folder.steps) {
        const QString name = Paths::fileName(steps.at(i).destination);
        if (!lowerNames.contains(name.toLower()) || names.contains(name))
            continue;
        struct stat wanted {};
        if (::lstat(Paths::encode(steps.at(i).destination).constData(), &wanted) == 0)
            return true;
    }
    return false;
}

// The items of a folder as chains and rings: along a chain each item's new name is the
// current name of the next one, and the last one's is a name nobody of the batch holds
// (a single item is a chain of one); along a ring the last one's is the first one's
// name. On a file system that folds letter case names are compared so (an item whose
// new name is its own in other letter case is a ring of one), unless the folder's old
// names differ in letter case alone and it therefore cannot.
struct Links {
    QList<QList<qsizetype>> chains;
    QList<QList<qsizetype>> rings; // shortest first
};

Links linksOf(const QList<Step>& steps, const Folder& folder, bool folded)
{
    const auto key = [folded](const QString& path) {
        return folded ? Paths::fileName(path).toLower() : Paths::fileName(path);
    };
    QHash<QString, qsizetype> holder;
    for (const qsizetype i : folder.steps) {
        if (holder.contains(key(steps.at(i).original)))
            return linksOf(steps, folder, false);
        holder.insert(key(steps.at(i).original), i);
    }
    QHash<qsizetype, qsizetype> next;
    QSet<qsizetype> taken;
    for (const qsizetype i : folder.steps) {
        const qsizetype j = holder.value(key(steps.at(i).destination), -1);
        // Two items for one name: the second fails as the name is taken.
        if (j >= 0 && (j != i || folded) && !taken.contains(j)) {
            next.insert(i, j);
            taken.insert(j);
        }
    }
    Links links;
    QSet<qsizetype> placed;
    const auto follow = [&](qsizetype first) {
        QList<qsizetype> chain;
        for (qsizetype i = first; i >= 0 && !placed.contains(i); i = next.value(i, -1)) {
            chain.append(i);
            placed.insert(i);
        }
        return chain;
    };
    for (const qsizetype i : folder.steps) {
        if (!taken.contains(i))
            links.chains.append(follow(i));
    }
    for (const qsizetype i : folder.steps) {
        if (!placed.contains(i))
            links.rings.append(follow(i));
    }
    std::stable_sort(links.rings.begin(), links.rings.end(),
                     [](const QList<qsizetype>& a, const QList<qsizetype>& b) { return a.size() < b.size(); });
    return links;
}

Expected<void> move(QList<Step>& steps, Folder& folder, qsizetype i, const QString& to, Progress& progress)
{
    Step& step = steps[i];
    if (const Expected<void> moved = FileTree::renameNoReplace(step.at, to); !moved)
        return reason(step, moved.error());
    folder.changes.append({i, -1, step.at, to});
    step.at = to;
    progress.moved();
    return {};
}

// Whether a chain may stop between its moves: a chain of its own may, the rest of a
// ring that passes through a passing name may not (its first item would stay there).
enum class Halts { between, never };

// A chain from its free end: each item moves to its new name once the item there has
// moved on, so a batch stopped at any point leaves every item under its old or its new
// name. A name is free only between its item leaving and the next one arriving.
Expected<void> moveChain(QList<Step>& steps, Folder& folder, const QList<qsizetype>& chain, Progress& progress,
                         Halts halts = Halts::between)
{
    for (auto i = chain.crbegin(); i != chain.crend(); ++i) {
        if (halts == Halts::between && progress.halts())
            return halted();
        if (Expected<void> moved = move(steps, folder, *i, steps.at(*i).destination, progress); !moved)
            return moved;
    }
    return {};
}

// The journal of the items of the rings, written before the first move.
Expected<void> writeJournal(const QList<Step>& steps, Folder& folder, const QList<QList<qsizetype>>& rings,
                            BatchRenameJournal::Kind kind)
{
    QList<BatchRenameJournal::Item> items;
    for (const QList<qsizetype>& ring : rings) {
        for (const qsizetype i : ring) {
            const Step& step = steps.at(i);
            BatchRenameJournal::Item item{Paths::fileName(step.original), Paths::fileName(step.passing),
                                          Paths::fileName(step.destination)};
            struct stat info {};
            if (::lstat(Paths::encode(step.original).constData(), &info) == 0) {
                item.device = info.st_dev;
                item.inode = info.st_ino;
            }
            items.append(item);
        }
    }
    Expected<BatchRenameJournal> journal = BatchRenameJournal::write(folder.path, items, kind);
    if (!journal)
        return journal.error();
    folder.journal = std::move(*journal);
    folder.journalKind = kind;
    folder.journaled = rings;
    reportMoves(0);
    return {};
}

// Rings by exchanges: the last item exchanges names with each of the others from the
// back, so that each of them lands on its new name and the last one on the first one's
// name. No name of a ring is free at any moment. A ring of more than two items takes
// several exchanges: a journal names them first, so that a ring stopped half-way is
// finished later. A stop comes between two rings, never inside one. `refused` says
// that the file system refused the folder's first exchange: nothing was changed then,
// and no journal is left.
Expected<void> exchangeRings(QList<Step>& steps, Folder& folder, const QList<QList<qsizetype>>& rings,
                             Progress& progress, bool& refused)
{
    refused = false;
    for (const QList<qsizetype>& ring : rings) {
        if (progress.halts())
            return halted();
        if (ring.size() > 2 && !folder.journal) {
            QList<QList<qsizetype>> longer;
            std::copy_if(rings.cbegin(), rings.cend(), std::back_inserter(longer),
                         [](const QList<qsizetype>& each) { return each.size() > 2; });
            if (Expected<void> written = writeJournal(steps, folder, longer, BatchRenameJournal::Kind::exchanging);
                !written)
                return written;
        }
        const qsizetype last = ring.constLast();
        for (qsizetype m = ring.size() - 2; m >= 0; --m) {
            Step& step = steps[ring.at(m)];
            Step& lastStep = steps[last];
            if (const Expected<void> done = exchange(step.at, lastStep.at); !done) {
                refused = folder.changes.isEmpty() && refusesExchange(done.errorCode());
                if (refused && folder.journal) {
                    folder.journal->finish();
                    folder.journal.reset();
                }
                return reason(step, done.error());
            }
            folder.changes.append({ring.at(m), last, step.at, lastStep.at});
            std::swap(step.at, lastStep.at);
            progress.moved();
        }
    }
    return {};
}

// Rings through passing names, where the file system cannot exchange names: the first
// item of each ring leaves its name for a passing name that a user sees beside it, the
// others follow round the ring from the back (a chain now), and the first takes its
// new name last. Stopped at any point, every item is visible, under its old or its new
// name, or under its passing name; a journal names the moves first, so that the ring is
// settled later. A stop comes between two rings, never inside one.
Expected<void> passRings(QList<Step>& steps, Folder& folder, const QList<QList<qsizetype>>& rings, Progress& progress)
{
    for (const QList<qsizetype>& ring : rings) {
        Step& first = steps[ring.constFirst()];
        first.passing = Paths::appending(folder.path, BatchRenameJournal::passingName(Paths::fileName(first.original)));
    }
    if (Expected<void> written = writeJournal(steps, folder, rings, BatchRenameJournal::Kind::passing); !written)
        return written;
    for (const QList<qsizetype>& ring : rings) {
        if (progress.halts())
            return halted();
        const qsizetype first = ring.constFirst();
        if (Expected<void> moved = move(steps, folder, first, steps.at(first).passing, progress); !moved)
            return moved;
        if (Expected<void> moved = moveChain(steps, folder, ring.mid(1), progress, Halts::never); !moved)
            return moved;
        if (Expected<void> moved = move(steps, folder, first, steps.at(first).destination, progress); !moved)
            return moved;
    }
    return {};
}

// Takes the exchanges and moves of a folder back, the last first, each only while its
// items are where it left it. An item that cannot go back stays visible where it is.
void takeBack(QList<Step>& steps, Folder& folder)
{
    for (auto change = folder.changes.crbegin(); change != folder.changes.crend(); ++change) {
        Step& first = steps[change->first];
        if (change->second < 0) {
            if (first.at == change->to && FileTree::renameNoReplace(first.at, change->from))
                first.at = change->from;
            continue;
        }
        Step& second = steps[change->second];
        if (first.at == change->to && second.at == change->from && exchange(first.at, second.at))
            std::swap(first.at, second.at);
    }
    folder.changes.clear();
}

// Gives the items of one folder their new names: rings first (by exchanges where the
// file system allows them and takes no two spellings of a name for one, else through
// passing names), then chains from their free ends.
Expected<void> carryOutIn(QList<Step>& steps, Folder& folder, Progress& progress)
{
    const bool folded = foldsCase(steps, folder);
    const Links links = linksOf(steps, folder, folded);
    if (!links.rings.isEmpty()) {
        bool refused = folded;
        if (!folded) {
            if (Expected<void> exchanged = exchangeRings(steps, folder, links.rings, progress, refused);
                !exchanged && !refused)
                return exchanged;
        }
        if (refused) {
            if (Expected<void> passed = passRings(steps, folder, links.rings, progress); !passed)
                return passed;
        }
    }
    for (const QList<qsizetype>& chain : links.chains) {
        if (Expected<void> moved = moveChain(steps, folder, chain, progress); !moved)
            return moved;
    }
    return {};
}

// True when the folder's journal has nothing left to settle: no item under its passing
// name, and the items of each exchanged ring all under their old names or all under
// their new ones (a batch stopped between two rings leaves one of each).
bool journalDone(const QList<Step>& steps, const Folder& folder)
{
    if (folder.journalKind == BatchRenameJournal::Kind::passing) {
        return std::none_of(folder.journaled.cbegin(), folder.journaled.cend(), [&steps](const QList<qsizetype>& ring) {
            return std::any_of(ring.cbegin(), ring.cend(), [&steps](qsizetype i) { return isPassing(steps.at(i)); });
        });
    }
    const auto at = [&steps](qsizetype i, bool destination) {
        return steps.at(i).at == (destination ? steps.at(i).destination : steps.at(i).original);
    };
    return std::all_of(folder.journaled.cbegin(), folder.journaled.cend(), [&at](const QList<qsizetype>& ring) {
        return std::all_of(ring.cbegin(), ring.cend(), [&at](qsizetype i) { return at(i, false); })
            || std::all_of(ring.cbegin(), ring.cend(), [&at](qsizetype i) { return at(i, true); });
    });
}

// The items of every folder to their new names, and on failure back to their old
// ones, with a message that begins with heading. stop, asked before each step, ends the
// batch where it is (the program's quitting does too): every item keeps the name it
// has then, its old or its new one, and the message says so. A journal goes when its
// folder's work has ended, unless something is left for it to settle: then it stays,
// and the next batch in the folder or the next start of the program settles it. The
// message names every item that is not back, and where it is.
Expected<void> carryOut(QList<Step>& steps, const QString& heading, const std::function<bool()>& stop)
{
    Progress progress{stop};
    // The batch may have waited long on the folders' volume before it came here.
    if (progress.halts())
        return Error{ECANCELED, heading + halted().text};
    std::vector<Folder> folders = byFolder(steps);
    // What an earlier batch left unfinished is settled first. When that moves an item,
    // the plan was made from names that are no longer what they were: nothing is
    // renamed, and the user sees the names as they are now.
    for (const Folder& folder : std::as_const(folders)) {
        if (!BatchRenameJournal::settle(folder.path).moved.isEmpty())
            return Error{0, heading + kSettledMeanwhile};
    }
    Expected<void> outcome;
    for (Folder& folder : folders) {
        outcome = carryOutIn(steps, folder, progress);
        if (!outcome)
            break;
    }
    // A stopped batch stays where it stopped; a failed one goes back.
    if (!outcome && !progress.stopped) {
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
            takeBack(steps, *folder);
    }
    for (Folder& folder : folders) {
        if (folder.journal && journalDone(steps, folder))
            folder.journal->finish();
    }
    if (outcome)
        return outcome;
    QString text = heading + outcome.errorText();
    for (const Step& step : std::as_const(steps)) {
        if (step.at == step.original)
            continue;
        text += u'\n' + quoted(Paths::fileName(step.original)) + QStringLiteral(" heißt jetzt ")
            + quoted(Paths::fileName(step.at)) + QStringLiteral(".");
    }
    return Error{outcome.errorCode(), text};
}

} // namespace

QString BatchRename::text(Mode mode)
{
    for (const auto& [each, text] : kModes) {
        if (each == mode)
            return QString::fromUtf16(text);
    }
    return {};
}

std::optional<BatchRename::Mode> BatchRename::modeFromText(const QString& text)
{
    for (const auto& [mode, each] : kModes) {
        if (text == QStringView(each))
            return mode;
    }
    return std::nullopt;
}

QList<BatchRename::Mode> BatchRename::allModes()
{
    QList<Mode> modes;
    for (const auto& [mode, text] : kModes)
        modes.append(mode);
    return modes;
}

QString BatchRename::temporaryPrefix()
{
    return QStringLiteral(".umbenennen-");
}

BatchRename::BatchRename(QStringList urls)
    : m_urls(std::move(urls))
{
}

QString BatchRename::newName(const QString& url, int index) const
{
    const QString oldName = Paths::fileName(url);
    const QString extension = Paths::extension(oldName);
    const QString stem = Paths::baseName(oldName);
    switch (fields.mode) {
    case Mode::number: {
        const int digits = std::max(1, fields.digits);
        // A number longer than the digit count is written in full.
        const QString number = QString::number(qint64(fields.startNumber) + index).rightJustified(digits, u'0');
        const QString base = fields.base.isEmpty() ? stem : fields.base;
        return joined(base + fields.separator + number, extension);
    }
    case Mode::replace:
        if (fields.find.isEmpty())
            return oldName;
        return joined(QString(stem).replace(fields.find, fields.replaceWith, Qt::CaseSensitive), extension);
    case Mode::add: return joined(fields.prefix + stem + fields.suffix, extension);
    case Mode::date: {
        const QDateTime date = dates.value(url, QDateTime::currentDateTime());
        const QString day = date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
        // The rule applied twice adds the date once.
        if (stem.startsWith(day))
            return oldName;
        return joined(day + u' ' + stem, extension);
    }
    }
    return oldName;
}

QList<BatchRename::Planned> BatchRename::plan() const
{
    QList<Planned> planned;
    planned.reserve(m_urls.size());
    for (int index = 0; index < m_urls.size(); ++index)
        planned.append({m_urls.at(index), newName(m_urls.at(index), index)});
    return planned;
}

std::optional<QString> BatchRename::problem() const
{
    if (std::optional<QString> named = nameProblem())
        return named;
    return takenName();
}

std::optional<QString> BatchRename::nameProblem() const
{
    const QList<Planned> planned = plan();
    for (const Planned& each : planned) {
        if (each.newName.contains(u'/') || each.newName.contains(u':')
            || TextTrim::horizontally(each.newName).isEmpty())
            return QStringLiteral("Namen dürfen nicht leer sein und keine „/“ oder „:“ enthalten.");
    }
    QSet<QString> newNames;
    for (const Planned& each : planned) {
        const QString lower = each.newName.toLower();
        if (newNames.contains(lower))
            return QStringLiteral("Mehrere Dateien würden gleich heißen.");
        newNames.insert(lower);
    }
    return std::nullopt;
}

std::optional<QString> BatchRename::takenName() const
{
    const QList<Planned> planned = plan();
    // A name that an item of the batch has now is freed or kept by the batch itself.
    QSet<QString> oldNames;
    for (const QString& url : m_urls)
        oldNames.insert(Paths::fileName(url).toLower());
    for (const Planned& each : planned) {
        if (oldNames.contains(each.newName.toLower()))
            continue;
        if (FileTree::exists(Paths::appending(Paths::parent(each.url), each.newName)))
            return quoted(each.newName) + QStringLiteral(" gibt es in diesem Ordner schon.");
    }
    return std::nullopt;
}

Expected<QList<BatchRename::Renamed>> BatchRename::rename(const QList<Planned>& plan, const std::function<bool()>& stop)
{
    QList<Step> steps;
    for (const Planned& each : plan) {
        // A change of letter case alone is a change.
        if (each.newName == Paths::fileName(each.url))
            continue;
        steps.append({each.url, Paths::appending(Paths::parent(each.url), each.newName), each.url, {}});
    }
    if (const Expected<void> done = carryOut(steps, QStringLiteral("Umbenennen abgebrochen: "), stop); !done)
        return done.error();
    QList<Renamed> renamed;
    for (const Step& step : steps)
        renamed.append({step.original, step.destination});
    return renamed;
}

Expected<void> BatchRename::undo(const QList<Renamed>& done, const std::function<bool()>& stop)
{
    QList<Step> steps;
    for (auto each = done.crbegin(); each != done.crend(); ++each)
        steps.append({each->to, each->from, each->to, {}});
    return carryOut(steps, QStringLiteral("Rückgängig abgebrochen: "), stop);
}

QStringList BatchRename::settled(const QStringList& urls)
{
    QSet<QString> folders;
    QHash<QString, QString> moved; // by path
    for (const QString& url : urls) {
        const QString folder = Paths::parent(url);
        if (folders.contains(folder))
            continue;
        folders.insert(folder);
        const BatchRenameJournal::Settled settled = BatchRenameJournal::settle(folder);
        for (auto each = settled.moved.cbegin(); each != settled.moved.cend(); ++each)
            moved.insert(Paths::appending(folder, each.key()), Paths::appending(folder, each.value()));
    }
    // A selection of thousands of items: each place is looked up, not searched for.
    QSet<QString> seen;
    QStringList now;
    for (const QString& url : urls) {
        const QString place = moved.value(url, url);
        if (!seen.contains(place)) {
            seen.insert(place);
            now.append(place);
        }
    }
    return now;
}

void BatchRename::settleAbandoned()
{
    Background::start([] { BatchRenameJournal::settleNoted(); });
}

void BatchRename::setMoveObserver(std::function<void(int moves)> observer)
{
    moveObserver() = std::move(observer);
}

QDateTime BatchRename::date(const QString& url)
{
    if (const auto facts = ImageMetadata::read(url); facts && facts->captured)
        return *facts->captured;
    if (const std::optional<QDateTime> created = FileTree::creationTime(url))
        return created->toLocalTime();
    return QDateTime::currentDateTime();
}

QHash<QString, QDateTime> BatchRename::readDates(const QStringList& urls, const std::function<bool()>& stop)
{
    QHash<QString, QDateTime> dates;
    for (const QString& url : urls) {
        if (Shutdown::requested() || (stop && stop()))
            break;
        dates.insert(url, date(url));
    }
    return dates;
}
