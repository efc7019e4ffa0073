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
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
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
// hidden place it passes through when it trades names with another item of the batch
// on a file system that cannot exchange two names.
struct Step {
    QString original;
    QString destination;
    QString at;
    QString hidden; // empty: no hidden place
};

// The items of one folder, and how they take their new names there: by exchanging
// names in one step where the file system allows it (nothing but a name given up for
// good is ever free, so no other program can take a name the batch trades), else
// through hidden names under a journal. What was done, for the way back on failure.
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
    bool throughHidden = false;
    std::optional<BatchRenameJournal> journal;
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

// Counts the moves for the observer of the tests.
struct Progress {
    int moves = 0;
    void moved() { reportMoves(++moves); }
};

const QString kSettledMeanwhile =
    QStringLiteral("Eine unterbrochene Umbenennung in diesem Ordner wurde eben zu Ende gebracht, dabei haben sich "
                   "Namen geändert. Es wurde nichts umbenannt – bitte die Vorschau prüfen und noch einmal versuchen.");

bool isTemporary(const QString& path)
{
    return Paths::fileName(path).startsWith(BatchRename::temporaryPrefix());
}

// A fresh hidden name in the folder.
QString temporaryIn(const QString& folder)
{
    return Paths::appending(folder, BatchRename::temporaryPrefix()
                                        + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper());
}

// Moves the item to its hidden name again, the one its journal names.
Expected<void> toTemporary(Step& step)
{
    const Expected<void> moved = FileTree::renameNoReplace(step.at, step.hidden);
    if (moved)
        step.at = step.hidden;
    return moved;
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
            folders.push_back(Folder{folder, {}, false, std::nullopt, {}});
        }
        folders[size_t(*found)].steps.append(i);
    }
    return folders;
}

// True when the folder's file system takes a new name of the batch for the current name
// of one of its items that differs only in letter case (FAT, a case-folding folder):
// such an item cannot take its new name while any item, itself included, holds the
// other spelling, nor by an exchange. Asked of the disk for those names only.
bool foldsCase(const QList<Step>& steps, const Folder& folder)
{
    QHash<QString, QString> byLowerName;
    QSet<QString> names;
    for (const qsizetype i : folder.steps) {
        const QString name = Paths::fileName(steps.at(i).original);
        names.insert(name);
        byLowerName.insert(name.toLower(), steps.at(i).original);
    }
    for (const qsizetype i : folder.steps) {
        const QString name = Paths::fileName(steps.at(i).destination);
        const QString holder = byLowerName.value(name.toLower());
        if (holder.isEmpty() || names.contains(name))
            continue;
        struct stat wanted {};
        struct stat held {};
        if (::lstat(Paths::encode(steps.at(i).destination).constData(), &wanted) == 0
            && ::lstat(Paths::encode(holder).constData(), &held) == 0 && wanted.st_dev == held.st_dev
            && wanted.st_ino == held.st_ino)
            return true;
    }
    return false;
}

// The items of the folder as chains: each item's new name is the current name of the
// next one. A chain whose last item goes to a name nobody holds is open, one whose last
// item takes the first one's name is a ring. Single items come last, so that the
// folder's first change is an exchange wherever there is one.
QList<QList<qsizetype>> chains(const QList<Step>& steps, const Folder& folder)
{
    QHash<QString, qsizetype> holder;
    for (const qsizetype i : folder.steps)
        holder.insert(Paths::fileName(steps.at(i).original), i);
    QHash<qsizetype, qsizetype> next;
    QSet<qsizetype> taken;
    for (const qsizetype i : folder.steps) {
        const qsizetype j = holder.value(Paths::fileName(steps.at(i).destination), -1);
        // Two items for one name: the second fails as the name is taken.
        if (j >= 0 && j != i && !taken.contains(j)) {
            next.insert(i, j);
            taken.insert(j);
        }
    }
    QList<QList<qsizetype>> found;
    QSet<qsizetype> placed;
    const auto follow = [&](qsizetype first) {
        QList<qsizetype> chain;
        for (qsizetype i = first; i >= 0 && !placed.contains(i); i = next.value(i, -1)) {
            chain.append(i);
            placed.insert(i);
        }
        found.append(chain);
    };
    for (const qsizetype i : folder.steps) {
        if (!taken.contains(i))
            follow(i);
    }
    for (const qsizetype i : folder.steps) {
        if (!placed.contains(i))
            follow(i); // a ring
    }
    std::stable_partition(found.begin(), found.end(), [](const QList<qsizetype>& chain) { return chain.size() > 1; });
    return found;
}

// Gives the items of a folder their new names by exchanges: along a chain, the last
// item exchanges names with each of the others from the back, so that each of them
// lands on its new name and the last one on the first one's name; an open chain's last
// item then moves on to its own new name, which nobody holds. Every name of the batch
// stays taken until only the names given up for good are free. `refused` says that the
// file system refused the folder's first exchange: nothing was changed then.
Expected<void> exchangeAll(QList<Step>& steps, Folder& folder, Progress& progress, bool& refused)
{
    refused = false;
    for (const QList<qsizetype>& chain : chains(steps, folder)) {
        const qsizetype last = chain.constLast();
        for (qsizetype m = chain.size() - 2; m >= 0; --m) {
            Step& step = steps[chain.at(m)];
            Step& lastStep = steps[last];
            if (const Expected<void> done = exchange(step.at, lastStep.at); !done) {
                refused = folder.changes.isEmpty() && refusesExchange(done.errorCode());
                return reason(step, done.error());
            }
            folder.changes.append({chain.at(m), last, step.at, lastStep.at});
            std::swap(step.at, lastStep.at);
            progress.moved();
        }
        Step& lastStep = steps[last];
        if (lastStep.at == lastStep.destination)
            continue; // a ring
        if (const Expected<void> moved = FileTree::renameNoReplace(lastStep.at, lastStep.destination); !moved)
            return reason(lastStep, moved.error());
        folder.changes.append({last, -1, lastStep.at, lastStep.destination});
        lastStep.at = lastStep.destination;
        progress.moved();
    }
    return {};
}

// Takes the exchanges and moves of a folder back, the last first, each only while its
// items are where it left them.
void exchangeBack(QList<Step>& steps, Folder& folder)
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

// Only items whose new name another item of the batch gives up (or their own name in
// other letter case) pass through a hidden name; the others move once. Names are
// compared without letter case, as a volume that ignores it would.
void markTrades(QList<Step>& steps, const Folder& folder)
{
    QSet<QString> oldNames;
    for (const qsizetype i : folder.steps)
        oldNames.insert(Paths::fileName(steps.at(i).original).toLower());
    for (const qsizetype i : folder.steps) {
        if (oldNames.contains(Paths::fileName(steps.at(i).destination).toLower()))
            steps[i].hidden = temporaryIn(folder.path);
    }
}

// The journal of a folder whose items pass through hidden names, written before the
// first move.
Expected<BatchRenameJournal> writeJournal(const QList<Step>& steps, const Folder& folder)
{
    QList<BatchRenameJournal::Item> items;
    for (const qsizetype i : folder.steps) {
        const Step& step = steps.at(i);
        BatchRenameJournal::Item item{Paths::fileName(step.original), Paths::fileName(step.hidden),
                                      Paths::fileName(step.destination)};
        struct stat info {};
        if (::lstat(Paths::encode(step.original).constData(), &info) == 0) {
            item.device = info.st_dev;
            item.inode = info.st_ino;
        }
        items.append(item);
    }
    return BatchRenameJournal::write(folder.path, items);
}

// Phase one moves every trading item of the folder to its hidden name and every other
// item to its destination, phase two the trading items on to theirs; the first failure
// ends the work and leaves each step's `at` where its item is.
Expected<void> moveThroughHidden(QList<Step>& steps, const Folder& folder, Progress& progress)
{
    for (const qsizetype i : folder.steps) {
        Step& step = steps[i];
        const QString to = step.hidden.isEmpty() ? step.destination : step.hidden;
        if (const Expected<void> moved = FileTree::renameNoReplace(step.at, to); !moved)
            return reason(step, moved.error());
        step.at = to;
        progress.moved();
    }
    for (const qsizetype i : folder.steps) {
        Step& step = steps[i];
        if (step.hidden.isEmpty())
            continue;
        if (const Expected<void> moved = FileTree::renameNoReplace(step.at, step.destination); !moved)
            return reason(step, moved.error());
        step.at = step.destination;
        progress.moved();
    }
    return {};
}

// Puts every item of the folder back at its original place after moveThroughHidden
// failed, again in two phases, so that items of the batch that traded names can trade
// back through the hidden names their journal names (the others took no name of the
// batch and go back in one move). An item whose original place is taken tries its
// destination, so that it does not stay hidden.
void moveBackThroughHidden(QList<Step>& steps, const Folder& folder)
{
    for (const qsizetype i : folder.steps) {
        Step& step = steps[i];
        if (step.at != step.original && !step.hidden.isEmpty() && step.at != step.hidden)
            (void)toTemporary(step); // stays visible where it is when even this fails
    }
    for (const qsizetype i : folder.steps) {
        Step& step = steps[i];
        if (step.at == step.original)
            continue;
        if (FileTree::renameNoReplace(step.at, step.original))
            step.at = step.original;
        else if (isTemporary(step.at) && FileTree::renameNoReplace(step.at, step.destination))
            step.at = step.destination;
    }
}

// Gives the items of one folder their new names: by exchanges, or through hidden names
// under a journal where the file system cannot exchange names or folds letter case.
Expected<void> carryOutIn(QList<Step>& steps, Folder& folder, Progress& progress)
{
    if (!foldsCase(steps, folder)) {
        bool refused = false;
        const Expected<void> exchanged = exchangeAll(steps, folder, progress, refused);
        if (!refused)
            return exchanged;
    }
    folder.throughHidden = true;
    markTrades(steps, folder);
    Expected<BatchRenameJournal> journal = writeJournal(steps, folder);
    if (!journal)
        return journal.error();
    folder.journal = std::move(*journal);
    reportMoves(0);
    return moveThroughHidden(steps, folder, progress);
}

// The items of every folder to their new names, and on failure back to their old
// ones, with a message that begins with heading. A journal goes when its folder's work
// has ended, unless an item is left under a hidden name: then it stays, and the next
// batch in the folder or the next start of the program tries again to give it a name.
// The message names every item that is not back, and where it is.
Expected<void> carryOut(QList<Step>& steps, const QString& heading)
{
    std::vector<Folder> folders = byFolder(steps);
    // What an earlier batch left unfinished is settled first. When that moves an item,
    // the plan was made from names that are no longer what they were: nothing is
    // renamed, and the user sees the names as they are now.
    for (const Folder& folder : std::as_const(folders)) {
        if (!BatchRenameJournal::settle(folder.path).moved.isEmpty())
            return Error{0, heading + kSettledMeanwhile};
    }
    Progress progress;
    Expected<void> outcome;
    for (Folder& folder : folders) {
        outcome = carryOutIn(steps, folder, progress);
        if (!outcome)
            break;
    }
    if (!outcome) {
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
            if (folder->throughHidden)
                moveBackThroughHidden(steps, *folder);
            else
                exchangeBack(steps, *folder);
        }
    }
    for (Folder& folder : folders) {
        if (folder.journal
            && std::none_of(folder.steps.cbegin(), folder.steps.cend(),
                            [&steps](qsizetype i) { return isTemporary(steps.at(i).at); }))
            folder.journal->finish();
    }
    if (outcome)
        return outcome;
    QString text = heading + outcome.errorText();
    for (const Step& step : std::as_const(steps)) {
        if (step.at == step.original)
            continue;
        const QString name = quoted(Paths::fileName(step.original));
        const QString now = quoted(Paths::fileName(step.at));
        text += u'\n'
            + (isTemporary(step.at)
                   ? name + QStringLiteral(" liegt unter dem verborgenen Namen ") + now + QStringLiteral(".")
                   : name + QStringLiteral(" heißt jetzt ") + now + QStringLiteral("."));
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

Expected<QList<BatchRename::Renamed>> BatchRename::rename(const QList<Planned>& plan)
{
    QList<Step> steps;
    for (const Planned& each : plan) {
        // A change of letter case alone is a change.
        if (each.newName == Paths::fileName(each.url))
            continue;
        steps.append({each.url, Paths::appending(Paths::parent(each.url), each.newName), each.url, {}});
    }
    if (const Expected<void> done = carryOut(steps, QStringLiteral("Umbenennen abgebrochen: ")); !done)
        return done.error();
    QList<Renamed> renamed;
    for (const Step& step : steps)
        renamed.append({step.original, step.destination});
    return renamed;
}

Expected<void> BatchRename::undo(const QList<Renamed>& done)
{
    QList<Step> steps;
    for (auto each = done.crbegin(); each != done.crend(); ++each)
        steps.append({each->to, each->from, each->to, {}});
    return carryOut(steps, QStringLiteral("Rückgängig abgebrochen: "));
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
