#pragma once

#include "mail/MailRecords.h"
#include "platform/Expected.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The receipt overview "Belege-Übersicht.csv" of an area folder: one line per filed
// file, seven fields in double quotes parted by ";", for a spreadsheet to open. A new
// file starts with the byte-order mark and the header line; an existing one is added
// to in its own form, whatever program saved it last.
namespace MailOverview {

// The first line of a new overview, byte-order mark and line feed included (49 bytes).
QByteArray header();

// One overview line (without its line feed) for a filed file. Double quotes in a field
// become apostrophes; the fields that come from the mail, the model's reading of it or
// the file name (all but the date and the kind) and begin with "=", "+", "-" or "@"
// get a leading apostrophe, so a spreadsheet shows them as text and runs no formula.
QString row(const QDate& day, MailDocKind kind, const QString& company, const QString& amount,
            const QString& fileField, const QString& subject, const QString& sender);

// The field Datei: the filed file's path with every "base/" removed.
QString fileField(const QString& filedPath, const QString& base);

// The records of an overview, read as any spreadsheet may have saved it: fields parted
// by ";" as the program writes them (or by "," or a tab, when the first record holds
// more of those outside quotes), in double quotes or without (RFC 4180); a quoted
// field may hold the separator, line breaks and doubled double quotes; records end
// with a line feed or CR LF, and empty lines hold none. A leading byte-order mark is
// dropped; a line that is no UTF-8 is read as Windows-1252, as spreadsheets save it.
// UTF-16 ("Unicode text" of spreadsheets), little- or big-endian, is known by its
// byte-order mark or, without one, by its NUL bytes; rows an earlier version added
// behind it in single bytes are read as such.
QList<QStringList> records(const QByteArray& content);

// What the overview file at path says of a filed file, whose row the line is (without
// its line feed): no record names the row's file in its field Datei, or some do, or
// one of them is that very row, field for field. Only a regular file is read, never
// through a link; one that cannot be read names nothing.
enum class Mention { none, other, line };
Mention mention(const QString& path, const QString& line);

// Adds the lines to the overview file at path in one atomic write: a missing file
// starts with header(); an existing one keeps its rows and its form: the lines take
// its field separator and its line break (CR LF or line feed, as its first line
// ends, also before them when its last line lacks one) and its encoding: UTF-8 (with
// or without byte-order mark) where the file is UTF-8, UTF-16 of the file's byte
// order where it is UTF-16, else Windows-1252, as spreadsheets save it; the rows an
// earlier version added to such a file in UTF-8 are made over into Windows-1252 on
// the way. When a line holds a character that Windows-1252 lacks, or a UTF-16 file is
// cut short or holds rows an earlier version added in another encoding, the whole
// file is written anew in UTF-8 with the byte-order mark instead, every row as it
// was read. So the file never holds two encodings. Only a regular
// file is read: a link (never followed), a FIFO (never waited on), a folder or a
// device at the overview's name is refused. Fails with a German text; whatever lies
// at path is then as it was.
Expected<void> append(const QString& path, const QStringList& lines);

} // namespace MailOverview
