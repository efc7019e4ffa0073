/*
 * Keeps two matching records: for each file the ascending rows that hold it, and for each row the
 * bytes it gives away. A new report first withdraws the row's old one, and both directions book
 * their changes through give, so the sums stay in step with the lists.
 */
#include "features/LinkedFiles.h"

#include <algorithm>

void LinkedFiles::clear()
{
    m_files.clear();
    m_reported.clear();
    m_givenAway.clear();
}

void LinkedFiles::report(int row, const QList<FolderSizes::SharedFile>& files)
{
    if (m_reported.contains(row))
        withdraw(row);
    if (files.isEmpty())
        return;
    m_reported.insert(row);
    for (const FolderSizes::SharedFile& file : files) {
        Holders& holders = m_files[file.id];
        if (holders.rows.isEmpty())
            holders.bytes = file.bytes;
        const auto at = std::lower_bound(holders.rows.begin(), holders.rows.end(), row);
        if (at != holders.rows.end() && *at == row)
            continue; // told twice
        // With 100 bytes held by row 5, a report from row 2 makes the rows {2, 5} and books 100 to
        // row 5. Row 7 coming next is not first and books 100 to itself.
        const bool first = at == holders.rows.begin();
        holders.rows.insert(at, row);
        if (holders.rows.size() == 1)
            continue;
        // An earlier row takes the file over from the one that counted it so far.
        give(first ? holders.rows.at(1) : row, holders.bytes);
    }
}

void LinkedFiles::withdraw(int row)
{
    m_reported.remove(row);
    for (auto it = m_files.begin(); it != m_files.end();) {
        QVarLengthArray<int, 2>& rows = it->rows;
        const auto at = std::lower_bound(rows.begin(), rows.end(), row);
        if (at == rows.end() || *at != row) {
            ++it;
            continue;
        }
        // The next row counts a file this one counted; this one gives nothing back.
        if (at == rows.begin()) {
            // Taking row 2 out of {2, 5, 7} makes row 5 the counting one and cancels its 100; row
            // 7 goes on giving.
            if (rows.size() > 1)
                give(rows.at(1), -it->bytes);
        } else {
            give(row, -it->bytes);
        }
        rows.erase(at);
        it = rows.isEmpty() ? m_files.erase(it) : std::next(it);
    }
}

void LinkedFiles::give(int row, qint64 bytes)
{
    qint64& given = m_givenAway[row];
    given += bytes;
    // Zero sums are removed because isEmpty goes by the mere presence of entries.
    if (given == 0)
        m_givenAway.remove(row);
}
