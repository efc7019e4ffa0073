/*
 * Converts between C++ values and the JSON forms of stored records. The single-value readers test
 * the JSON type first and answer nullopt on a mismatch, so a wrong type is never turned into a
 * default. Larger readers build on smaller ones: decodeStrings parses bytes and hands the array to
 * stringList, and uuid hands its text to uuidFromText. Dates pass both ways through one fixed
 * reference moment, as milliseconds inside and seconds outside.
 */
#include "platform/JsonFields.h"

#include <algorithm>
#include <cmath>

namespace JsonFields {

namespace {

const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromText(const QString& text)
{
    if (text.size() != 36)
        return std::nullopt;
    // The form is checked before parsing because QUuid::fromString answers malformed text with a
    // null UUID, which could not be told from a well-formed all-zero one.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text.at(i) != u'-' : !isHex(text.at(i)))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

double referenceSeconds(const QDateTime& date)
{
    // The subtraction is done in whole milliseconds, and only the difference becomes a double:
    // 1500 ms after the reference gives 1.5.
    return double(date.toMSecsSinceEpoch() - referenceDate().toMSecsSinceEpoch()) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds)
{
    // A stored date far outside any real one (a damaged or crafted record) is held to
    // about ±100 million years, well inside what milliseconds in 64 bits can count.
    constexpr double kLimit = 3.0e18;
    // NaN is caught first, since clamp would pass it through to llround, which has no defined
    // result for it; it becomes the reference date itself. An infinity ends at the limit.
    const double milliseconds = std::isnan(seconds) ? 0.0 : std::clamp(seconds * 1000.0, -kLimit, kLimit);
    return QDateTime::fromMSecsSinceEpoch(referenceDate().toMSecsSinceEpoch() + std::llround(milliseconds), Qt::UTC);
}

bool isMissing(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isUndefined() || value.isNull();
}

std::optional<QString> string(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> boolean(const QJsonValue& value)
{
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 2^63 itself is out of range; every double below it in magnitude converts exactly.
    if (!std::isfinite(number) || std::trunc(number) != number || number >= 9223372036854775808.0
        || number < -9223372036854775808.0)
        return std::nullopt;
    // The cast is defined only within the range checked above: 1.5 has already failed the trunc
    // test, while -2^63 fits and passes.
    return static_cast<qint64>(number);
}

std::optional<double> number(const QJsonValue& value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

std::optional<QUuid> uuid(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return uuidFromText(value.toString());
}

std::optional<QStringList> stringList(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& element : value.toArray()) {
        // One element of another type fails the whole list, whereas an empty array gives an empty
        // list.
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

QByteArray encodeStrings(const QStringList& list)
{
    return QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact);
}

std::optional<QStringList> decodeStrings(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return stringList(document.array());
}

} // namespace JsonFields
