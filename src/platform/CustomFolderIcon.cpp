#include "platform/CustomFolderIcon.h"

#include "platform/DesktopEntryEditor.h"
#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace CustomFolderIcon {

namespace {

constexpr char kDirectoryFile[] = ".directory";
const QByteArray kGroup = QByteArrayLiteral("Desktop Entry");
const QByteArray kKey = QByteArrayLiteral("Icon");
constexpr int kSide = 512;
// A ".directory" holds a few lines; anything larger is not one.
constexpr qint64 kMaxDirectoryBytes = 64 * 1024;
// Bounds for a picture found in a folder: its file, and its sides before decoding.
constexpr qint64 kMaxImageBytes = 8 * 1024 * 1024;
constexpr int kMaxImageSide = 2048;

int retryOpen(auto&& open)
{
    int fd;
    do {
        fd = open();
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The folder itself, without waiting on anything that is not one.
UniqueFd openFolder(const QString& folder)
{
    const QByteArray path = Paths::encode(folder);
    return UniqueFd(retryOpen([&] { return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK); }));
}

// The bytes of a regular file of at most maxBytes in the folder dirFd; nothing when no
// entry has that name. A link, a pipe, a device or a larger file is refused before it
// is opened, and what was opened is checked to be the same regular file.
Expected<std::optional<QByteArray>> readSmallFile(int dirFd, const char* name, qint64 maxBytes)
{
    struct stat seen {};
    if (::fstatat(dirFd, name, &seen, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return std::optional<QByteArray>();
        return Error::system(errno);
    }
    if (!S_ISREG(seen.st_mode) || seen.st_size > maxBytes)
        return Error::message(QStringLiteral("„%1“ ist keine kleine gewöhnliche Datei.").arg(Paths::decode(name)));
    const UniqueFd fd(retryOpen(
        [&] { return ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY); }));
    if (!fd)
        return Error::system(errno);
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0)
        return Error::system(errno);
    if (!S_ISREG(opened.st_mode) || opened.st_ino != seen.st_ino || opened.st_dev != seen.st_dev)
        return Error::message(QStringLiteral("„%1“ wurde beim Lesen ersetzt.").arg(Paths::decode(name)));
    // One byte past the limit shows a file that grew since it was looked at.
    Expected<QByteArray> bytes = FileRead::all(fd, maxBytes + 1);
    if (!bytes)
        return bytes.error();
    if (bytes->size() > maxBytes)
        return Error::message(QStringLiteral("„%1“ ist zu groß.").arg(Paths::decode(name)));
    return std::optional<QByteArray>(std::move(*bytes));
}

// Writes bytes to a new hidden file beside name in dirFd and returns its name; the
// caller renames it into place. mode, when given, is set exactly (the umask aside).
Expected<QByteArray> writeTemporary(int dirFd, const QByteArray& name, const QByteArray& bytes,
                                    std::optional<mode_t> mode)
{
    return FileWrite::beside(dirFd, name, bytes, mode.value_or(0644),
                             mode ? FileWrite::ModeIs::exact : FileWrite::ModeIs::lessUmask);
}

Expected<void> renameInto(int dirFd, const QByteArray& from, const char* to)
{
    if (::renameat(dirFd, from.constData(), dirFd, to) != 0)
        return Error::system(errno);
    return {};
}

// Replaces name in dirFd by bytes, or removes it when bytes is nothing.
Expected<void> replace(int dirFd, const char* name, const std::optional<QByteArray>& bytes, std::optional<mode_t> mode)
{
    if (!bytes) {
        if (::unlinkat(dirFd, name, 0) != 0 && errno != ENOENT)
            return Error::system(errno);
        return {};
    }
    return FileWrite::replace(dirFd, name, *bytes, mode.value_or(0644),
                              mode ? FileWrite::ModeIs::exact : FileWrite::ModeIs::lessUmask);
}

Expected<QByteArray> encodedPng(const QImage& image)
{
    QImage square(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    if (!image.isNull()) {
        const QSize fitted = image.size().scaled(kSide, kSide, Qt::KeepAspectRatio);
        QPainter painter(&square);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint((kSide - fitted.width()) / 2, (kSide - fitted.height()) / 2), fitted), image);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!square.save(&buffer, "PNG"))
        return Error::message(QStringLiteral("Das Ordnersymbol konnte nicht als Bild gespeichert werden."));
    return bytes;
}

// A folder opened for changing its icon, with what its ".directory" holds.
struct OpenFolder {
    UniqueFd dir;
    std::optional<QByteArray> bytes; // nothing: the folder has no ".directory"
    std::optional<mode_t> mode;
};

Expected<OpenFolder> openForChange(const QString& folder)
{
    OpenFolder opened{openFolder(folder), std::nullopt, std::nullopt};
    if (!opened.dir)
        return Error::system(errno);
    Expected<std::optional<QByteArray>> bytes = readSmallFile(opened.dir.get(), kDirectoryFile, kMaxDirectoryBytes);
    if (!bytes)
        return bytes.error();
    opened.bytes = std::move(*bytes);
    struct stat facts {};
    if (opened.bytes && ::fstatat(opened.dir.get(), kDirectoryFile, &facts, AT_SYMLINK_NOFOLLOW) == 0)
        opened.mode = facts.st_mode & 07777;
    return opened;
}

std::optional<QByteArray> iconValue(int dirFd)
{
    const Expected<std::optional<QByteArray>> bytes = readSmallFile(dirFd, kDirectoryFile, kMaxDirectoryBytes);
    if (!bytes || !*bytes)
        return std::nullopt;
    std::optional<QByteArray> value = DesktopEntryEditor(**bytes).value(kGroup, kKey);
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

// The path of a picture named by an Icon value, as components below the folder; nothing
// for a path outside it or one that climbs with "..".
std::optional<QStringList> componentsInside(const QString& folder, const QString& value)
{
    QString relative = value;
    if (value.startsWith(u'/')) {
        const QString base = Paths::standardized(folder);
        if (value.split(u'/').contains(QStringLiteral("..")) || !Paths::isInside(Paths::standardized(value), base))
            return std::nullopt;
        relative = Paths::below(Paths::standardized(value), base);
    }
    QStringList components;
    for (const QString& part : relative.split(u'/')) {
        if (part == u"..")
            return std::nullopt;
        if (!part.isEmpty() && part != u".")
            components.append(part);
    }
    if (components.isEmpty())
        return std::nullopt;
    return components;
}

std::optional<QImage> readPicture(int folderFd, const QStringList& components)
{
    UniqueFd walked;
    int current = folderFd;
    for (qsizetype i = 0; i + 1 < components.size(); ++i) {
        const QByteArray name = Paths::encode(components.at(i));
        UniqueFd next(retryOpen([&] {
            return ::openat(current, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        }));
        if (!next)
            return std::nullopt;
        walked = std::move(next);
        current = walked.get();
    }
    const Expected<std::optional<QByteArray>> bytes =
        readSmallFile(current, Paths::encode(components.last()).constData(), kMaxImageBytes);
    if (!bytes || !*bytes)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(**bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The sides are read from the header first: a small file may announce a huge image.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxImageSide || size.height() > kMaxImageSide)
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

Expected<void> write(const QString& folder, const QImage& image)
{
    const Expected<OpenFolder> old = openForChange(folder);
    if (!old)
        return old.error();
    const UniqueFd& dir = old->dir;
    const Expected<QByteArray> png = encodedPng(image);
    if (!png)
        return png.error();
    DesktopEntryEditor entry(old->bytes.value_or(QByteArray()));
    entry.setValue(kGroup, kKey, QByteArrayLiteral("./") + kImageName);

    // Both files are complete on disk before either takes its place.
    const Expected<QByteArray> picture = writeTemporary(dir.get(), kImageName, *png, std::nullopt);
    if (!picture)
        return picture.error();
    const Expected<QByteArray> directory = writeTemporary(dir.get(), kDirectoryFile, entry.bytes(), old->mode);
    if (!directory) {
        ::unlinkat(dir.get(), picture->constData(), 0);
        return directory.error();
    }
    struct stat facts {};
    const bool hadPicture = ::fstatat(dir.get(), kImageName, &facts, AT_SYMLINK_NOFOLLOW) == 0;
    if (const Expected<void> renamed = renameInto(dir.get(), *picture, kImageName); !renamed) {
        ::unlinkat(dir.get(), picture->constData(), 0);
        ::unlinkat(dir.get(), directory->constData(), 0);
        return renamed;
    }
    if (const Expected<void> renamed = renameInto(dir.get(), *directory, kDirectoryFile); !renamed) {
        ::unlinkat(dir.get(), directory->constData(), 0);
        if (!hadPicture)
            ::unlinkat(dir.get(), kImageName, 0);
        return renamed;
    }
    return {};
}

Expected<void> remove(const QString& folder)
{
    const Expected<OpenFolder> old = openForChange(folder);
    if (!old)
        return old.error();
    const UniqueFd& dir = old->dir;
    if (old->bytes) {
        DesktopEntryEditor entry(*old->bytes);
        if (entry.remove(kGroup, kKey)) {
            const std::optional<QByteArray> kept = entry.hasKeys() ? std::optional(entry.bytes()) : std::nullopt;
            if (const Expected<void> replaced = replace(dir.get(), kDirectoryFile, kept, old->mode); !replaced)
                return replaced;
        }
    }
    return replace(dir.get(), kImageName, std::nullopt, std::nullopt);
}

bool isSet(const QString& folder)
{
    const UniqueFd dir = openFolder(folder);
    return dir && iconValue(dir.get());
}

std::optional<Named> read(const QString& folder)
{
    const UniqueFd dir = openFolder(folder);
    if (!dir)
        return std::nullopt;
    const std::optional<QByteArray> raw = iconValue(dir.get());
    if (!raw)
        return std::nullopt;
    const QString value = QString::fromUtf8(*raw);
    // A name without a slash is a theme icon; whether the theme has it is the caller's
    // question.
    if (!value.contains(u'/'))
        return Named{value, {}};
    const std::optional<QStringList> components = componentsInside(folder, value);
    if (!components)
        return std::nullopt;
    std::optional<QImage> image = readPicture(dir.get(), *components);
    if (!image)
        return std::nullopt;
    return Named{{}, std::move(*image)};
}

} // namespace CustomFolderIcon
