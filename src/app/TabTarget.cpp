/*
 * Writes a tab's value to JSON, reads it back with checks, and hashes it over both fields, so that
 * equal values hash alike.
 */
#include "app/TabTarget.h"

#include <QHashFunctions>

namespace {

const QString kId = QStringLiteral("id");
const QString kPath = QStringLiteral("path");

} // namespace

QJsonObject TabTarget::toJson() const
{
    QJsonObject object;
    object.insert(kId, id.toString(QUuid::WithoutBraces));
    object.insert(kPath, path);
    return object;
}

std::optional<TabTarget> TabTarget::fromJson(const QJsonObject& object)
{
    const QJsonValue id = object.value(kId);
    const QJsonValue path = object.value(kPath);
    // A missing key yields an undefined value, which is no string either, so this covers absent
    // and mistyped entries alike. An empty path passes.
    if (!id.isString() || !path.isString())
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(id.toString());
    // QUuid reads anything it cannot parse as the null id; a real window never has it.
    if (uuid.isNull())
        return std::nullopt;
    return TabTarget(path.toString(), uuid);
}

size_t qHash(const TabTarget& target, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, target.id);
    return combine(seed, target.path);
}
