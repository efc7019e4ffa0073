/*
 * Converts a quick-access entry to and from JSON, and supplies its standardised path and its hash.
 * toJson() leaves out optional fields without a value and fromJson() reads a missing key as no
 * value, so the two agree. A required field that is missing, or a known field of the wrong type,
 * makes fromJson() return nothing instead of a partly filled entry; other keys are ignored.
 */
#include "core/QuickEntry.h"

#include "platform/Paths.h"

#include <QJsonValue>

namespace {

const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kPath = QStringLiteral("path");
const QString kSymbol = QStringLiteral("symbol");
const QString kImagePath = QStringLiteral("imagePath");
const QString kColor = QStringLiteral("color");

// A required text: nothing when missing or of another type.
std::optional<QString> requiredText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// An optional text: fine when missing or null (the value is then none), a failure
// when of another type.
bool optionalText(const QJsonObject& object, const QString& key, std::optional<QString>& out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

} // namespace

std::optional<QString> QuickEntry::url() const
{
    if (!path)
        return std::nullopt;
    // The stored path keeps its own spelling; only this result is standardised, so callers
    // comparing folders must use url() on one side and a standardised path on the other.
    return Paths::standardized(*path);
}

QJsonObject QuickEntry::toJson() const
{
    QJsonObject object;
    object.insert(kId, id.toString(QUuid::WithoutBraces).toUpper());
    object.insert(kName, name);
    if (path)
        object.insert(kPath, *path);
    object.insert(kSymbol, symbol);
    if (imagePath)
        object.insert(kImagePath, *imagePath);
    if (color)
        object.insert(kColor, *color);
    return object;
}

std::optional<QuickEntry> QuickEntry::fromJson(const QJsonObject& object)
{
    const auto idText = requiredText(object, kId);
    const auto name = requiredText(object, kName);
    const auto symbol = requiredText(object, kSymbol);
    if (!idText || !name || !symbol)
        return std::nullopt;
    // Only the plain 36-character form, as written.
    if (idText->size() != 36)
        return std::nullopt;
    // The 36 characters are 32 hex digits and 4 hyphens; the form in braces has 38 and was turned
    // away above. Upper and lower case are both read.
    const QUuid id = QUuid::fromString(*idText);
    // Unreadable text also yields the null id, so a null result is accepted only when the text
    // spells that id itself.
    if (id.isNull() && *idText != QUuid().toString(QUuid::WithoutBraces))
        return std::nullopt;
    QuickEntry entry;
    entry.id = id;
    entry.name = *name;
    entry.symbol = *symbol;
    if (!optionalText(object, kPath, entry.path) || !optionalText(object, kImagePath, entry.imagePath)
        || !optionalText(object, kColor, entry.color))
        return std::nullopt;
    return entry;
}

size_t qHash(const QuickEntry& entry, size_t seed)
{
    QtPrivate::QHashCombine hash;
    auto optional = [&](const std::optional<QString>& value) {
        // Hashing the presence first tells a field without a value apart from one holding an empty
        // text.
        seed = hash(seed, value.has_value());
        if (value)
            seed = hash(seed, *value);
    };
    seed = hash(seed, entry.id);
    seed = hash(seed, entry.name);
    optional(entry.path);
    seed = hash(seed, entry.symbol);
    optional(entry.imagePath);
    optional(entry.color);
    return seed;
}
