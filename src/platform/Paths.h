#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QUrl>

// The path rules used throughout the program. Paths are absolute QStrings without
// a trailing slash (except "/"); nothing here touches the disk or resolves links.
namespace Paths {

// The one codec between names as the file system stores them (bytes) and the
// program's text. Valid UTF-8 becomes its characters; every byte that is no part of
// valid UTF-8 becomes the lone surrogate U+DC80 + (byte - 0x80) and turns back into
// that same byte, so encode(decode(bytes)) == bytes for every name: a name the
// listing read reaches every system call unchanged, never as a look-alike.
// Qt's file classes (QFile, QFileInfo, QDir, QSaveFile, QUrl::fromLocalFile) cannot
// carry such names: hand them only paths the program chose itself.
QByteArray encode(const QString& path);
QString decode(QByteArrayView native);

// The text to show for a name or a message holding one: every lone surrogate (an
// undecodable byte) becomes the visible replacement mark U+FFFD.
QString display(const QString& text);

// True when the text holds a lone surrogate, that is, a byte that is not UTF-8.
bool hasUndecodable(QStringView text);

// A local file URL whose percent-escapes are the path's exact bytes, for URI lists,
// drags and handing a file to another program (QUrl::fromLocalFile would write an
// undecodable byte as the escapes of U+FFFD, naming another file).
QUrl fileUrl(const QString& path);
// The path of a local file URL ("file:///…" or "file://localhost/…"), its escapes
// read as bytes; empty for anything else.
QString fromFileUrl(const QUrl& url);

// The folders the process was started with, through the codec: $HOME (the user
// database's entry when unset) and the working folder.
QString home();
QString currentFolder();

// "." and ".." components and repeated or trailing slashes removed, links left alone.
// ".." above the root stays at the root.
QString standardized(const QString& path);

// The last component ("" for "/").
QString fileName(const QString& path);

// The folder that holds the path ("/" for "/" and for top-level items).
QString parent(const QString& path);

// folder + "/" + name, without doubling the slash at the root.
QString appending(const QString& folder, const QString& name);

// True when path lies inside folder (or is folder itself when orSame is set);
// "/a/bc" is not inside "/a/b".
bool isInside(const QString& path, const QString& folder, bool orSame = false);

// The path of path from folder, which holds it (isInside(path, folder, true)):
// "b/c" for "/a/b/c" from "/a"; empty for folder itself.
QString below(const QString& path, const QString& folder);

// The extension of a file name: the text after the last dot. A name whose only
// dot is its first character (".bashrc") and a name ending in a dot have none.
QString extension(const QString& name);

// The name without its extension and the dot before it.
QString baseName(const QString& name);

// The name with number n put before its extension, the form of every collision-free
// name: numbered("Bericht.pdf", 3) is "Bericht (3).pdf", numbered("Notizen", 2) is
// "Notizen (2)".
QString numbered(const QString& name, int n);

// The longest name, in bytes, that the usual Linux file systems take.
inline constexpr int kNameMax = 255;

// The name cut down so that its encoded form takes at most maxBytes bytes:
// the base name loses characters at its end, the extension stays when it is short.
QString fitName(const QString& name, int maxBytes);

// The path as given, made absolute against base when it is relative, then
// standardized. Nothing else changes: blanks and "~" are part of names here.
QString absolute(const QString& path, const QString& base);

// What a person typed as a place: blanks around it dropped, then
// "~" at the start, "~/x" and relative paths made absolute against base. "~name" and
// "~name/x" stand for the home folder of that user account (read from the user
// database); with no such account the text is taken as a relative name.
QString expandUser(const QString& text, const QString& base, const QString& home);

// The path with a leading home folder written as "~": "/home/al/x" gives "~/x" and
// "/home/al" gives "~"; every other path, "/home/alice" among them, stays unchanged.
QString abbreviatingHome(const QString& path, const QString& home);

// The text with every occurrence of the home folder written as "~", wherever it stands
// ("Kopie von /home/al/a nach /home/al/b" gives "Kopie von ~/a nach ~/b"). An
// occurrence counts only where a folder ends: followed by "/" or the end of the text,
// so "/home/alice" stays as it is for home "/home/al". For paths the agent window shows.
QString shortenedHome(const QString& text, const QString& home);

} // namespace Paths
