#pragma once

#include <QString>

// File types by name, from the shared MIME database (by extension only: listings
// never read file contents). The German comment of a type is the "kind" shown in
// the browser. Lookups are cached and safe from any thread.
namespace FileTypes {

// The German kind of a file name, e.g. "PDF-Dokument"; "Datei" when the type is
// unknown. Folders are "Ordner" and never need a lookup.
QString kind(const QString& fileName);

// The MIME type name for a file name ("application/octet-stream" when unknown).
QString mimeName(const QString& fileName);

} // namespace FileTypes
