#include "machine/front/video_output.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "machine/frame_capture.h"
#include "machine/machine.h"
#include "machine/output_file.h"
#include "machine/run_settings.h"

namespace machine {
namespace {

constexpr int kSoundRate = 44100;
// One VGA frame: 800 x 449 dots at 25.175 MHz, 1796 / 125875 s exactly.
constexpr AVRational kFrameTime = {int(kDotsPerLine * kLinesPerFrame / 200),
                                   int(kDotClockHz / 200)};
static_assert(kDotsPerLine * kLinesPerFrame % 200 == 0 && kDotClockHz % 200 == 0);
constexpr int kDots = 640, kLines = 400;  // what the VGA scans out in both modes
constexpr size_t kFrameMessageBytes = sizeof(VgaFrame);

struct Chapter {
  uint64_t start;  // machine time
  std::string title;
};

struct Video {
  std::string path;
  int scale = 0;  // 0: 640 x 400 stored as 4:3; N: 640N x 480N square pixels
  bool share = false;
  int width = kDots, height = kLines;

  OutputFile file;
  AVFormatContext* format = nullptr;
  AVCodecContext* picture_codec = nullptr;
  AVCodecContext* sound_codec = nullptr;
  AVStream* picture_stream = nullptr;
  AVStream* sound_stream = nullptr;
  SwsContext* converter = nullptr;
  AVFrame* picture = nullptr;
  std::vector<uint8_t> rgb;  // the shared form's frame as shown, before its pixel format
  std::vector<int> source_x;  // for each column of the video, the byte of its source pixel in a row

  int pipe_read = -1, pipe_write = -1;
  std::thread encoder;
  std::atomic<bool> stopping{false};  // the end of the frames has been sent
  std::mutex mutex;  // the muxer, the error and the chapters: fed by the encoder and sound threads
  std::string error;
  std::vector<Chapter> chapters;
  uint64_t frames_written = 0;
  uint64_t sound_frames = 0;
  int64_t started_ns = 0, progress_ns = 0;
  bool progress_shown = false;
  std::string summary;
};

Video* video = nullptr;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Under video->mutex. The first failure is the one reported.
void FailLocked(const std::string& why) {
  if (video->error.empty()) video->error = why;
}

int WriteToFile(void* opaque, uint8_t* data, int size) {
  FILE* f = static_cast<FILE*>(opaque);
  if (std::fwrite(data, 1, size_t(size), f) != size_t(size)) return AVERROR(errno ? errno : EIO);
  return size;
}

int64_t SeekInFile(void* opaque, int64_t offset, int whence) {
  FILE* f = static_cast<FILE*>(opaque);
  if (whence == AVSEEK_SIZE) return -1;
  if (fseeko(f, offset, whence & ~AVSEEK_FORCE) != 0) return AVERROR(errno);
  return ftello(f);
}

// Under video->mutex: everything the codec has ready goes to the muxer.
bool DrainCodecLocked(AVCodecContext* codec, AVStream* stream) {
  AVPacket* packet = av_packet_alloc();
  int status;
  while ((status = avcodec_receive_packet(codec, packet)) == 0) {
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    status = av_interleaved_write_frame(video->format, packet);
    if (status < 0) {
      FailLocked("cannot write: " + AvError(status));
      break;
    }
  }
  av_packet_free(&packet);
  return status == AVERROR(EAGAIN) || status == AVERROR_EOF;
}

// The picture of a frame in the video's size: mode 13h's 320 x 200 pixels and text mode's 640 x 400
// dots both cover the scanned-out 640 x 400, then the scale applies. Written as packed RGB rows
// `stride` bytes apart; a row that shows the same source line as the one above is a copy of it.
void Fit(const ScreenImage& image, uint8_t* out, int stride) {
  const int w = video->width, h = video->height;
  std::vector<int>& source_x = video->source_x;
  source_x.resize(size_t(w));
  for (int x = 0; x < w; ++x) source_x[size_t(x)] = x * image.width / w * 3;
  int previous_y = -1;
  for (int y = 0; y < h; ++y, out += stride) {
    const int line = video->scale ? y * kLines / h : y;
    const int source_y = line * image.height / kLines;
    if (source_y == previous_y) {
      memcpy(out, out - stride, size_t(w) * 3);
      continue;
    }
    previous_y = source_y;
    const uint8_t* in = &image.rgb[size_t(source_y) * image.width * 3];
    for (int x = 0; x < w; ++x) memcpy(out + x * 3, in + source_x[size_t(x)], 3);
  }
}

// Mode 13h at the plain size, the frames of most of the demonstration, straight into the codec's
// rows: each pixel two dots wide and two rows high, in the colours RenderScreen gives it.
void FitMode13(const VgaFrame& frame, uint8_t* out, int stride) {
  uint8_t colours[256][3];
  for (int i = 0; i < 256; ++i) {
    const Rgb c = DacColour(frame.vga, uint8_t(i));
    colours[i][0] = c.r;
    colours[i][1] = c.g;
    colours[i][2] = c.b;
  }
  for (int y = 0; y < 200; ++y, out += 2 * stride) {
    const uint8_t* in = frame.video_memory + y * 320;
    uint8_t* dot = out;
    for (int x = 0; x < 320; ++x, dot += 6) {
      memcpy(dot, colours[in[x]], 3);
      memcpy(dot + 3, colours[in[x]], 3);
    }
    memcpy(out + stride, out, size_t(kDots) * 3);
  }
}

void EncodePicture(const VgaFrame& frame) {
  if (av_frame_make_writable(video->picture) < 0) {
    std::lock_guard<std::mutex> lock(video->mutex);
    FailLocked("out of memory");
    return;
  }
  if (video->converter) {  // the shared form: RGB, then the codec's luma and chroma
    Fit(RenderFrame(frame), video->rgb.data(), video->width * 3);
    const uint8_t* source[1] = {video->rgb.data()};
    const int source_stride[1] = {video->width * 3};
    sws_scale(video->converter, source, source_stride, 0, video->height, video->picture->data,
              video->picture->linesize);
  } else if (frame.vga.mode == 0x13 && video->scale == 0) {  // lossless: RGB rows as they are
    FitMode13(frame, video->picture->data[0], video->picture->linesize[0]);
  } else {
    Fit(RenderFrame(frame), video->picture->data[0], video->picture->linesize[0]);
  }
  video->picture->pts = int64_t(frame.number);
  int status = avcodec_send_frame(video->picture_codec, video->picture);
  std::lock_guard<std::mutex> lock(video->mutex);
  if (status < 0) {
    FailLocked("cannot encode a picture: " + AvError(status));
    return;
  }
  DrainCodecLocked(video->picture_codec, video->picture_stream);
}

void ShowProgress(uint64_t frame_number, bool last) {
  const int64_t now = MonotonicNs();
  if (!last && now - video->progress_ns < 250000000) return;
  video->progress_ns = now;
  const double song = double(frame_number + 1) * kFrameTime.num / kFrameTime.den;
  const double wall = double(now - video->started_ns) / 1e9;
  const bool terminal = isatty(STDERR_FILENO);
  if (!terminal && !last) return;  // a log gets the final line only
  fprintf(stderr, "%svideo: %d:%04.1f of the song, %llu frames, %.1fx real time%s%s",
          terminal ? "\r" : "", int(song / 60), song - 60 * int(song / 60),
          static_cast<unsigned long long>(video->frames_written), wall > 0 ? song / wall : 0.0,
          terminal ? "\033[K" : "", last ? "\n" : "");
  video->progress_shown = true;
}

// After a broken frame the stream cannot be followed again; it is still read, so that no program
// of the run waits on a full pipe, until the run's end has been sent and the pipe is empty.
void DiscardFrames() {
  static char scrap[1 << 16];
  for (;;) {
    pollfd readable = {video->pipe_read, POLLIN, 0};
    if (poll(&readable, 1, 50) > 0) {
      if (read(video->pipe_read, scrap, sizeof scrap) <= 0) return;
    } else if (video->stopping.load()) {
      return;
    }
  }
}

void RunEncoder() {
  static VgaFrame frame;
  uint64_t expected = 0;
  bool first = true;
  for (;;) {
    FrameRead read = ReadVgaFrame(video->pipe_read, frame);
    if (read == FrameRead::kEnd) break;
    if (read == FrameRead::kBroken) {
      {
        std::lock_guard<std::mutex> lock(video->mutex);
        FailLocked("the frames broke off (a program of the run ended in the middle of one)");
      }
      DiscardFrames();
      return;
    }
    bool failed;
    {
      std::lock_guard<std::mutex> lock(video->mutex);
      if (!first && frame.number != expected)
        FailLocked("frame " + std::to_string(expected) + " is missing");
      failed = !video->error.empty();
    }
    first = false;
    expected = frame.number + 1;
    if (failed) continue;  // keep taking frames, so the run goes on to its end
    EncodePicture(frame);
    ++video->frames_written;
    ShowProgress(frame.number, false);
  }
  if (!first) ShowProgress(expected - 1, true);
}

// Lossless: H.264's lossless mode (quantiser 0) on the RGB planes, the DAC's colours exactly with no
// luma and chroma in between, which common players show. Its fastest preset costs less than half
// the CPU of FFV1 on the demonstration, mostly because a frame that changes little costs little;
// the file is about twice as big. A key frame each second keeps seeking to a chapter quick.
const char* PictureCodecName() {
  return video->share ? "libx264" : "libx264rgb";
}

bool OpenPictureCodec() {
  const AVCodec* codec = avcodec_find_encoder_by_name(PictureCodecName());
  if (!codec) {
    video->error = std::string("FFmpeg's libraries have no ") + PictureCodecName();
    return false;
  }
  AVCodecContext* c = video->picture_codec = avcodec_alloc_context3(codec);
  c->width = video->width;
  c->height = video->height;
  c->time_base = kFrameTime;
  c->framerate = av_inv_q(kFrameTime);
  // 640 x 400 dots on a 4:3 screen: each is 5/6 as wide as high.
  c->sample_aspect_ratio = video->scale ? AVRational{1, 1} : AVRational{5, 6};
  if (video->share) {
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = 700;
    av_opt_set(c->priv_data, "preset", "veryfast", 0);
    av_opt_set(c->priv_data, "crf", "18", 0);
  } else {
    c->pix_fmt = AV_PIX_FMT_RGB24;
    c->gop_size = 70;
    av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    av_opt_set(c->priv_data, "qp", "0", 0);
  }
  if (video->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int status = avcodec_open2(c, codec, nullptr);
  if (status < 0) {
    video->error = "cannot open the picture encoder: " + AvError(status);
    return false;
  }
  video->picture_stream = avformat_new_stream(video->format, nullptr);
  video->picture_stream->time_base = kFrameTime;
  video->picture_stream->sample_aspect_ratio = c->sample_aspect_ratio;
  avcodec_parameters_from_context(video->picture_stream->codecpar, c);
  video->picture = av_frame_alloc();
  video->picture->format = c->pix_fmt;
  video->picture->width = c->width;
  video->picture->height = c->height;
  if (av_frame_get_buffer(video->picture, 0) < 0) {
    video->error = "out of memory";
    return false;
  }
  if (c->pix_fmt == AV_PIX_FMT_RGB24) return true;
  video->converter = sws_getContext(video->width, video->height, AV_PIX_FMT_RGB24, video->width,
                                    video->height, c->pix_fmt, SWS_POINT | SWS_ACCURATE_RND,
                                    nullptr, nullptr, nullptr);
  video->rgb.resize(size_t(video->width) * video->height * 3);
  if (!video->converter) video->error = "cannot convert the pictures";
  return video->converter != nullptr;
}

bool OpenSoundCodec() {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
  AVCodecContext* c = video->sound_codec = avcodec_alloc_context3(codec);
  c->sample_fmt = AV_SAMPLE_FMT_S16;
  c->sample_rate = kSoundRate;
  av_channel_layout_default(&c->ch_layout, 2);
  c->time_base = AVRational{1, kSoundRate};
  int status = avcodec_open2(c, codec, nullptr);
  if (status < 0) {
    video->error = "cannot open the sound encoder: " + AvError(status);
    return false;
  }
  video->sound_stream = avformat_new_stream(video->format, nullptr);
  video->sound_stream->time_base = c->time_base;
  avcodec_parameters_from_context(video->sound_stream->codecpar, c);
  return true;
}

bool OpenVideo() {
  if (!video->file.Open(video->path)) {
    video->error = video->file.error();
    return false;
  }
  if (video->file.streaming()) {
    video->error = "is not a regular file (the video is put together with seeks)";
    return false;
  }
  avformat_alloc_output_context2(&video->format, nullptr, "matroska", nullptr);
  if (!video->format) {
    video->error = "FFmpeg's libraries cannot write Matroska";
    return false;
  }
  const int buffer_bytes = 1 << 16;
  auto* buffer = static_cast<uint8_t*>(av_malloc(buffer_bytes));
  video->format->pb = avio_alloc_context(buffer, buffer_bytes, 1, video->file.stream(), nullptr,
                                         WriteToFile, SeekInFile);
  if (!OpenPictureCodec() || !OpenSoundCodec()) return false;
  av_dict_set(&video->format->metadata, "title", "rua-tem", 0);
  // No CRC-32 in each cluster: a pass over the whole file that players do not need.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "write_crc32", "0", 0);
  int status = avformat_write_header(video->format, &options);
  av_dict_free(&options);
  if (status < 0) {
    video->error = "cannot write: " + AvError(status);
    return false;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    video->error = std::string("no pipe for the frames: ") + strerror(errno);
    return false;
  }
  video->pipe_read = fds[0];
  // The write end goes to every program of the run (they cross retraces too).
  video->pipe_write = fcntl(fds[1], F_DUPFD, 3);
  close(fds[1]);
  // Room for a few frames, so the machine runs on while the encoder takes the last one.
  fcntl(video->pipe_write, F_SETPIPE_SZ, int(16 * kFrameMessageBytes));
  return true;
}

void CloseCodecs() {
  sws_freeContext(video->converter);
  video->converter = nullptr;
  av_frame_free(&video->picture);
  avcodec_free_context(&video->picture_codec);
  avcodec_free_context(&video->sound_codec);
  if (video->format) {
    if (video->format->pb) {
      av_freep(&video->format->pb->buffer);
      avio_context_free(&video->format->pb);
    }
    avformat_free_context(video->format);
    video->format = nullptr;
  }
}

// The end of the run: last packets, chapters, the index.
bool FinishVideo() {
  std::lock_guard<std::mutex> lock(video->mutex);
  avcodec_send_frame(video->picture_codec, nullptr);
  DrainCodecLocked(video->picture_codec, video->picture_stream);
  avcodec_send_frame(video->sound_codec, nullptr);
  DrainCodecLocked(video->sound_codec, video->sound_stream);
  // The last frame ends where the next would start.
  const uint64_t end =
      uint64_t(__int128(video->frames_written) * kFrameTime.num * kPitHz / kFrameTime.den);
  AVFormatContext* f = video->format;
  for (size_t i = 0; i < video->chapters.size(); ++i) {
    const uint64_t next = i + 1 < video->chapters.size() ? video->chapters[i + 1].start : end;
    auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    chapter->id = int64_t(i + 1);
    chapter->time_base = AVRational{1, int(kPitHz)};
    chapter->start = int64_t(video->chapters[i].start);
    chapter->end = int64_t(std::max(next, video->chapters[i].start));
    av_dict_set(&chapter->metadata, "title", video->chapters[i].title.c_str(), 0);
    av_dynarray_add(&f->chapters, reinterpret_cast<int*>(&f->nb_chapters), chapter);
  }
  int status = av_write_trailer(f);
  if (status < 0) FailLocked("cannot write: " + AvError(status));
  avio_flush(f->pb);
  if (f->pb->error < 0) FailLocked("cannot write: " + AvError(f->pb->error));
  return video->error.empty();
}

}  // namespace

bool StartVideoOutput() {
  const std::string path = Setting("VPC_VIDEO");
  if (path.empty() || video) return true;
  video = new Video;
  video->path = path;
  if (const std::string scale_setting = Setting("VPC_VIDEO_SCALE"); !scale_setting.empty()) {
    const char* scale = scale_setting.c_str();
    char* end = nullptr;
    long n = strtol(scale, &end, 10);
    if (*end || n < 1 || n > 8) {
      Report(std::string("VPC_VIDEO_SCALE=") + scale + ": a whole number from 1 to 8");
      video->summary = "video not written: bad VPC_VIDEO_SCALE";
      return false;
    }
    video->scale = int(n);
    video->width = kDots * video->scale;
    video->height = 480 * video->scale;
  }
  if (const std::string q = Setting("VPC_VIDEO_QUALITY"); !q.empty()) {
    if (q != "lossless" && q != "share") {
      Report("VPC_VIDEO_QUALITY=" + q + ": lossless or share");
      video->summary = "video not written: bad VPC_VIDEO_QUALITY";
      return false;
    }
    video->share = q == "share";
  }
  av_log_set_level(AV_LOG_ERROR);
  if (!OpenVideo()) {
    Report("cannot write the video to " + video->path + ": " + video->error);
    video->summary = "video not written: " + video->error;
    CloseCodecs();
    video->file.Abandon();
    return false;
  }
  video->started_ns = MonotonicNs();
  video->encoder = std::thread(RunEncoder);
  StartFrameCapture(video->pipe_write);
  Report("video goes to " + video->path);
  return true;
}

bool VideoOutputOn() {
  return video && video->format;
}

void VideoSound(const int16_t* stereo, size_t frames) {
  if (!VideoOutputOn() || frames == 0) return;
  AVFrame* f = av_frame_alloc();
  f->format = AV_SAMPLE_FMT_S16;
  f->sample_rate = kSoundRate;
  av_channel_layout_default(&f->ch_layout, 2);
  f->nb_samples = int(frames);
  std::lock_guard<std::mutex> lock(video->mutex);
  if (av_frame_get_buffer(f, 0) < 0) {
    FailLocked("out of memory");
  } else {
    memcpy(f->data[0], stereo, frames * 4);
    f->pts = int64_t(video->sound_frames);
    video->sound_frames += frames;
    if (avcodec_send_frame(video->sound_codec, f) < 0) FailLocked("cannot encode the sound");
    DrainCodecLocked(video->sound_codec, video->sound_stream);
  }
  av_frame_free(&f);
}

void MarkVideoChapter(const std::string& title) {
  if (!VideoOutputOn()) return;
  std::lock_guard<std::mutex> lock(video->mutex);
  video->chapters.push_back(Chapter{Now(), title});
}

bool StopVideoOutput(bool keep) {
  if (!video) return true;
  if (!video->format) return false;  // asked for, never opened
  StopFrameCapture();
  video->stopping.store(true);
  video->encoder.join();
  close(video->pipe_read);
  close(video->pipe_write);
  bool written = keep && FinishVideo() && video->file.Commit();
  if (written) {
    video->summary = "video written to " + AbsolutePath(video->path);
  } else {
    std::string why = !keep                      ? "the run was interrupted"
                      : !video->error.empty()    ? video->error
                                                 : video->file.error();
    video->summary = "video not written: " + why;
    video->file.Abandon();
  }
  CloseCodecs();
  return written;
}

std::string VideoSummary() {
  return video ? video->summary : "";
}

}  // namespace machine
