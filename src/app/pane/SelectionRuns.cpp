/*
 * Turns a pane's selection into sorted runs of display rows, and combines or queries such runs.
 * Both the conversion and the toggling build their result through add(), which joins neighbours,
 * so their runs come out in row order and never touch. contains() depends on that order for its
 * binary search.
 */
#include "app/pane/SelectionRuns.h"

#include "core/BrowserModel.h"
#include "core/PaneDisplay.h"

#include <algorithm>

namespace SelectionRuns {

void add(Runs& runs, int first, int last)
{
    // The + 1 joins neighbours as well as overlaps: after {2, 4}, adding 5 to 7 gives {2, 7},
    // while adding 6 to 7 starts a new run. The max keeps the end when the added rows lie inside
    // the last run.
    if (!runs.empty() && first <= runs.back().second + 1)
        runs.back().second = std::max(runs.back().second, last);
    else
        runs.emplace_back(first, last);
}

Runs selected(const BrowserModel& pane, const DisplayRows& rows)
{
    std::vector<bool> marked(size_t(rows.count()), false);
    const auto mark = [&](int row) {
        if (row >= 0)
            marked[size_t(row)] = true;
    };
    // Positions mean something only within the very entries object they index, hence the
    // comparison by address.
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
            add(runs, row, row);
    }
    return runs;
}

Runs toggled(const Runs& runs, int row)
{
    return toggled(runs, Runs{{row, row}});
}

Runs toggled(const Runs& runs, const Runs& by)
{
    // Each run flips the rows from its first on and flips them back after its last;
    // the rows flipped an odd number of times are held by exactly one of the two.
    std::vector<int> edges;
    edges.reserve(2 * (runs.size() + by.size()));
    for (const Runs* list : {&runs, &by}) {
        for (const auto& [first, last] : *list) {
            edges.push_back(first);
            edges.push_back(last + 1);
        }
    }
    std::sort(edges.begin(), edges.end());
    Runs result;
    bool inside = false;
    int from = 0;
    for (size_t i = 0; i < edges.size();) {
        // Edges at one row cancel in pairs.
        size_t same = i;
        while (same < edges.size() && edges[same] == edges[i])
            ++same;
        // Runs {2, 5} and {4, 7} give the edges 2, 4, 6, 8 and so the result {2, 3}, {6, 7}.
        if ((same - i) % 2 == 1) {
            if (inside)
                add(result, from, edges[i] - 1);
            else
                from = edges[i];
            inside = !inside;
        }
        i = same;
    }
    return result;
}

bool contains(const Runs& runs, int row)
{
    // Only the last run starting at or before the row can hold it.
    const auto after = std::upper_bound(runs.cbegin(), runs.cend(), row,
                                        [](int wanted, const std::pair<int, int>& run) { return wanted < run.first; });
    return after != runs.cbegin() && std::prev(after)->second >= row;
}

} // namespace SelectionRuns
