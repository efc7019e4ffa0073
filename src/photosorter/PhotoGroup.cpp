/*
 * Builds a group from its parts and picks its ticked items by leaving out the excluded ids; an id
 * there that matches no item has no effect.
 */
#include "photosorter/PhotoGroup.h"

PhotoGroup::PhotoGroup(QString name, Kind kind, QList<MediaItem> items, GroupTarget target, QString detail,
                       QSet<QString> excluded)
    : name(std::move(name))
    , kind(kind)
    , items(std::move(items))
    , target(std::move(target))
    , detail(std::move(detail))
    , excluded(std::move(excluded))
{
}

QList<MediaItem> PhotoGroup::included() const
{
    QList<MediaItem> kept;
    for (const MediaItem& item : items)
        if (!excluded.contains(item.id()))
            kept.append(item);
    return kept;
}
