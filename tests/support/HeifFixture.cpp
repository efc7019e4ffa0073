/*
 * Encodes a picture as HEVC with libheif and writes it to a file; the first failed check clears
 * ok, which skips the later steps but not the cleanup.
 */
#include "support/HeifFixture.h"

#include "platform/Paths.h"

#include <libheif/heif.h>

#include <cstring>

namespace TestSupport {

bool writeHeic(const QImage& picture, const QString& path)
{
    // Four bytes per pixel in R, G, B, A order, to match the interleaved plane filled below.
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    bool ok = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok;
    heif_image* image = nullptr;
    if (ok)
        ok = heif_image_create(rgba.width(), rgba.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &image)
                 .code
            == heif_error_Ok;
    if (ok) {
        heif_image_add_plane(image, heif_channel_interleaved, rgba.width(), rgba.height(), 8);
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        // Row by row, as stride may exceed the pixel bytes: at width 50 each row copies 200 bytes,
        // whatever the stride.
        for (int y = 0; y < rgba.height(); ++y)
            std::memcpy(plane + y * stride, rgba.constScanLine(y), size_t(rgba.width()) * 4);
        heif_encoding_options* options = heif_encoding_options_alloc();
        // The rows were copied unturned; the quarter turn is requested only here.
        options->image_orientation = heif_orientation_rotate_90_cw;
        ok = heif_context_encode_image(context, image, encoder, options, nullptr).code == heif_error_Ok
            && heif_context_write_to_file(context, Paths::encode(path).constData()).code == heif_error_Ok;
        heif_encoding_options_free(options);
        heif_image_release(image);
    }
    // Still null when no HEVC encoder was found.
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return ok;
}

} // namespace TestSupport
