#pragma once

#include <QString>

// The Maildir layout, as the program tells one on the disk: a folder holding "cur"
// beside "new" or "tmp", folders of their own. Mail programs keep all of them, empty
// ones too; Thunderbird makes its Maildir folders with cur/ and tmp/ alone, and new/
// comes with the first mail delivered there. The mail scan and the kept folders judge
// by the same rule.
namespace Maildir {

// True when the folder holds a Maildir's own folders. Links on the way to the folder,
// the folder itself included, are followed; the folders inside it are not. Reads the
// disk.
bool holdsParts(const QString& folder);

// True for the names of a Maildir's own folders: "cur", "new" and "tmp".
bool isPartName(const QString& name);

} // namespace Maildir
