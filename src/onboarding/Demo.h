#pragma once

class Defaults;

// The presets of the demo edition, written at every start of that edition.
namespace Demo {

// Presets the home town (only when none is stored) and the receipt settings.
//
// Stand-in: the photo sorter and the receipt scanner do not exist yet, so the presets
// go straight into the settings those features read when they are created; the
// scanner's list of sample mailboxes, which is not stored, is not set.
void prepare(Defaults& defaults);
void prepare();

} // namespace Demo
