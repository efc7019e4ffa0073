#pragma once

#include "platform/Expected.h"

#include <QByteArrayView>
#include <QString>

#include <sys/types.h>

#include <functional>

namespace WorkLocks {
class Patience;
}

// New files that appear under their name only once they are whole. The data goes into
// a hidden work file beside the target (".orvalis-teil-" and eight hex digits), locked
// as a work item (WorkLocks) while it is written, and is then renamed to the target's
// name without ever replacing an entry there (renameat2 with RENAME_NOREPLACE). A write
// that fails removes its work file; one that is killed leaves only a hidden work file,
// never a partial file under the name, and removeLeftovers() takes such files away
// (never one that a living process still writes). The camera import, the library's
// import and export and the recipe filing write their files this way.
namespace NewFile {

// What may stand at the target's name when the work file is put there.
enum class Existing {
    keep,    // fail with EEXIST; nothing is replaced
    replace, // a file there is replaced (a private cache such as the device preview)
};

// One hidden work file in a folder, open for writing. Removed when it goes out of
// scope unless place() put it under its name.
class WorkFile final {
public:
    // A new, empty work file in folder with the given permissions. A request that
    // writes several files passes its patience (WorkLocks::Patience), so that a folder
    // another process holds makes it wait once, not once per file; without one, the
    // file waits on its own.
    static Expected<WorkFile> create(const QString& folder, mode_t mode = 0644,
                                     WorkLocks::Patience* patience = nullptr);
    WorkFile(WorkFile&& other) noexcept;
    WorkFile& operator=(WorkFile&&) = delete;
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;
    ~WorkFile();

    int fd() const { return m_fd; }
    const QString& path() const { return m_path; }

    // Gives the work file the name path (in the same folder); afterwards it is no work
    // file any more. On failure the work file is removed.
    Expected<void> place(const QString& path, Existing existing = Existing::keep);

private:
    WorkFile(QString path, int fd);
    void discard();

    QString m_path;
    int m_fd = -1;
};

// fill writes the whole content into fd (an empty file); workPath names the work file
// for a caller that reads it back.
using Fill = std::function<Expected<void>(int fd, const QString& workPath)>;

// Writes a new file at path through a work file beside it: fill, then the rename. A
// failure of fill or of the rename leaves nothing at path and no work file. patience
// as for WorkFile::create.
Expected<void> write(const QString& path, const Fill& fill, Existing existing = Existing::keep, mode_t mode = 0644,
                     WorkLocks::Patience* patience = nullptr);

// Copies the data of the regular file at source into fd (DataCopy: the faster way
// between the two file systems). A pipe or device is refused.
Expected<void> copyData(const QString& source, int fd);

// True for the names of work files.
bool isWorkFile(QByteArrayView name);

// Removes the work files in folder that no process is writing any more (those a killed
// or crashed write left); the number removed. Only regular files of this user's go, one
// by one: a folder, link or pipe of such a name, or another user's file, stays.
int removeLeftovers(const QString& folder);

// A test's window on write(): called on the writing thread with the work file once it
// is filled and before it gets its name. Returns the previous observer; an empty one
// watches nothing.
using Observer = std::function<void(const QString& workPath, const QString& path)>;
Observer setObserver(Observer observer);

} // namespace NewFile
