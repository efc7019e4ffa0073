/*
 * Reads HEIF pictures into QImages with libheif, from a descriptor instead of a file name.
 * isHeif() looks at the first 32 bytes only, while read() goes from context to primary handle to
 * decoded RGBA plane. A failure on the way gives a null QImage, and the unique_ptr deleters free
 * what was obtained up to then.
 */
#include "platform/HeifImage.h"

#include "platform/FileRead.h"
#include "platform/ImageWork.h"
#include "platform/Paths.h"

#include <QFile>

#include <libheif/heif.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

// libheif reads through the descriptor we opened (regular files only, O_NOATIME)
// instead of opening the file again by name, which would mark it as read. The reader
// is used while the context decodes, so it lives as long as the context.
struct DescriptorReader {
    UniqueFd fd;
    // Set by read() from fstat before libheif sees the reader; waitForFileSize() measures against
    // it.
    int64_t size = 0;

    static int64_t position(void* self)
    {
        const off_t at = ::lseek(static_cast<DescriptorReader*>(self)->fd.get(), 0, SEEK_CUR);
        return at < 0 ? 0 : int64_t(at);
    }
    static int read(void* data, size_t size, void* self)
    {
        const Expected<qint64> got = FileRead::fill(static_cast<DescriptorReader*>(self)->fd.get(),
                                                    static_cast<char*>(data), qint64(size));
        // All or nothing: a read cut short by the end of the file counts as failed.
        return got && *got == qint64(size) ? 0 : -1;
    }
    static int seek(int64_t position, void* self)
    {
        return ::lseek(static_cast<DescriptorReader*>(self)->fd.get(), off_t(position), SEEK_SET) < 0 ? -1 : 0;
    }
    static heif_reader_grow_status waitForFileSize(int64_t target, void* self)
    {
        // Nothing is waited for, as the size is fixed: with a size of 1000, target 1000 is reached
        // and 1001 lies beyond the end.
        return target <= static_cast<DescriptorReader*>(self)->size ? heif_reader_grow_status_size_reached
                                                                     : heif_reader_grow_status_size_beyond_eof;
    }
};

// The table keeps no state; the reader comes in as self, so calls on several threads can share it.
const heif_reader kReader{1, &DescriptorReader::position, &DescriptorReader::read, &DescriptorReader::seek,
                          &DescriptorReader::waitForFileSize};

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};

} // namespace

namespace HeifImage {

bool isHeif(const QString& path)
{
    const UniqueFd fd(FileRead::openRegular(Paths::encode(path)));
    if (!fd)
        return false;
    const Expected<QByteArray> head = FileRead::all(fd, 32);
    // The file starts with a four-byte box size, the type in bytes 4 to 7 and the major brand in
    // bytes 8 to 11, hence at least 12 bytes.
    if (!head || head->size() < 12 || head->mid(4, 4) != "ftyp")
        return false;
    return heif_check_filetype(reinterpret_cast<const uint8_t*>(head->constData()), int(head->size()))
        == heif_filetype_yes_supported;
}

QImage read(const QString& path, int maxSide)
{
    // Only regular files, through a checked descriptor: never a pipe.
    DescriptorReader reader{UniqueFd(FileRead::openRegular(Paths::encode(path)))};
    struct stat facts {};
    if (!reader.fd || ::fstat(reader.fd.get(), &facts) != 0)
        return {};
    reader.size = facts.st_size;
    // Declared after reader and so freed before it, as libheif reads through it while decoding.
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context)
        return {};
    heif_context_set_maximum_image_size_limit(context.get(), kMaxSide);
    if (heif_context_read_from_reader(context.get(), &kReader, &reader, nullptr).code != heif_error_Ok)
        return {};
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    // Checked before decoding, which takes four bytes a pixel: 16384 × 16384 already needs 1 GiB.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return {};
    heif_image* rawImage = nullptr;
    // Default options apply the file's rotation and mirroring.
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code
        != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, ImageFree> image(rawImage);
    int stride = 0;
    const uint8_t* data = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!data || w <= 0 || h <= 0)
        return {};
    // Borrows the plane without copying it, rows stride bytes apart. The plane goes with image at
    // return, so a picture that needs no scaling is handed out as a copy().
    const QImage decoded(data, w, h, stride, QImage::Format_RGBA8888);
    return std::max(w, h) > maxSide ? ImageWork::fitted(decoded, QSize(maxSide, maxSide)) : decoded.copy();
}

} // namespace HeifImage
