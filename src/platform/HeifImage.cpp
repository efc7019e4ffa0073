#include "platform/HeifImage.h"

#include "platform/FileRead.h"
#include "platform/Paths.h"

#include <QFile>

#include <libheif/heif.h>

#include <fcntl.h>

#include <algorithm>
#include <memory>

namespace {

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
    if (!head || head->size() < 12 || head->mid(4, 4) != "ftyp")
        return false;
    return heif_check_filetype(reinterpret_cast<const uint8_t*>(head->constData()), int(head->size()))
        == heif_filetype_yes_supported;
}

QImage read(const QString& path, int maxSide)
{
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context)
        return {};
    heif_context_set_maximum_image_size_limit(context.get(), kMaxSide);
    // libheif opens by name: through the checked descriptor, never a pipe.
    const UniqueFd fd(FileRead::openRegular(Paths::encode(path)));
    if (!fd
        || heif_context_read_from_file(context.get(), FileRead::descriptorPath(fd.get()).constData(), nullptr).code
        != heif_error_Ok)
        return {};
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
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
    QImage result = QImage(data, w, h, stride, QImage::Format_RGBA8888).copy();
    if (std::max(w, h) > maxSide)
        result = result.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return result;
}

} // namespace HeifImage
