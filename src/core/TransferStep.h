#pragma once

#include <QList>
#include <QString>

#include <utility>

// One planned item of a copy or move: the item to take, its final place in the target
// folder (the last component is its final name), and whether an item already there is
// to be put in the Trash before the new one takes its place.
struct TransferStep {
    TransferStep(QString src, QString dst, bool replace) : src(std::move(src)), dst(std::move(dst)), replace(replace) {}

    QString src;
    QString dst;
    bool replace = false;

    friend bool operator==(const TransferStep&, const TransferStep&) = default;
};
