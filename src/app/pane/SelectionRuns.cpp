#include "app/pane/SelectionRuns.h"

#include "core/BrowserModel.h"
#include "core/PaneDisplay.h"

#include <algorithm>

namespace SelectionRuns {

namespace {

// Appends a run, joined to the last one where they touch.
void append(Runs& runs, int first, int last)
{
    if (!runs.empty() && first <= runs.back().second + 1)
        runs.back().second = std::max(runs.back().second, last);
    else
        runs.emplace_back(first, last);
}

} // namespace

Runs selected(const BrowserModel& pane, const DisplayRows& rows)
{
    std::vector<bool> marked(size_t(rows.count()), false);
    const auto mark = [&](int row) {
        if (row >= 0)
            marked[size_t(row)] = true;
    };
    if (&rows.entries() == &pane.entries()) {
        for (int position : pane.selectedPositions())
            mark(rows.rowOfPosition(position));
    } else {
        for (const QString& url : pane.selection())
            mark(rows.rowOf(url));
    }
    Runs runs;
    for (int row = 0; row < int(marked.size()); ++row) {
        if (marked[size_t(row)])
            append(runs, row, row);
    }
    return runs;
}

Runs toggled(const Runs& runs, int row)
{
    Runs result;
    result.reserve(runs.size() + 1);
    bool placed = false;
    for (const auto& [first, last] : runs) {
        if (!placed && row >= first && row <= last) {
            // Taken out: what stands on either side stays.
            if (first < row)
                append(result, first, row - 1);
            if (row < last)
                result.emplace_back(row + 1, last);
            placed = true;
            continue;
        }
        if (!placed && row < first) {
            append(result, row, row);
            placed = true;
        }
        append(result, first, last);
    }
    if (!placed)
        append(result, row, row);
    return result;
}

bool contains(const Runs& runs, int row)
{
    const auto after = std::upper_bound(runs.cbegin(), runs.cend(), row,
                                        [](int wanted, const std::pair<int, int>& run) { return wanted < run.first; });
    return after != runs.cbegin() && std::prev(after)->second >= row;
}

} // namespace SelectionRuns
