/*
 * Packs a program folder into a zip and unpacks one again, through libarchive. For packing,
 * entries() turns the folder's description into a flat list of Entry values, which write() puts
 * into the archive one by one; a failure there removes the zip. unpack() checks each entry's name,
 * type, link target and size before writing it, counts the real bytes as they come, and judges the
 * links together at the end. When it fails, what was already written stays in the target folder,
 * so its result may only be used after success.
 */
#include "update/UpdateArchive.h"

#include "platform/FileRead.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/UniqueFd.h"
#include "update/SignedList.h"
#include "update/UpdateLimits.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

namespace UpdateArchive {

namespace {

using Archive = std::unique_ptr<archive, int (*)(archive*)>;
using ArchiveEntry = std::unique_ptr<archive_entry, void (*)(archive_entry*)>;

// The block size for reading a file into an archive and for reading the archive itself.
constexpr qint64 kBlock = 1 << 16;

Error problem(const QString& text)
{
    return Error::message(text);
}

// The text belongs to the handle, so it is copied into the Error here, before the handle can be
// freed.
Error archiveProblem(archive* handle)
{
    const char* text = archive_error_string(handle);
    return problem(text ? QString::fromUtf8(text) : QStringLiteral("Archivfehler"));
}

// A name that stays inside the folder it is unpacked into: relative, without empty,
// "." or ".." parts (a folder may end in "/").
bool isSafeName(QByteArray name)
{
    // Only one slash is taken off: "a/" becomes "a" and passes, while "a//" leaves an empty part
    // and "/" leaves nothing, and both are refused.
    if (name.endsWith('/'))
        name.chop(1);
    if (name.isEmpty() || name.startsWith('/'))
        return false;
    for (const QByteArray& part : name.split('/')) {
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    }
    return true;
}

// The header states the size, and exactly that many bytes have to follow. Folders and links are a
// header alone, with size 0.
Expected<void> writeEntry(archive* out, const Entry& entry)
{
    ArchiveEntry header(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(header.get(), entry.path.constData());
    archive_entry_set_mode(header.get(), entry.mode);
    // A fixed time, so that the files' own times do not enter the archive.
    archive_entry_set_mtime(header.get(), 0, 0);
    std::unique_ptr<QFile> source;
    qint64 size = 0;
    if (S_ISLNK(entry.mode)) {
        archive_entry_set_symlink(header.get(), entry.data.constData());
    } else if (S_ISREG(entry.mode)) {
        // A file's content comes from the path in source when there is one, otherwise from data in
        // memory.
        if (!entry.source.isEmpty()) {
            source = FileRead::device(entry.source);
            if (!source)
                return problem(SystemError::text(errno) + QStringLiteral(": ") + entry.source);
            size = source->size();
        } else {
            size = entry.data.size();
        }
    }
    archive_entry_set_size(header.get(), size);
    if (archive_write_header(out, header.get()) != ARCHIVE_OK)
        return archiveProblem(out);
    const auto put = [out](const QByteArray& bytes) {
        return archive_write_data(out, bytes.constData(), size_t(bytes.size())) == bytes.size();
    };
    if (source) {
        qint64 written = 0;
        // Reads up to the size already promised in the header: 150000 bytes come as 65536, 65536
        // and 18928. A file that has become shorter since gives an empty block, which must fail or
        // the loop would never end.
        while (written < size) {
            const QByteArray block = source->read(kBlock);
            if (block.isEmpty() || !put(block))
                return problem(QStringLiteral("Datei nicht vollständig gelesen: ") + entry.source);
            written += block.size();
        }
    } else if (S_ISREG(entry.mode) && !put(entry.data)) {
        return archiveProblem(out);
    }
    return {};
}

} // namespace

Expected<void> write(const QString& zip, const QList<Entry>& entries)
{
    Archive out(archive_write_new(), archive_write_free);
    // Without a handle there is no error text to ask for, so that case has a message of its own.
    if (!out || archive_write_set_format_zip(out.get()) != ARCHIVE_OK
        || archive_write_open_filename(out.get(), Paths::encode(zip).constData()) != ARCHIVE_OK)
        return out ? archiveProblem(out.get()) : problem(QStringLiteral("Kein Archiv"));
    // A refused entry can leave the archive in its fatal state, in which freeing it no
    // longer closes the file nor releases its buffers: it is closed here, and no broken
    // archive stays behind.
    const auto discard = [&](Error error) -> Expected<void> {
        archive_write_close(out.get());
        // The error holds its own copy of the text, so the handle may go before it is returned.
        out.reset();
        ::unlink(Paths::encode(zip).constData());
        return error;
    };
    for (const Entry& entry : entries) {
        if (Expected<void> written = writeEntry(out.get(), entry); !written)
            return discard(written.error());
    }
    // Closing writes the zip's central directory, so the archive is complete only after this, and
    // it can still fail here when every entry went well.
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return discard(archiveProblem(out.get()));
    return {};
}

// Gives the folder itself first, as "top/", then everything the description names, and last the
// signature files.
Expected<QList<Entry>> entries(const QString& folder, const QString& top)
{
    // This also reads and hashes every file, so whatever describe refuses, such as a socket or a
    // link leading out, is never packed.
    const Expected<QByteArray> list = SignedList::describe(folder);
    if (!list)
        return list.error();
    // Taken from the disk again, because the list's mode lacks the file type and links have no
    // mode there at all.
    const auto modeOf = [](const QString& path) -> std::optional<mode_t> {
        struct stat status {};
        if (::lstat(Paths::encode(path).constData(), &status) != 0)
            return std::nullopt;
        return status.st_mode;
    };
    const QByteArray prefix = top.toUtf8() + '/';
    QList<Entry> listed;
    const auto add = [&](const QString& relative, const QByteArray& target = {}) -> Expected<void> {
        const QString path = relative.isEmpty() ? folder : folder + QLatin1Char('/') + relative;
        const std::optional<mode_t> mode = modeOf(path);
        if (!mode)
            return Error::system(errno);
        // Folders are marked by a slash at the end: with top "app", the folder "bin" becomes
        // "app/bin/" and the file "bin/run" becomes "app/bin/run".
        const QByteArray name = relative.isEmpty() ? prefix : prefix + relative.toUtf8() + (S_ISDIR(*mode) ? "/" : "");
        // Only regular files get a source path. A link carries its target as data, and a folder
        // has neither.
        listed.append({name, *mode, target, S_ISREG(*mode) ? path : QString()});
        return {};
    };
    if (Expected<void> added = add({}); !added)
        return added.error();
    // The list names every entry of the folder, each folder before what it holds.
    for (const QJsonValue& value : QJsonDocument::fromJson(*list).array()) {
        const QJsonObject entry = value.toObject();
        if (Expected<void> added = add(entry.value(QStringLiteral("path")).toString(),
                                       entry.value(QStringLiteral("target")).toString().toUtf8());
            !added)
            return added.error();
    }
    // describe leaves the signature folder out, so it is added here, the folder ahead of its
    // files. A folder that was never signed is packed without them.
    for (const QString& relative : QStringList{SignedList::folderName(),
                                    SignedList::folderName() + QStringLiteral("/dateien.json"),
                                    SignedList::folderName() + QStringLiteral("/dateien.sig")}) {
        if (FileTree::exists(folder + QLatin1Char('/') + relative)) {
            if (Expected<void> added = add(relative); !added)
                return added.error();
        }
    }
    return listed;
}

Expected<void> pack(const QString& folder, const QString& top, const QString& zip)
{
    const Expected<QList<Entry>> listed = entries(folder, top);
    if (!listed)
        return listed.error();
    return write(zip, *listed);
}

Expected<void> unpack(const QString& zip, const QString& into, const UpdateLimits::Limits& limits)
{
    // Written below a path without links, so that libarchive's refusal of links on the
    // way holds for every part of it.
    const QString root = FileTree::resolved(into);
    if (root.isEmpty())
        return problem(QStringLiteral("Zielordner fehlt: ") + into);
    // rootFd lets the room be asked of the file system that is written to. libarchive does not
    // close the descriptor it reads from, so source does; being declared before the reader, it
    // also outlives it.
    const UniqueFd rootFd(::open(Paths::encode(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const UniqueFd source(FileRead::openRegular(Paths::encode(zip)));
    if (!rootFd || !source)
        return Error{errno, SystemError::text(errno) + QStringLiteral(": ") + zip};
    // Whatever the archive claims, what it writes is counted.
    const auto tooLarge = [](const QString& what) { return Error{EFBIG, what}; };
    const auto noRoom = [&root] { return Error{ENOSPC, QStringLiteral("Kein Platz mehr neben dem Programmordner: ") + root}; };
    qint64 entries = 0;
    qint64 unpacked = 0;
    QList<std::pair<QString, QByteArray>> links;
    Archive in(archive_read_new(), archive_read_free);
    Archive out(archive_write_disk_new(), archive_write_free);
    if (!in || !out)
        return problem(QStringLiteral("Kein Archiv"));
    archive_read_support_format_zip(in.get());
    // Permissions as archived, but never set-id bits; no owners, times, attributes.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                  | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    if (archive_read_open_fd(in.get(), source.get(), size_t(kBlock)) != ARCHIVE_OK)
        return archiveProblem(in.get());
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(in.get(), &entry)) == ARCHIVE_OK) {
        // Counted before the entry is looked at, so folders and links count as well. With a limit
        // of 3 the fourth entry ends the unpacking.
        if (++entries > limits.unpackedEntries)
            return tooLarge(QStringLiteral("Mehr als %1 Einträge im Archiv").arg(limits.unpackedEntries));
        // An entry without a readable name becomes an empty one, which isSafeName refuses.
        const char* rawName = archive_entry_pathname(entry);
        const QByteArray name = rawName ? QByteArray(rawName) : QByteArray();
        if (!isSafeName(name))
            return problem(QStringLiteral("Name führt aus dem Ordner: ") + QString::fromUtf8(name));
        const mode_t type = archive_entry_filetype(entry);
        // Hard links are asked for separately, because the file type alone does not reveal them.
        if (archive_entry_hardlink(entry) || (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK))
            return problem(QStringLiteral("Weder Datei noch Ordner noch Verknüpfung: ") + QString::fromUtf8(name));
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            // The name still includes the archive's top folder, so the bound is the folder
            // unpacked into: "app/x" pointing to "../y" passes, "../../y" does not.
            if (!target || !SignedList::linkStaysInside(QString::fromUtf8(name), QByteArray(target)))
                return problem(QStringLiteral("Verknüpfung zeigt aus dem Ordner: ") + QString::fromUtf8(name));
            // Kept without a slash at the end, since linkThroughLink compares with paths joined
            // from their parts.
            links.append({QString::fromUtf8(name.endsWith('/') ? name.chopped(1) : name), QByteArray(target)});
        }
        // What an entry announces is refused before it is written, where it is too much.
        if (type == AE_IFREG && archive_entry_size_is_set(entry)) {
            const qint64 announced = archive_entry_size(entry);
            // Subtracting avoids the overflow that adding a huge announced size could cause.
            // unpacked never exceeds the limit here, so the difference is not negative: with 700
            // of 1000 used, 300 passes and 301 is refused.
            if (announced > limits.unpackedBytes - unpacked)
                return tooLarge(QStringLiteral("Archiv größer als erlaubt: ") + QString::fromUtf8(name));
            if (!UpdateLimits::fits(rootFd.get(), announced, limits.reserveBytes))
                return noRoom();
        }
        // 04755 becomes 0755; the sticky bit goes as well.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
        // Only now is the name made absolute: the checks above need it relative, as the archive
        // gives it.
        archive_entry_set_pathname(entry, QByteArray(Paths::encode(root) + '/' + name).constData());
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
            return archiveProblem(out.get());
        if (type == AE_IFREG) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int read = ARCHIVE_OK;
            while ((read = archive_read_data_block(in.get(), &block, &size, &offset)) == ARCHIVE_OK) {
                // This catches entries that announce no size or one too small. The block is
                // counted and its room checked before it is written, so nothing beyond the limit
                // reaches the disk.
                unpacked += qint64(size);
                if (unpacked > limits.unpackedBytes)
                    return tooLarge(QStringLiteral("Archiv größer als erlaubt: ") + QString::fromUtf8(name));
                if (!UpdateLimits::fits(rootFd.get(), qint64(size), limits.reserveBytes))
                    return noRoom();
                if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK)
                    return archiveProblem(out.get());
            }
            // The loop ends on anything but ARCHIVE_OK, and only ARCHIVE_EOF means the entry was
            // read whole. A damaged or cut-off entry, and even a mere warning, ends the unpacking.
            if (read != ARCHIVE_EOF)
                return archiveProblem(in.get());
        }
        // Completes the file on disk, so an error that only shows then is still reported for this
        // entry.
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
            return archiveProblem(out.get());
    }
    // The same holds for the headers: without this test, a damaged archive would look like one
    // that simply has fewer entries.
    if (status != ARCHIVE_EOF)
        return archiveProblem(in.get());
    // Links are judged by where they really lead once all of them are known.
    if (const std::optional<QString> through = SignedList::linkThroughLink(links))
        return problem(QStringLiteral("Verknüpfung führt über eine andere Verknüpfung: ") + *through);
    // Sets the folders' permissions, held back until everything is written into them.
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return archiveProblem(out.get());
    return {};
}

} // namespace UpdateArchive
