/*
 * Turns a folder's view mode and icon size into a short text and back, keeping these texts in one
 * map inside Defaults. Saving makes the text with entry and rewrites the whole map; restoring
 * looks the folder up and hands its text to parse. Both read the map through stored, so one value
 * that is no text makes the whole map count as empty, and the next save replaces it.
 */
#include "core/FolderViews.h"

#include "platform/Defaults.h"

#include <cmath>

namespace FolderViews {

namespace {

const QString kFolderViews = QStringLiteral("folderViews");
const QString kLastViewMode = QStringLiteral("lastViewMode");
const QString kLastIconSize = QStringLiteral("lastIconSize");

// 2^63: the first double beyond the range of qint64.
constexpr double kWholeNumberLimit = 9223372036854775808.0;

// Anything but exactly "icons" reads as the details view.
ViewMode modeNamed(const QString& name)
{
    return ViewModes::fromText(name).value_or(ViewMode::details);
}

} // namespace

bool usableSize(double size)
{
    return std::isfinite(size) && std::abs(size) < kWholeNumberLimit;
}

std::optional<QString> entry(ViewMode mode, double iconSize)
{
    if (!usableSize(iconSize))
        return std::nullopt;
    // usableSize has ruled out values this cast could not hold; 72.9 becomes 72.
    const qint64 whole = static_cast<qint64>(std::trunc(iconSize));
    return ViewModes::toText(mode) + u':' + QString::number(whole);
}

Parsed parse(const QString& text)
{
    Parsed parsed;
    // Empty pieces are dropped, so "icons::96" reads like "icons:96"; pieces after the second are
    // ignored.
    const QStringList pieces = text.split(u':', Qt::SkipEmptyParts);
    parsed.mode = pieces.isEmpty() ? ViewMode::details : modeNamed(pieces.first());
    if (pieces.size() < 2)
        return parsed;
    const QString& number = pieces.at(1);
    bool ok = false;
    const double size = number.toDouble(&ok);
    // Blanks around the number make it no number, as does "nan" or "inf".
    if (ok && number.trimmed() == number && usableSize(size))
        parsed.iconSize = size;
    return parsed;
}

QVariantMap stored(const Defaults& defaults)
{
    const auto map = defaults.map(kFolderViews);
    if (!map)
        return {};
    for (auto it = map->cbegin(); it != map->cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            return {};
    }
    return *map;
}

Parsed restored(const Defaults& defaults, const QString& folder)
{
    const QVariantMap views = stored(defaults);
    if (views.contains(folder))
        return parse(views.value(folder).toString());
    Parsed parsed;
    parsed.mode = modeNamed(defaults.string(kLastViewMode).value_or(QString()));
    // A missing number becomes 0, which fails the test below just as a negative one does, giving
    // 72.
    const double last = defaults.number(kLastIconSize).value_or(0);
    parsed.iconSize = last > 0 && usableSize(last) ? last : kDefaultIconSize;
    return parsed;
}

void save(Defaults& defaults, const QString& folder, ViewMode mode, double iconSize)
{
    const auto text = entry(mode, iconSize);
    if (!text)
        return;
    QVariantMap views = stored(defaults);
    views.insert(folder, *text);
    if (views.size() > kMaxEntries) {
        // No age is kept, so any one entry goes, but never the one just written.
        auto victim = views.begin();
        // The map is over its cap, so a next entry exists; keys are sorted, so the lowest other
        // path goes.
        if (victim.key() == folder)
            ++victim;
        views.erase(victim);
    }
    defaults.setValue(kFolderViews, views);
    defaults.setValue(kLastViewMode, ViewModes::toText(mode));
    // Kept uncut, unlike the size in the entry.
    defaults.setValue(kLastIconSize, iconSize);
}

} // namespace FolderViews
