#pragma once

// The functions of FFmpeg's libraries (libavformat, libavcodec, libswscale, libavutil)
// that the video readers use, loaded the first time a video is read rather than when
// the program starts: with the libraries they load in turn they are about a hundred
// shared libraries, whose loading took a third of the program's start. Only the video
// readers include this; they are the only users of those libraries.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#define ORVALIS_LIBAV_FUNCTIONS(X)                                                                                     \
    X(av_dict_get)                                                                                                     \
    X(av_display_rotation_get)                                                                                         \
    X(av_find_best_stream)                                                                                             \
    X(av_frame_alloc)                                                                                                  \
    X(av_frame_free)                                                                                                   \
    X(av_frame_move_ref)                                                                                               \
    X(av_frame_unref)                                                                                                  \
    X(av_free)                                                                                                         \
    X(av_freep)                                                                                                        \
    X(av_log_set_level)                                                                                                \
    X(av_malloc)                                                                                                       \
    X(av_packet_alloc)                                                                                                 \
    X(av_packet_free)                                                                                                  \
    X(av_packet_unref)                                                                                                 \
    X(av_read_frame)                                                                                                   \
    X(av_seek_frame)                                                                                                   \
    X(av_stream_get_side_data)                                                                                         \
    X(avcodec_alloc_context3)                                                                                          \
    X(avcodec_free_context)                                                                                            \
    X(avcodec_open2)                                                                                                   \
    X(avcodec_parameters_to_context)                                                                                   \
    X(avcodec_receive_frame)                                                                                           \
    X(avcodec_send_packet)                                                                                             \
    X(avformat_alloc_context)                                                                                          \
    X(avformat_close_input)                                                                                            \
    X(avformat_find_stream_info)                                                                                       \
    X(avformat_open_input)                                                                                             \
    X(avio_alloc_context)                                                                                              \
    X(avio_context_free)                                                                                               \
    X(sws_freeContext)                                                                                                 \
    X(sws_getContext)                                                                                                  \
    X(sws_scale)

struct LibAv {
#define ORVALIS_LIBAV_MEMBER(name) decltype(&::name) name = nullptr;
    ORVALIS_LIBAV_FUNCTIONS(ORVALIS_LIBAV_MEMBER)
#undef ORVALIS_LIBAV_MEMBER

    // The functions, the libraries loaded on the first call (from any thread); null
    // when a library or one of its functions is missing, which the readers take as a
    // video they cannot read.
    static const LibAv* get();
};
