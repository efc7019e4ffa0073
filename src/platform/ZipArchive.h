#pragma once

#include "platform/Expected.h"

#include <QString>
#include <QStringList>

#include <functional>

// Writes ZIP archives with the system's "zip" program. The program gets its
// arguments as a list (never through a shell) and every name with "./" in front, so
// no file name is ever read as an option. A run that fails or is stopped leaves no
// archive behind, and no work file of zip's.
namespace ZipArchive {

// The archiver, "/usr/bin/zip" unless a test program points elsewhere.
QString program();
// Replaces the archiver (an empty text restores "/usr/bin/zip"). Test programs use it
// to show how a missing program is reported; nothing else needs it.
void setProgram(const QString& path);

// Runs "zip -r -y -q -b <work folder> <archive> ./<name>…" in folder and waits for
// it: folders are stored with their whole tree, links as links, names relative to
// folder. The names are relative paths inside folder. archive must not exist yet; on
// failure it is removed again. zip writes the archive as a work file in a folder of
// this run's own beside it and renames it into place once it is whole. stop, when
// given, is asked while zip runs: once it says so, zip is ended (in a moment: it
// stops on SIGTERM) and the run fails with ECANCELED, as it does when the program
// quits. Blocks: call from a worker thread.
Expected<void> create(const QString& folder, const QString& archive, const QStringList& names,
                      const std::function<bool()>& stop = {});

} // namespace ZipArchive
