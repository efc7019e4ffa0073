#pragma once

#include "platform/Expected.h"

#include <QString>

namespace WorkLocks {
class Patience;
}

// A folder of our own, made under a free name (mkdtemp, rights 0700) and removed with
// everything in it when this goes, never following a link out of it and never into
// another file system below it. A private place for files that live for one piece of
// work: nobody else's file is ever in it.
class TemporaryFolder final {
public:
    // A new folder in parent (the system's temporary folder when none is given) named
    // prefix and six random characters.
    explicit TemporaryFolder(const QString& parent = {}, const QString& prefix = QStringLiteral("orvalis-"));
    // The same as a work item beside the user's files: made under parent's creation
    // lock (waiting for a folder another process holds as long as patience lets it),
    // then locked and entered in the register of work items in flight (WorkLocks,
    // Record::yes) until it is removed. What a killed process left is then known by
    // its entry, and a cleanup with Kinds::recorded removes it.
    TemporaryFolder(const QString& parent, const QString& prefix, WorkLocks::Patience& patience);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // The folder's path, or why it could not be made.
    Expected<QString> path() const;

private:
    QString m_path;
    Error m_error;
};
