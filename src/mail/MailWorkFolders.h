#pragma once

#include "platform/Expected.h"

#include <QString>

// The receipt scanner's folders for files it holds for a moment, all in the user's
// cache folder (private to its owner, never in Downloads): the preview folder with one
// folder of attachments per mail, and one work folder per filing run. A run keeps its
// work folder locked while it lives (WorkLocks), so what a killed run left behind is
// told apart from the folder of a run that is still going and removed by the next
// scan or filing, together with the folders earlier versions left in Downloads.
namespace MailWorkFolders {

// The preview folder: "Orvalis-Belege-Vorschau" in the cache folder (not made here).
QString previewRoot();
// The preview folder, made private (0700) when missing; a link or a file in its place
// is refused.
Expected<QString> ensurePreviewRoot();

// A new work folder for one filing run, "Orvalis-Mail-Import/" and six upper-case hex
// digits in the cache folder, locked until release().
Expected<QString> makeWorkFolder();
// Unlocks the work folder and removes it with everything it still holds.
void release(const QString& workFolder);

// Removes, on a worker, the work folders no run holds and the folders of earlier
// versions in Downloads (".Orvalis-Belege-Vorschau", "Orvalis-Mail-Import-XXXXXX").
void removeLeftovers();
// The same on the calling thread (a worker), Downloads being the folder given.
void removeLeftoversNow(const QString& downloads);

} // namespace MailWorkFolders
