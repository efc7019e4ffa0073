#pragma once

// What a killed or cut-off process of the program left beside the user's files: the
// hidden work items the register of work items in flight names (WorkLocks) whose
// writers are gone, a copy's partial copy, a ZIP archive's work folder. The next work
// of the same kind in that folder removes them; the start of the program removes them
// too, in the folders they were made in, so that none stays where nothing is copied or
// packed again.
namespace WorkLeftovers {

// Removes them in the background: on a worker, and each folder on a volume that may
// not answer on the pool that quitting leaves, so that the start never waits on a
// share or stick that has stopped. A folder quitting has begun before it is reached
// stays as it is.
void removeAtStart();

} // namespace WorkLeftovers
