#pragma once

#include "platform/Expected.h"

#include <QString>
#include <QStringList>

// Writes ZIP archives with the system's "zip" program. The program gets its
// arguments as a list (never through a shell) and every name with "./" in front, so
// no file name is ever read as an option. A run that fails leaves no archive behind.
namespace ZipArchive {

// The archiver, "/usr/bin/zip" unless a test program points elsewhere.
QString program();
// Replaces the archiver (an empty text restores "/usr/bin/zip"). Test programs use it
// to show how a missing program is reported; nothing else needs it.
void setProgram(const QString& path);

// Runs "zip -r -y -q <archive> ./<name>…" in folder and waits for it: folders are
// stored with their whole tree, links as links, names relative to folder. The names
// are relative paths inside folder. archive must not exist yet; on failure it is
// removed again. Blocks: call from a worker thread.
Expected<void> create(const QString& folder, const QString& archive, const QStringList& names);

} // namespace ZipArchive
