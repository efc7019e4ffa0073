#pragma once

#include "platform/Expected.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

// The file tests and small listings that the cleanup agent's walks share: which
// locations the agent may touch at all, which files count as the user's documents,
// which folders a walk never enters, and the collision-free name of a target. They
// read no agent state and may run on any thread.
namespace AgentFiles {

// False for system locations, which the agent never walks or changes: the root,
// the system's own folders, the user's Trash and the user's configuration, data
// and cache folders. The path is judged as written and with links resolved.
bool isAllowed(const QString& path);

// True when the agent may put an item at the path (the target of a move, copy or
// rename): a place isAllowed accepts, as written and with links resolved, and never
// inside a Trash, where an item without its record would be lost to the user.
bool mayReceive(const QString& path);
// Why a target was refused, naming it.
QString refusedTargetMessage(const QString& path);

// isAllowed and mayReceive for many paths at once (the candidates of a scan, the
// proposals of an execution): the places they are judged against are resolved once,
// when the check is made, and the real path of each folder once for all the entries
// in it; only an entry that is itself a link is resolved on its own. One thread at a
// time; made anew for each run, so a link changed later is seen by the next one.
class PlaceCheck final {
public:
    PlaceCheck();
    ~PlaceCheck();

    bool isAllowed(const QString& path);
    bool mayReceive(const QString& path);

private:
    struct Data;
    std::unique_ptr<Data> m_data;
};

// Creates the folder and every missing folder above it, and tells which ones it made,
// outermost first; a failure removes again what it made.
Expected<QStringList> makeFolders(const QString& path);
// Removes those of the folders (outermost first, as makeFolders gives them) that are
// empty, innermost first, and nothing else; returns those that are still there.
QStringList removeEmptyFolders(const QStringList& folders);

// True for files whose type counts as a user document (pictures, videos, music,
// PDFs, office files, archives), judged by the extension alone.
bool isUserDocument(const QString& path);

// True for pictures, videos and music, judged by the extension.
bool isMedia(const QString& path);

// Tool and build folders that the agent's walks never enter.
const QSet<QString>& skipDirs();

// True when the folder's name is one of skipDirs() or begins with ".".
bool shouldSkipDir(const QString& path);

// True for a folder; a link to one is not followed.
bool isFolder(const QString& path);

// The visible entries directly in a folder, in listing order: the names of its
// subfolders, the paths of its subfolders, of its regular files, of all of them.
QStringList subfolderNames(const QString& folder);
QStringList subfolders(const QString& folder);
QStringList looseFiles(const QString& folder);
QStringList entries(const QString& folder);

// The collision-free variant of the path in its own folder (the program's one
// collision rule): the path itself when free, else "Name (2).ext" and so on.
Expected<QString> unique(const QString& path);

} // namespace AgentFiles
