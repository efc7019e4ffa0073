#pragma once

#include <QList>
#include <QMetaType>

// One key of a pane's sort order: what to compare and in which direction. A sort
// order is a list of them; later ones break ties of earlier ones.
struct SortComparator {
    enum class Key {
        name, // the name, German collation, numbers by value, case ignored
        modified, // the modification date
        kind, // the kind text, collated like names
        size, // FileItem::sizeSort (folders -1; computed folder sizes when sorting by size)
    };

    Key key = Key::name;
    Qt::SortOrder order = Qt::AscendingOrder;

    friend bool operator==(const SortComparator&, const SortComparator&) = default;
};

using SortOrder = QList<SortComparator>;

Q_DECLARE_METATYPE(SortComparator)
