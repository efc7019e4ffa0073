#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>

// What stood at a path when the agent acted there: the kind of item, and enough of it
// to tell later whether it is still the same. Execution records these facts of what it
// left behind, and undo acts on an item only while they still hold, so that undo never
// moves or trashes work the user did afterwards.
//
// Two depths: the identity (kind, device, inode, size, modification time) tells an item
// in the Trash from another that took its name later; the content (kind, size,
// modification time and, for a file, its SHA-256; for a folder, a digest over the names,
// kinds, sizes, times and link targets below it) tells a file or folder from an edited
// one wherever it is, also after it crossed volumes.
struct ItemFacts {
    enum class Kind { file, folder, link, other };
    enum class Depth { identity, content };

    Depth depth = Depth::content;
    Kind kind = Kind::other;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    qint64 size = 0;
    // Nanoseconds since the epoch.
    qint64 modified = 0;
    // For content: a file's SHA-256 (nothing above the hash budget, where size and time
    // decide), or a folder's digest of its tree.
    std::optional<QString> digest;

    // The facts of what is at the path now, links not followed; nothing when nothing
    // is there or it cannot be read.
    static std::optional<ItemFacts> read(const QString& path, Depth depth);
    // True while the item at the path is still the one these facts describe.
    bool stillAt(const QString& path) const;

    // Numbers that may exceed a double's precision are written as text.
    QJsonObject toJson() const;
    // Such a number read back: nothing unless the value is text that reads as one.
    static std::optional<std::uint64_t> unsignedFromJson(const QJsonValue& value);
    static std::optional<qint64> signedFromJson(const QJsonValue& value);
    static std::optional<ItemFacts> fromJson(const QJsonObject& object);

    friend bool operator==(const ItemFacts&, const ItemFacts&) = default;
};
