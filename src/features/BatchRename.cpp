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

#include <sys/stat.h>

#include <algorithm>
#include <array>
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
// hidden place it passes through when it trades names with another item of the batch.
struct Step {
    QString original;
    QString destination;
    QString at;
    QString hidden; // empty: the item goes to its destination in one move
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

// Only items whose new name another item of the batch gives up (or their own name in
// other letter case) pass through a hidden name; the others move once. Names are
// compared without letter case, as a volume that ignores it would.
void markTrades(QList<Step>& steps)
{
    QHash<QString, QSet<QString>> oldNames;
    for (const Step& step : std::as_const(steps))
        oldNames[Paths::parent(step.original)].insert(Paths::fileName(step.original).toLower());
    for (Step& step : steps) {
        const QString folder = Paths::parent(step.original);
        if (oldNames.value(folder).contains(Paths::fileName(step.destination).toLower()))
            step.hidden = temporaryIn(folder);
    }
}

// Phase one moves every trading item to its hidden name and every other item to its
// destination, phase two the trading items on to theirs; the first failure ends the
// work and leaves each step's `at` where its item is.
Expected<void> moveAll(QList<Step>& steps)
{
    int moves = 0;
    for (Step& step : steps) {
        const QString to = step.hidden.isEmpty() ? step.destination : step.hidden;
        if (const Expected<void> moved = FileTree::renameNoReplace(step.at, to); !moved)
            return reason(step, moved.error());
        step.at = to;
        reportMoves(++moves);
    }
    for (Step& step : steps) {
        if (step.hidden.isEmpty())
            continue;
        if (const Expected<void> moved = FileTree::renameNoReplace(step.at, step.destination); !moved)
            return reason(step, moved.error());
        step.at = step.destination;
        reportMoves(++moves);
    }
    return {};
}

// The journals of the batch, one in each folder it renames in, written before the
// first move. A folder whose items all move once can do without: each of its moves
// leaves the item under its old or its new name whatever happens.
Expected<std::vector<BatchRenameJournal>> writeJournals(const QList<Step>& steps)
{
    QStringList folders;
    QHash<QString, QList<BatchRenameJournal::Item>> items;
    QSet<QString> trading;
    for (const Step& step : steps) {
        const QString folder = Paths::parent(step.original);
        if (!items.contains(folder))
            folders.append(folder);
        BatchRenameJournal::Item item{Paths::fileName(step.original), Paths::fileName(step.hidden),
                                      Paths::fileName(step.destination)};
        struct stat info {};
        if (::lstat(Paths::encode(step.original).constData(), &info) == 0) {
            item.device = info.st_dev;
            item.inode = info.st_ino;
        }
        items[folder].append(item);
        if (!step.hidden.isEmpty())
            trading.insert(folder);
    }
    // What an earlier batch here left unfinished is settled first. When that moves an
    // item, the plan was made from names that are no longer what they were: nothing
    // is renamed, and the user sees the names as they are now.
    for (const QString& folder : std::as_const(folders)) {
        if (!BatchRenameJournal::settle(folder).moved.isEmpty())
            return Error::message(kSettledMeanwhile);
    }
    std::vector<BatchRenameJournal> journals;
    for (const QString& folder : std::as_const(folders)) {
        Expected<BatchRenameJournal> journal = BatchRenameJournal::write(folder, items.value(folder));
        if (journal) {
            journals.push_back(std::move(*journal));
        } else if (trading.contains(folder)) {
            for (BatchRenameJournal& written : journals)
                written.finish();
            return journal.error();
        }
    }
    return journals;
}

// Puts every item back at its original place after moveAll failed, again in two
// phases, so that items of the batch that traded names can trade back through the
// hidden names their journal names (the others took no name of the batch and go back
// in one move). An item whose original place is taken tries its destination, so that
// it does not stay hidden. The lines name every item that is not back, and where it is.
QStringList moveBack(QList<Step>& steps)
{
    for (Step& step : steps) {
        if (step.at != step.original && !step.hidden.isEmpty() && step.at != step.hidden)
            (void)toTemporary(step); // stays visible where it is when even this fails
    }
    for (Step& step : steps) {
        if (step.at == step.original)
            continue;
        if (FileTree::renameNoReplace(step.at, step.original))
            step.at = step.original;
        else if (isTemporary(step.at) && FileTree::renameNoReplace(step.at, step.destination))
            step.at = step.destination;
    }
    QStringList lines;
    for (const Step& step : steps) {
        if (step.at == step.original)
            continue;
        const QString name = quoted(Paths::fileName(step.original));
        const QString now = quoted(Paths::fileName(step.at));
        lines.append(isTemporary(step.at)
                         ? name + QStringLiteral(" liegt unter dem verborgenen Namen ") + now + QStringLiteral(".")
                         : name + QStringLiteral(" heißt jetzt ") + now + QStringLiteral("."));
    }
    return lines;
}

// moveAll under journals, and on failure moveBack with a message that begins with
// heading. The journals go when the batch has ended, unless an item is left under a
// hidden name: then they stay, and the next batch in the folder or the next start
// of the program tries again to give it a name.
Expected<void> carryOut(QList<Step>& steps, const QString& heading)
{
    markTrades(steps);
    Expected<std::vector<BatchRenameJournal>> journals = writeJournals(steps);
    if (!journals)
        return Error{journals.errorCode(), heading + journals.errorText()};
    reportMoves(0);
    const Expected<void> moved = moveAll(steps);
    const auto finish = [&journals] {
        for (BatchRenameJournal& journal : *journals)
            journal.finish();
    };
    if (moved) {
        finish();
        return moved;
    }
    const QStringList left = moveBack(steps);
    if (std::none_of(steps.cbegin(), steps.cend(), [](const Step& step) { return isTemporary(step.at); }))
        finish();
    QString text = heading + moved.errorText();
    if (!left.isEmpty())
        text += u'\n' + left.join(u'\n');
    return Error{moved.errorCode(), text};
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
