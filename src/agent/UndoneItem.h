#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// An item whose automatic step the user took back ("Rückgängig"): the scan carries out
// no automatic step for it again and lists the step as a proposal instead. The agent
// keeps these across restarts.
//
// An item is known by what it is, not by its name: its device and inode together with
// its birth time (its last change where the file system keeps no birth time), so that
// a new file that takes the name later, even one that gets the freed inode, is a
// stranger and is treated like any other. The path says where it was last seen; an
// item the user renames is still the same item when the scan meets it. Once the path
// no longer holds the item and no scan met it elsewhere, it is forgotten, so the
// memory holds only items that are still there.
struct UndoneItem {
    QString path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Nanoseconds since the epoch.
    qint64 born = 0;

    // At most this many are kept; the oldest go first.
    static constexpr qsizetype maxRemembered = 1000;

    // The item at the path now, links not followed; nothing when nothing is there.
    static std::optional<UndoneItem> at(const QString& path);
    // The same item, wherever it is.
    bool sameItem(const UndoneItem& other) const;

    // What a scan learns from the remembered items (on a worker thread): the sources
    // that are remembered items, and the memory as it stands now (entries whose item is
    // gone dropped, met ones with the path they were met at).
    struct Sorted {
        QSet<QString> held;
        QList<UndoneItem> kept;
    };
    static Sorted sort(const QList<UndoneItem>& remembered, const QStringList& sources);

    // The remembered ones with the new ones added at the end (an item remembered
    // before moves there), the oldest dropped beyond maxRemembered.
    static QList<UndoneItem> adding(QList<UndoneItem> remembered, const QList<UndoneItem>& added);

    // The numbers are written as text, so that no 64-bit value loses precision.
    QJsonObject toJson() const;
    static std::optional<UndoneItem> fromJson(const QJsonObject& object);

    friend bool operator==(const UndoneItem&, const UndoneItem&) = default;
};
