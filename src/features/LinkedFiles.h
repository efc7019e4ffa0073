#pragma once

#include "core/FolderSizes.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QVarLengthArray>

// Files with several names (hard links) spread over the rows of the storage view, so
// that each counts once, as du counts it: by the first row in the rows' order that
// holds one of its names; every later row that holds it gives its bytes away. Rows
// tell what they hold in any order, and again after a new walk; the figures always
// follow the rows' last reports and the rows' order, not the order the reports came.
class LinkedFiles final {
public:
    // Forgets every row (another listing).
    void clear();
    // Row `row` (its place in the rows' order) holds these files, instead of what it
    // reported before.
    void report(int row, const QList<FolderSizes::SharedFile>& files);
    // The bytes of the row's files that an earlier row counts.
    qint64 givenAway(int row) const { return m_givenAway.value(row); }
    // True while no row gives anything away.
    bool isEmpty() const { return m_givenAway.isEmpty(); }

private:
    void withdraw(int row);
    void give(int row, qint64 bytes);

    struct Holders {
        qint64 bytes = 0;
        QVarLengthArray<int, 2> rows; // ascending; the first counts the file
    };
    QHash<FolderWalker::FileId, Holders> m_files;
    QSet<int> m_reported;
    QHash<int, qint64> m_givenAway; // only rows that give something away
};
