#pragma once

#include "platform/Expected.h"
#include "platform/Trash.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class BrowserModel;
struct FileItem;
struct SendTarget;

// The single-step file operations of a pane: a new folder or text document, the
// "Senden an" folder, aliases, renaming, the Trash,
// compressing into a ZIP archive, revealing items and the terminal. Failures go to
// the pane's errorMessage; prompts are the pane's requests (renameTarget,
// batchRename). Main thread only.
namespace PaneFileOperations {

// False for a Trash folder and a folder inside one (its "files" or "info", or one below
// them), however reached: nothing new is written there, since an item without its
// ".trashinfo" is one that no desktop can put back. New folders and documents, aliases, archives, renames, pastes,
// duplicates and drops are refused there, as putting items in the Trash is.
bool receivesNewItems(const QString& folder);
inline const QString trashWritesNothingMessage = Trash::writesNothingMessage();

// Creates "Neuer Ordner" (collision-free) in the folder; its path.
Expected<QString> makeNewFolder(const QString& folder);
// Removes the folder when it is empty, or the file when it holds no byte (never a link,
// never anything in a folder); true when it went.
bool removeIfEmpty(const QString& path);
// Creates the empty "Neues Textdokument.txt" (collision-free) in the folder, never
// over an item that appears meanwhile; its path.
Expected<QString> makeTextFile(const QString& folder);
// The target's folder, made with every missing folder above it; refused with "Ziel
// „<name>“ nicht erreichbar: …" when it cannot be made or lies where a volume is
// mounted while none is (it would land on the system disk).
Expected<QString> sendFolder(const SendTarget& target);
// The target's folder as sendFolder refuses or takes it by its path and the mount
// table alone, without asking the file system.
Expected<QString> sendPlace(const SendTarget& target);
// A symbolic link to the item's absolute path named "<name> – Verknüpfung"
// (collision-free) in the folder; its path. A missing item gets none.
Expected<QString> makeAlias(const QString& url, const QString& folder);
// One selected entry: its rename prompt; two or more: batch renaming, in display order.
// Trashed items keep their names; a Trash's own folders, and a folder holding the home
// Trash, keep theirs too, and the pane says so.
void beginRenameSelection(BrowserModel& pane);
// Closes the prompt and renames the entry to the typed name (blanks and tabs around
// it dropped), never over an existing item; an empty or unchanged name does nothing.
// refused runs when the name was refused (the pane says why): at once, or once the
// worker has answered. An entry on a volume that may not answer is renamed on a
// worker (PaneWait).
void commitRename(BrowserModel& pane, std::function<void()> refused = {});
// Moves the items to the freedesktop Trash; the last failure is reported. Items
// already inside a Trash are skipped; with nothing else nothing happens at all. Items
// on a volume that may not answer go on a worker (PaneWait).
void trash(BrowserModel& pane, const QStringList& urls);
// The items that are not inside a Trash, in list order.
QStringList trashable(const QStringList& urls);
// Deletes for good these entries of the Trash the pane showed (items of the home
// Trash's and the volumes' Trashes' "files", as BrowserModel::trashListing() gave
// them), on a worker, with the pane's busy text meanwhile: what is emptied is what was
// shown. Nothing happens for no items or while an emptying runs.
void emptyTrash(BrowserModel& pane, const QList<Trash::Item>& items);
// Packs the selected entries into "<Name>.zip" or "Archiv.zip" (collision-free) in
// the current folder, in the background; compressFinished reports the end. The busy
// message offers to cancel it (cancelBusy), and quitting can stop it: cancelled, it
// leaves no archive and reports no failure.
void compressSelection(BrowserModel& pane);

// Opens the rename prompt for the entry with its real file name as the text.
void beginRename(BrowserModel& pane, const FileItem& item);
// Puts the selected paths (or the current folder's) on the clipboard as text.
void copyPathOfSelection(BrowserModel& pane);
// Shows the items selected in their folders, each folder once, in the order first
// met: through the pane's revealRequested while a window listens, else through the
// desktop's reveal (the first item of each folder). An empty list reveals the
// current folder.
void reveal(BrowserModel& pane, const QStringList& urls, bool windowListens);
// Starts the desktop's terminal (x-terminal-emulator) in the folder. Failures are
// not reported.
void openTerminal(const QString& folder);

} // namespace PaneFileOperations
