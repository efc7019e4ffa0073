#pragma once

#include "platform/Expected.h"

#include <QString>
#include <QStringList>

#include <functional>

// Writes ZIP archives with the system's "zip" program. The program gets its
// arguments as a list (never through a shell) and every name with "./" in front, so
// no file name is ever read as an option. zip writes the archive into a hidden work
// folder of the run's own beside it (".orvalis-zip-" and six characters), entered in
// the register of work items (WorkLocks) before zip starts, and the whole archive is
// then given its name without replacing anything there. A run that fails or is stopped
// removes its work folder and nothing else; what a killed run left is removed by the
// next archive in that folder, or at the next start of the program.
namespace ZipArchive {

// The archiver, "/usr/bin/zip" unless a test program points elsewhere.
QString program();
// Replaces the archiver (an empty text restores "/usr/bin/zip"). Test programs use it
// to show how a missing program is reported; nothing else needs it.
void setProgram(const QString& path);

// Runs "zip -r -y -q -b <work folder> <work folder>/<archive's name> ./<name>…" in
// folder and waits for it: folders are stored with their whole tree, links as links,
// names relative to folder. The names are relative paths inside folder. The finished
// archive is moved to archive, or, should another program have put something there
// meanwhile, to the next free name of the program's rule (UniqueName); the path it
// got. Whatever is at archive's name is never replaced, extended or removed. stop,
// when given, is asked while zip runs: once it says so, zip is ended (in a moment: it
// stops on SIGTERM) and the run fails with ECANCELED, as it does when the program
// quits. Blocks: call from a worker thread.
Expected<QString> create(const QString& folder, const QString& archive, const QStringList& names,
                         const std::function<bool()>& stop = {});

} // namespace ZipArchive
