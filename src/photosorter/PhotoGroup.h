#pragma once

#include "core/MediaItem.h"
#include "photosorter/GroupTarget.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

// One group of photos and videos that the sorter proposes to file together: its
// title, kind, items, proposed target, a line of description and the ids of the
// items the user unticked. Every group gets a new random id when it is made and is
// known by that id alone; everything else is edited in place by the passes and the
// screen. Groups live in memory only.
struct PhotoGroup {
    enum class Kind {
        event,      // a vacation away from home
        trip,       // an excursion away from home that is no vacation
        local,      // an event near home
        month,      // the remaining pictures of one calendar month
        product,    // product photos
        screenshot, // screenshots
        document,   // receipts and documents
        recipe,     // recipe pictures
    };

    PhotoGroup() = default;
    PhotoGroup(QString name, Kind kind, QList<MediaItem> items, GroupTarget target, QString detail,
               QSet<QString> excluded = {});

    // The items that stay ticked, in item order.
    QList<MediaItem> included() const;

    QUuid id = QUuid::createUuid();
    QString name;
    Kind kind = Kind::month;
    QList<MediaItem> items;
    GroupTarget target;
    QString detail;
    QSet<QString> excluded;

    friend bool operator==(const PhotoGroup&, const PhotoGroup&) = default;
};
