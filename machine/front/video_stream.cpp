#include "machine/front/video_stream.h"

extern "C" {
#include <libavutil/opt.h>
}

#include "machine/vga.h"

namespace machine {
namespace {

constexpr int kRunSoundRate = 44100;
// One VGA frame: 800 x 449 dots at 25.175 MHz, 1796 / 125875 s exactly.
constexpr AVRational kFrameTime = {int(kDotsPerLine * kLinesPerFrame / 200),
                                   int(kDotClockHz / 200)};
static_assert(kDotsPerLine * kLinesPerFrame % 200 == 0 && kDotClockHz % 200 == 0);
// The sound's packets when the encoder leaves their length open (PCM): 1024 samples, 23 ms.
constexpr int kPcmPacketSamples = 1024;

std::string Failed(const std::string& step, int code) { return step + ": " + AvError(code); }

// The encoder's track in the container, and the reused frame and packet.
std::string AddStream(AVFormatContext* format, OutputStream& out) {
  if (format->oformat->flags & AVFMT_GLOBALHEADER) out.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  out.stream = avformat_new_stream(format, nullptr);
  if (!out.stream) return "cannot add a stream to the file";
  out.stream->time_base = out.codec->time_base;
  out.packet = av_packet_alloc();
  out.frame = av_frame_alloc();
  if (!out.packet || !out.frame) return "out of memory";
  return "";
}

std::string OpenEncoder(OutputStream& out, const AVCodec* codec, const char* what,
                        AVDictionary** options) {
  int status = avcodec_open2(out.codec, codec, options);
  if (status < 0) return Failed(std::string("cannot open the ") + what + " encoder " + codec->name,
                                status);
  status = avcodec_parameters_from_context(out.stream->codecpar, out.codec);
  if (status < 0) return Failed(std::string("cannot describe the ") + what + " stream", status);
  return "";
}

const AVCodec* FindEncoder(const char* name, std::string& error) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (!codec) error = std::string("FFmpeg's libraries have no encoder ") + name;
  return codec;
}

// Everything the encoder has ready, to the muxer.
std::string Drain(AVFormatContext* format, OutputStream& out) {
  int status;
  while ((status = avcodec_receive_packet(out.codec, out.packet)) == 0) {
    av_packet_rescale_ts(out.packet, out.codec->time_base, out.stream->time_base);
    out.packet->stream_index = out.stream->index;
    status = av_interleaved_write_frame(format, out.packet);  // takes the packet's data
    if (status < 0) return Failed("cannot write", status);
  }
  if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return "";
  return Failed("cannot encode", status);
}

std::string Encode(AVFormatContext* format, OutputStream& out, AVFrame* frame) {
  const int status = avcodec_send_frame(out.codec, frame);
  if (status < 0) return Failed("cannot encode", status);
  return Drain(format, out);
}

// One packet's worth of queued sound, `samples` long, to the encoder.
std::string EncodeQueuedSound(AVFormatContext* format, OutputStream& out, int samples) {
  AVFrame* f = out.frame;
  int status = av_frame_make_writable(f);
  if (status < 0) return Failed("no room for the sound", status);
  f->nb_samples = samples;
  if (av_audio_fifo_read(out.sound_queue, reinterpret_cast<void**>(f->data), samples) != samples)
    return "the sound's queue came up short";
  f->pts = out.next_pts;
  out.next_pts += samples;
  return Encode(format, out, f);
}

}  // namespace

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

std::string OpenPictureStream(AVFormatContext* format, const PictureForm& form, OutputStream& out) {
  std::string error;
  // Lossless: H.264's lossless mode (quantiser 0) on the RGB planes, the DAC's colours exactly with
  // no luma and chroma in between. Its fastest preset costs less than half the CPU of FFV1 on the
  // demonstration, mostly because a frame that changes little costs little. A key frame each
  // second keeps seeking to a chapter quick.
  const char* name = !form.share ? "libx264rgb" : form.vp9 ? "libvpx-vp9" : "libx264";
  const AVCodec* codec = FindEncoder(name, error);
  if (!codec) return error;
  AVCodecContext* c = out.codec = avcodec_alloc_context3(codec);
  if (!c) return "out of memory";
  c->width = form.width;
  c->height = form.height;
  c->time_base = kFrameTime;
  c->framerate = av_inv_q(kFrameTime);
  c->sample_aspect_ratio = form.sample_aspect;
  AVDictionary* options = nullptr;
  if (!form.share) {
    c->pix_fmt = AV_PIX_FMT_RGB24;
    c->gop_size = 70;
    av_dict_set(&options, "preset", "ultrafast", 0);
    av_dict_set(&options, "qp", "0", 0);
  } else {
    // The settings were chosen by measuring the whole demonstration (tests/bench/video_run.sh):
    // size, CPU time and SSIM against the lossless frames; mode 13h's pixels are 2 x 2 blocks
    // that 4:2:0's chroma samples cover exactly. A key frame every 4 s keeps a seek to a
    // chapter quick in a browser.
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = 280;
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_SMPTE170M;  // swscale's own matrix, said so for the players
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_IEC61966_2_1;
    if (form.vp9) {
      av_dict_set(&options, "deadline", "realtime", 0);
      av_dict_set(&options, "cpu-used", "8", 0);
      av_dict_set(&options, "row-mt", "1", 0);
      av_dict_set(&options, "crf", "32", 0);
      c->bit_rate = 0;
    } else {
      // veryfast with its cheapest motion search: at crf 22 the whole demonstration is 57 MB of
      // pictures for 46 CPU-s of encoding, SSIM 0.971 in Y'CbCr (0.927 in RGB, where 4:2:0 alone
      // at this size gives 0.982); the table of the settings tried is in README.
      c->profile = FF_PROFILE_H264_HIGH;
      av_dict_set(&options, "preset", "veryfast", 0);
      av_dict_set(&options, "tune", "ssim", 0);
      av_dict_set(&options, "x264-params", "me=dia:subme=1", 0);
      av_dict_set(&options, "crf", "22", 0);
    }
  }
  if (!(error = AddStream(format, out)).empty()) return error;
  out.stream->sample_aspect_ratio = form.sample_aspect;
  // Matroska's timestamps are whole milliseconds: the frame rate goes in its own field (the
  // track's default duration), so players see 70.086 frames a second, not 14 and 15 ms steps.
  out.stream->avg_frame_rate = c->framerate;
  error = OpenEncoder(out, codec, "picture", &options);
  av_dict_free(&options);
  if (!error.empty()) return error;
  out.frame->format = c->pix_fmt;
  out.frame->width = c->width;
  out.frame->height = c->height;
  if (const int status = av_frame_get_buffer(out.frame, 0); status < 0)
    return Failed("no room for a picture", status);
  if (c->pix_fmt == AV_PIX_FMT_RGB24) return "";
  // Each picture's pixel comes from one of the frame's, never a blend of neighbours.
  out.picture_converter = sws_getContext(c->width, c->height, AV_PIX_FMT_RGB24, c->width,
                                         c->height, c->pix_fmt, SWS_POINT | SWS_ACCURATE_RND,
                                         nullptr, nullptr, nullptr);
  if (!out.picture_converter) return "cannot convert the pictures to the encoder's planes";
  out.rgb.resize(size_t(c->width) * c->height * 3);
  return "";
}

std::string OpenSoundStream(AVFormatContext* format, SoundCodec which, OutputStream& out) {
  std::string error;
  const char* name = which == SoundCodec::kPcm ? "pcm_s16le" : which == SoundCodec::kAac ? "aac"
                                                                                         : "libopus";
  const AVCodec* codec = FindEncoder(name, error);
  if (!codec) return error;
  AVCodecContext* c = out.codec = avcodec_alloc_context3(codec);
  if (!c) return "out of memory";
  // Opus is coded at 48 kHz only; the others keep the recording's rate.
  c->sample_rate = which == SoundCodec::kOpus ? 48000 : kRunSoundRate;
  c->sample_fmt = which == SoundCodec::kPcm   ? AV_SAMPLE_FMT_S16
                  : which == SoundCodec::kAac ? AV_SAMPLE_FMT_FLTP
                                              : AV_SAMPLE_FMT_FLT;
  if (which != SoundCodec::kPcm) c->bit_rate = 112000;  // 2.5 MB for the whole demonstration
  av_channel_layout_default(&c->ch_layout, 2);
  c->time_base = AVRational{1, c->sample_rate};
  if (!(error = AddStream(format, out)).empty()) return error;
  if (!(error = OpenEncoder(out, codec, "sound", nullptr)).empty()) return error;
  out.sound_packet_samples = c->frame_size > 0 ? c->frame_size : kPcmPacketSamples;
  AVFrame* f = out.frame;
  f->format = c->sample_fmt;
  f->sample_rate = c->sample_rate;
  if (const int status = av_channel_layout_copy(&f->ch_layout, &c->ch_layout); status < 0)
    return Failed("no room for the sound", status);
  f->nb_samples = out.sound_packet_samples;
  if (const int status = av_frame_get_buffer(f, 0); status < 0)
    return Failed("no room for the sound", status);
  AVChannelLayout stereo;
  av_channel_layout_default(&stereo, 2);
  int status = swr_alloc_set_opts2(&out.sound_converter, &c->ch_layout, c->sample_fmt,
                                   c->sample_rate, &stereo, AV_SAMPLE_FMT_S16, kRunSoundRate, 0,
                                   nullptr);
  if (status >= 0) status = swr_init(out.sound_converter);
  if (status < 0) return Failed("cannot convert the sound to the encoder's samples", status);
  out.sound_queue = av_audio_fifo_alloc(c->sample_fmt, 2, out.sound_packet_samples * 4);
  if (!out.sound_queue) return "out of memory";
  return "";
}

uint8_t* PictureRows(OutputStream& out, int& stride) {
  if (out.picture_converter) {
    stride = out.codec->width * 3;
    return out.rgb.data();
  }
  stride = out.frame->linesize[0];
  return out.frame->data[0];
}

std::string WritePicture(AVFormatContext* format, OutputStream& out, int64_t number) {
  // The encoder may still hold the frame's buffers from the last picture: a fresh one then.
  const int status = av_frame_make_writable(out.frame);
  if (status < 0) return Failed("no room for a picture", status);
  if (out.picture_converter) {
    const uint8_t* rows[1] = {out.rgb.data()};
    const int stride[1] = {out.codec->width * 3};
    sws_scale(out.picture_converter, rows, stride, 0, out.codec->height, out.frame->data,
              out.frame->linesize);
  }
  out.frame->pts = number;
  return Encode(format, out, out.frame);
}

std::string WriteSound(AVFormatContext* format, OutputStream& out, const int16_t* stereo,
                       size_t frames) {
  const int room = swr_get_out_samples(out.sound_converter, int(frames));
  if (room < 0) return Failed("cannot convert the sound", room);
  uint8_t** converted = nullptr;
  int status = av_samples_alloc_array_and_samples(&converted, nullptr, 2, room,
                                                  out.codec->sample_fmt, 0);
  if (status < 0) return Failed("no room for the sound", status);
  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(stereo)};
  const int got = swr_convert(out.sound_converter, converted, room, in, int(frames));
  std::string error;
  if (got < 0) {
    error = Failed("cannot convert the sound", got);
  } else if (av_audio_fifo_write(out.sound_queue, reinterpret_cast<void**>(converted), got) !=
             got) {
    error = "no room for the sound";
  }
  av_freep(&converted[0]);
  av_freep(&converted);
  while (error.empty() && av_audio_fifo_size(out.sound_queue) >= out.sound_packet_samples)
    error = EncodeQueuedSound(format, out, out.sound_packet_samples);
  return error;
}

std::string FinishStream(AVFormatContext* format, OutputStream& out) {
  std::string error;
  if (out.sound_queue) {
    // What the resampler still holds, then the last packet, shorter than the others.
    uint8_t** rest = nullptr;
    const int room = swr_get_out_samples(out.sound_converter, 0);
    if (room > 0 &&
        av_samples_alloc_array_and_samples(&rest, nullptr, 2, room, out.codec->sample_fmt, 0) >= 0) {
      const int got = swr_convert(out.sound_converter, rest, room, nullptr, 0);
      if (got > 0) av_audio_fifo_write(out.sound_queue, reinterpret_cast<void**>(rest), got);
      av_freep(&rest[0]);
      av_freep(&rest);
    }
    while (error.empty() && av_audio_fifo_size(out.sound_queue) > 0)
      error = EncodeQueuedSound(format, out,
                                std::min(av_audio_fifo_size(out.sound_queue),
                                         out.sound_packet_samples));
  }
  if (!error.empty()) return error;
  return Encode(format, out, nullptr);
}

void CloseStream(OutputStream& out) {
  avcodec_free_context(&out.codec);
  av_frame_free(&out.frame);
  av_packet_free(&out.packet);
  sws_freeContext(out.picture_converter);
  swr_free(&out.sound_converter);
  if (out.sound_queue) av_audio_fifo_free(out.sound_queue);
  out = OutputStream();
}

}  // namespace machine
