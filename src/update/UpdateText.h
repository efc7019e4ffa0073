#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

// What the updater's parts read alike: the small text files of a program folder and
// an update folder, and the JSON objects in them and in the manifest.
namespace UpdateText {

// Far more than a version file or a program's Info.json needs; anything larger is
// not one.
inline constexpr qint64 kMaxBytes = 1 << 20;

// The JSON object the bytes hold; nothing when they hold anything else.
inline std::optional<QJsonObject> jsonObject(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace UpdateText
