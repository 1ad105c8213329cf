// FFmpeg's libraries, loaded when the first media file needs them: linked
// into every program, they would cost each process (a command, a test)
// about 130 more shared libraries, half a second and 27 MB at start. The
// libraries are those of the headers the build used (their major versions);
// FFmpegLibrary() is null when they cannot be loaded, and then nothing that
// needs FFmpeg opens.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// The functions the media layer calls: the library, then the name.
#define KORVANIX_FFMPEG_FUNCTIONS(X)        \
    X(format, avformat_alloc_context)       \
    X(format, avformat_open_input)          \
    X(format, avformat_find_stream_info)    \
    X(format, avformat_close_input)         \
    X(format, avformat_seek_file)           \
    X(format, av_read_frame)                \
    X(format, av_seek_frame)                \
    X(format, avio_alloc_context)           \
    X(format, avio_context_free)            \
    X(codec, avcodec_find_decoder)          \
    X(codec, avcodec_find_encoder_by_name)  \
    X(codec, avcodec_alloc_context3)        \
    X(codec, avcodec_parameters_to_context) \
    X(codec, avcodec_open2)                 \
    X(codec, avcodec_free_context)          \
    X(codec, avcodec_send_packet)           \
    X(codec, avcodec_receive_frame)         \
    X(codec, avcodec_send_frame)            \
    X(codec, avcodec_receive_packet)        \
    X(codec, avcodec_flush_buffers)         \
    X(codec, av_packet_alloc)               \
    X(codec, av_packet_free)                \
    X(codec, av_packet_unref)               \
    X(codec, av_new_packet)                 \
    X(codec, av_get_bits_per_sample)        \
    X(util, av_frame_alloc)                 \
    X(util, av_frame_get_buffer)            \
    X(util, av_frame_make_writable)         \
    X(util, av_frame_free)                  \
    X(util, av_dict_set)                    \
    X(util, av_dict_set_int)                \
    X(util, av_dict_free)                   \
    X(util, av_calloc)                      \
    X(util, av_free)                        \
    X(util, av_malloc)                      \
    X(util, av_freep)                       \
    X(util, av_log_set_level)               \
    X(util, av_max_alloc)                   \
    X(util, av_rescale_q)                   \
    X(util, av_rescale)                     \
    X(util, av_rescale_rnd)                 \
    X(util, av_frame_unref)                 \
    X(util, av_frame_move_ref)              \
    X(util, av_sample_fmt_is_planar)        \
    X(util, av_get_bytes_per_sample)        \
    X(util, av_get_packed_sample_fmt)       \
    X(util, av_channel_layout_default)      \
    X(scale, sws_getCachedContext)          \
    X(scale, sws_scale)                     \
    X(scale, sws_freeContext)               \
    X(resample, swr_alloc_set_opts2)        \
    X(resample, swr_init)                   \
    X(resample, swr_convert)                \
    X(resample, swr_get_out_samples)        \
    X(resample, swr_free)

struct FFmpegFunctions {
#define KORVANIX_FFMPEG_POINTER(library, name) decltype(&::name) name;
    KORVANIX_FFMPEG_FUNCTIONS(KORVANIX_FFMPEG_POINTER)
#undef KORVANIX_FFMPEG_POINTER
};

// The functions, loaded once (safe from any thread), with FFmpeg's own
// messages silenced; null when the libraries or one of the functions are
// missing.
const FFmpegFunctions* FFmpegLibrary();
