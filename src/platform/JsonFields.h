#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The value forms of records stored as JSON: a UUID as its 36-character upper-case
// text, a point in time as seconds since 1 January 2001 UTC, and strict readers that
// answer nothing for a value that is absent, null or of another JSON type. Records
// build their fromJson() from these, so one document decodes the same everywhere.
namespace JsonFields {

QString uuidText(const QUuid& id);
// Only the plain 36-character form (either case), no braces.
std::optional<QUuid> uuidFromText(const QString& text);

// Seconds since 1 January 2001 00:00:00 UTC, with the fraction of a second. Reading
// back, a value beyond about ±100 million years is held at that bound.
double referenceSeconds(const QDateTime& date);
QDateTime fromReferenceSeconds(double seconds);

// Absent, or present as JSON null.
bool isMissing(const QJsonObject& object, const QString& key);

std::optional<QString> string(const QJsonValue& value);
std::optional<bool> boolean(const QJsonValue& value);
// A JSON number with no fraction that fits a signed 64-bit integer.
std::optional<qint64> integer(const QJsonValue& value);
std::optional<double> number(const QJsonValue& value);
std::optional<QUuid> uuid(const QJsonValue& value);
// A JSON array of strings only.
std::optional<QStringList> stringList(const QJsonValue& value);

QByteArray encodeStrings(const QStringList& list);
// A JSON array of strings; nothing for any other document.
std::optional<QStringList> decodeStrings(const QByteArray& data);

// Records with toJson() as one compact JSON array, in list order.
template <typename T>
QJsonArray toArray(const QList<T>& list)
{
    QJsonArray array;
    for (const T& element : list)
        array.append(element.toJson());
    return array;
}

template <typename T>
QByteArray encodeList(const QList<T>& list)
{
    return QJsonDocument(toArray(list)).toJson(QJsonDocument::Compact);
}

// An array whose every element is an object that T::fromJson accepts; one bad
// element fails the whole list.
template <typename T>
std::optional<QList<T>> fromArray(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<T> list;
    list.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return std::nullopt;
        std::optional<T> decoded = T::fromJson(element.toObject());
        if (!decoded)
            return std::nullopt;
        list.append(std::move(*decoded));
    }
    return list;
}

template <typename T>
std::optional<QList<T>> decodeList(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return fromArray<T>(document.array());
}

} // namespace JsonFields
