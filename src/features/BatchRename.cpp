#include "features/BatchRename.h"

#include "platform/FileTree.h"
#include "platform/ImageMetadata.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"
#include "platform/TextTrim.h"

#include <QSet>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <utility>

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

// One item on its way: where it started, where it is to go, and where it is now.
struct Step {
    QString original;
    QString destination;
    QString at;
};

bool isTemporary(const QString& path)
{
    return Paths::fileName(path).startsWith(BatchRename::temporaryPrefix());
}

// Moves the item to a fresh hidden name in its own folder.
Expected<void> toTemporary(Step& step)
{
    const QString hidden = BatchRename::temporaryPrefix()
                           + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
    const QString temporary = Paths::appending(Paths::parent(step.at), hidden);
    const Expected<void> moved = FileTree::renameNoReplace(step.at, temporary);
    if (moved)
        step.at = temporary;
    return moved;
}

// The reason a move failed, naming the item by the name it had before the batch.
Error reason(const Step& step, const Error& error)
{
    return Error{error.code, quoted(Paths::fileName(step.original)) + QStringLiteral(": ") + error.text};
}

// Phase one moves every item to a hidden name, phase two to its destination; the
// first failure ends the work and leaves each step's `at` where its item is.
Expected<void> moveAll(QList<Step>& steps)
{
    for (Step& step : steps) {
        if (const Expected<void> moved = toTemporary(step); !moved)
            return reason(step, moved.error());
    }
    for (Step& step : steps) {
        if (const Expected<void> moved = FileTree::renameNoReplace(step.at, step.destination); !moved)
            return reason(step, moved.error());
        step.at = step.destination;
    }
    return {};
}

// Puts every item back at its original place after moveAll failed, again in two
// phases, so that items of the batch that traded names can trade back. An item whose
// original place is taken tries its destination, so that it does not stay hidden. The
// lines name every item that is not back, and where it is.
QStringList moveBack(QList<Step>& steps)
{
    for (Step& step : steps) {
        if (step.at != step.original && !isTemporary(step.at))
            (void)toTemporary(step); // stays visible where it is when even this fails
    }
    for (Step& step : steps) {
        if (!isTemporary(step.at))
            continue;
        if (FileTree::renameNoReplace(step.at, step.original))
            step.at = step.original;
        else if (FileTree::renameNoReplace(step.at, step.destination))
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

// moveAll, and on failure moveBack with a message that begins with heading.
Expected<void> carryOut(QList<Step>& steps, const QString& heading)
{
    const Expected<void> moved = moveAll(steps);
    if (moved)
        return moved;
    const QStringList left = moveBack(steps);
    QString text = heading + moved.errorText();
    if (!left.isEmpty())
        text += u'\n' + left.join(u'\n');
    return Error{moved.errorCode(), text};
}

std::optional<QDateTime> birthOrModification(const QString& url)
{
    struct statx info {};
    if (::statx(AT_FDCWD, Paths::encode(url).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) != 0)
        return std::nullopt;
    const auto toDate = [](const struct statx_timestamp& time) {
        return QDateTime::fromMSecsSinceEpoch(qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000);
    };
    if (info.stx_mask & STATX_BTIME)
        return toDate(info.stx_btime);
    if (info.stx_mask & STATX_MTIME)
        return toDate(info.stx_mtime);
    return std::nullopt;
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
        steps.append({each.url, Paths::appending(Paths::parent(each.url), each.newName), each.url});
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
        steps.append({each->to, each->from, each->to});
    return carryOut(steps, QStringLiteral("Rückgängig abgebrochen: "));
}

QDateTime BatchRename::date(const QString& url)
{
    if (const auto facts = ImageMetadata::read(url); facts && facts->captured)
        return *facts->captured;
    return birthOrModification(url).value_or(QDateTime::currentDateTime());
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
