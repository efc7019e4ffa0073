#include "platform/VideoFrame.h"

#include "platform/VideoInput.h"

#include <QTransform>

#include "platform/LibAv.h"

#include <cmath>
#include <memory>

namespace VideoFrame {
namespace {

// Frames beyond this side are not converted; packets beyond this count not read.
constexpr int kMaxSide = 16384;
constexpr int kMaxPackets = 1000;

struct DecoderFreer {
    void operator()(AVCodecContext* context) const { LibAv::get()->avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { LibAv::get()->av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { LibAv::get()->av_packet_free(&packet); }
};
struct ScalerFreer {
    void operator()(SwsContext* scaler) const { LibAv::get()->sws_freeContext(scaler); }
};

QImage convert(const AVFrame& frame, int edge)
{
    if (frame.width < 1 || frame.height < 1 || frame.width > kMaxSide || frame.height > kMaxSide)
        return {};
    // Pixels that are not square are shown at their display width.
    QSize shown(frame.width, frame.height);
    if (frame.sample_aspect_ratio.num > 0 && frame.sample_aspect_ratio.den > 0)
        shown.setWidth(std::clamp(int(std::lround(frame.width * av_q2d(frame.sample_aspect_ratio))), 1, kMaxSide));
    if (shown.width() > edge || shown.height() > edge)
        shown = shown.scaled(edge, edge, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const std::unique_ptr<SwsContext, ScalerFreer> scaler(
        LibAv::get()->sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), shown.width(), shown.height(),
                       AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler)
        return {};
    QImage image(shown, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (LibAv::get()->sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) <= 0)
        return {};
    return image;
}

// Phones store portrait videos lying and a rotation beside them.
QImage upright(QImage image, const AVStream& stream)
{
    if (image.isNull())
        return image;
    size_t size = 0;
    const uint8_t* matrix = LibAv::get()->av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t))
        return image;
    const double degrees = LibAv::get()->av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (!std::isfinite(degrees))
        return image;
    // The matrix turns counter-clockwise; a quarter turn is all phones write.
    const int quarter = int(std::lround(-degrees / 90.0)) % 4;
    if (quarter == 0)
        return image;
    return image.transformed(QTransform().rotate(90.0 * quarter));
}

} // namespace

QImage nearStart(const QString& path, int edge)
{
    // Only regular files, read through a checked descriptor of our own: a pipe named
    // like a video would wait for a writer, and a second open by name would mark the
    // video as read.
    if (edge < 1)
        return {};
    const VideoInput::Format format = VideoInput::open(path);
    if (!format)
        return {};
    AVFormatContext* opened = format.get();
    if (LibAv::get()->avformat_find_stream_info(opened, nullptr) < 0)
        return {};
    const AVCodec* codec = nullptr;
    const int index = LibAv::get()->av_find_best_stream(opened, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        return {};
    const AVStream& stream = *opened->streams[index];
    const std::unique_ptr<AVCodecContext, DecoderFreer> decoder(LibAv::get()->avcodec_alloc_context3(codec));
    if (!decoder || LibAv::get()->avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0)
        return {};
    // Several thumbnails are made at once on the pool: one thread each.
    decoder->thread_count = 1;
    if (LibAv::get()->avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return {};

    double seconds = 1.0;
    if (opened->duration != AV_NOPTS_VALUE && opened->duration > 0)
        seconds = std::min(seconds, double(opened->duration) / AV_TIME_BASE / 10.0);
    const double base = av_q2d(stream.time_base);
    int64_t target = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
    if (base > 0)
        target += int64_t(seconds / base);
    // A failed seek leaves the file at its start, which serves as well.
    if (target > 0)
        LibAv::get()->av_seek_frame(opened, index, target, AVSEEK_FLAG_BACKWARD);

    const std::unique_ptr<AVPacket, PacketFreer> packet(LibAv::get()->av_packet_alloc());
    const std::unique_ptr<AVFrame, FrameFreer> frame(LibAv::get()->av_frame_alloc());
    const std::unique_ptr<AVFrame, FrameFreer> kept(LibAv::get()->av_frame_alloc());
    if (!packet || !frame || !kept)
        return {};
    bool have = false;
    // Takes the decoded frames, keeping the last; true once one at or past the target came.
    auto drain = [&] {
        while (LibAv::get()->avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            LibAv::get()->av_frame_unref(kept.get());
            LibAv::get()->av_frame_move_ref(kept.get(), frame.get());
            have = true;
            const int64_t at = kept->best_effort_timestamp;
            if (at == AV_NOPTS_VALUE || at >= target)
                return true;
        }
        return false;
    };
    bool reached = false;
    for (int read = 0; !reached && read < kMaxPackets && LibAv::get()->av_read_frame(opened, packet.get()) >= 0; ++read) {
        if (packet->stream_index == index && LibAv::get()->avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            reached = drain();
        LibAv::get()->av_packet_unref(packet.get());
    }
    // A short file ends before the target: what the decoder still holds counts too.
    if (!reached && LibAv::get()->avcodec_send_packet(decoder.get(), nullptr) >= 0)
        drain();
    if (!have)
        return {};
    return upright(convert(*kept, edge), stream);
}

} // namespace VideoFrame
