#pragma once

#include <utility>
#include <vector>

class BrowserModel;
class DisplayRows;

// A view's selected rows as runs of neighbours: the first and last row of each run, in
// row order, the runs neither overlapping nor touching. The views hand the pane their
// selection this way (BrowserModel::selectRows), so that selecting or changing one row
// of a big selection looks at each row once and never puts a path together per entry.
namespace SelectionRuns {

using Runs = std::vector<std::pair<int, int>>;

// The rows of rows whose entries the pane has selected. Rows of the entries the pane
// shows are found from the selected entries' positions, rows of others (a listing the
// view does not show yet) by path.
Runs selected(const BrowserModel& pane, const DisplayRows& rows);
// The runs with the row taken out when one of them holds it, else with the row added.
Runs toggled(const Runs& runs, int row);
// The rows that exactly one of the two holds: `by` toggled into `runs`.
Runs toggled(const Runs& runs, const Runs& by);
// Adds the rows first to last behind the runs, the last of which starts no later than
// first; joined to the last run where they touch or overlap.
void add(Runs& runs, int first, int last);
// True when one of the runs holds the row.
bool contains(const Runs& runs, int row);

} // namespace SelectionRuns
