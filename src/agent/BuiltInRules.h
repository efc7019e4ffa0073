#pragma once

#include "agent/CleanupRule.h"

#include <QList>

// The ten German example rules the agent ships with: they tidy the Desktop and the
// Downloads folder (screenshots and screen recordings, pictures, videos, invoices
// and payment receipts, installer files, archives, old downloads, and documents
// sorted by the on-device model).
namespace BuiltInRules {

// The rules, made anew (with new ids) at every call from the user's folders as they
// are now. The first two, for screenshots and screen recordings, are those the
// migration to the current rules version switches to automatic.
QList<CleanupRule> examples();

} // namespace BuiltInRules
