#include "machine/front/video_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "machine/frame_capture.h"
#include "machine/front/video_progress.h"
#include "machine/front/video_settings.h"
#include "machine/front/video_stream.h"
#include "machine/machine.h"
#include "machine/output_file.h"
#include "machine/picture_fit.h"

namespace machine {
namespace {

constexpr size_t kFrameMessageBytes = sizeof(VgaFrame);

struct Chapter {
  uint64_t start;  // machine time
  std::string title;
};

// The video being written: the file, its container and two streams, fed by two threads (the
// encoder thread the pictures, the run's sound thread the sound); the mutex keeps them apart.
struct Video {
  explicit Video(const VideoSettings& s) : settings(s), fit(s.scale) {}
  VideoSettings settings;
  PictureFit fit;
  OutputFile file;
  AVFormatContext* format = nullptr;
  OutputStream picture, sound;

  int pipe_read = -1, pipe_write = -1;
  std::thread encoder;
  std::atomic<bool> stopping{false};  // the end of the frames has been sent
  std::mutex mutex;  // the muxer, the error and the chapters
  std::string error;
  std::vector<Chapter> chapters;
  // The run's first frame in the video: 0, or a clip's first (a run shown from a later moment).
  // The video's time starts there.
  uint64_t first_frame = 0;
  uint64_t frames_written = 0;
  VideoProgress progress;
  std::string summary;
};

Video* video = nullptr;

// Under video->mutex. The first failure is the one reported.
void FailLocked(const std::string& why) {
  if (video->error.empty()) video->error = why;
}

// The file is written with plain write() and lseek() on its descriptor, never through the stdio
// buffer, so that what was written can be read back under another name (MP4's index moves to the
// front at the end, read through /proc/self/fd).
int WriteToFile(void* opaque, uint8_t* data, int size) {
  const int fd = int(reinterpret_cast<intptr_t>(opaque));
  for (int done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size_t(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return AVERROR(n < 0 ? errno : EIO);
    done += int(n);
  }
  return size;
}

int64_t SeekInFile(void* opaque, int64_t offset, int whence) {
  const int fd = int(reinterpret_cast<intptr_t>(opaque));
  if (whence == AVSEEK_SIZE) return -1;
  const off_t at = lseek(fd, offset, whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : at;
}

void EncodePicture(const VgaFrame& frame) {
  int stride = 0;
  uint8_t* rows = PictureRows(video->picture, stride);
  if (frame.vga.mode == 0x13 && video->settings.scale == 0)
    PictureFit::FitMode13(frame.vga, frame.video_memory, rows, stride);
  else
    video->fit.Fit(RenderFrame(frame), rows, stride);
  std::lock_guard<std::mutex> lock(video->mutex);
  const std::string error =
      WritePicture(video->format, video->picture, int64_t(frame.number - video->first_frame));
  if (!error.empty()) FailLocked(error);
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
    if (first) video->first_frame = frame.number;
    first = false;
    expected = frame.number + 1;
    if (failed) continue;  // keep taking frames, so the run goes on to its end
    EncodePicture(frame);
    ++video->frames_written;
    video->progress.Show(video->first_frame, frame.number, video->frames_written, false);
  }
  if (!first) video->progress.Show(video->first_frame, expected - 1, video->frames_written, true);
}

const char* MuxerName(VideoContainer container) {
  switch (container) {
    case VideoContainer::kMp4: return "mp4";
    case VideoContainer::kWebm: return "webm";
    case VideoContainer::kMatroska: break;
  }
  return "matroska";
}

bool OpenVideo() {
  const VideoSettings& s = video->settings;
  if (!video->file.Open(s.path)) {
    video->error = video->file.error();
    return false;
  }
  if (video->file.streaming()) {
    video->error = "is not a regular file (the video is put together with seeks)";
    return false;
  }
  int status = avformat_alloc_output_context2(&video->format, nullptr, MuxerName(s.container),
                                              nullptr);
  if (status < 0 || !video->format) {
    video->error = std::string("FFmpeg's libraries cannot write ") +
                   VideoContainerName(s.container) + ": " + AvError(status);
    return false;
  }
  const int fd = fileno(video->file.stream());
  const int buffer_bytes = 1 << 16;
  auto* buffer = static_cast<uint8_t*>(av_malloc(buffer_bytes));
  video->format->pb = buffer ? avio_alloc_context(buffer, buffer_bytes, 1,
                                                  reinterpret_cast<void*>(intptr_t(fd)), nullptr,
                                                  WriteToFile, SeekInFile)
                             : nullptr;
  if (!video->format->pb) {
    av_free(buffer);
    video->error = "out of memory";
    return false;
  }
  // The file under a name the muxer can open again to read it back (MP4's index to the front).
  video->format->url = av_strdup(("/proc/self/fd/" + std::to_string(fd)).c_str());

  const PictureForm form = {video->fit.width(), video->fit.height(),
                            // 640 x 400 dots on a 4:3 screen: each is 5/6 as wide as high.
                            s.scale ? AVRational{1, 1} : AVRational{5, 6}, s.share,
                            s.container == VideoContainer::kWebm};
  const SoundCodec sound = !s.share                               ? SoundCodec::kPcm
                           : s.container == VideoContainer::kWebm ? SoundCodec::kOpus
                                                                  : SoundCodec::kAac;
  std::string error = OpenPictureStream(video->format, form, video->picture);
  if (error.empty()) error = OpenSoundStream(video->format, sound, video->sound);
  if (!error.empty()) {
    video->error = error;
    return false;
  }
  av_dict_set(&video->format->metadata, "title", "rua-tem", 0);
  AVDictionary* options = nullptr;
  if (s.container == VideoContainer::kMp4) {
    // The index before the pictures, so a browser plays while it loads.
    av_dict_set(&options, "movflags", "+faststart", 0);
  } else {
    // No CRC-32 in each cluster: a pass over the whole file that players do not need.
    av_dict_set(&options, "write_crc32", "0", 0);
  }
  status = avformat_write_header(video->format, &options);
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
  if (video->pipe_write < 0) {
    video->error = std::string("no pipe for the frames: ") + strerror(errno);
    return false;
  }
  // Room for a few frames, so the machine runs on while the encoder takes the last one.
  fcntl(video->pipe_write, F_SETPIPE_SZ, int(16 * kFrameMessageBytes));
  return true;
}

void CloseVideo() {
  CloseStream(video->picture);
  CloseStream(video->sound);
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
  for (OutputStream* s : {&video->picture, &video->sound}) {
    const std::string error = FinishStream(video->format, *s);
    if (!error.empty()) FailLocked(error);
  }
  // In machine time, the video runs from where it is shown from (a clip: its first frame's
  // retrace, where its sound starts too; else the boot) for as many frames as it holds; a clip's
  // chapters are the run's that fall inside it, counted from its start.
  const uint64_t frame_ticks = kDotsPerLine * kLinesPerFrame * kPitHz / kDotClockHz;
  const uint64_t begin = State().shown_from;
  const uint64_t end = begin + uint64_t(__int128(video->frames_written) * kDotsPerLine *
                                        kLinesPerFrame * kPitHz / kDotClockHz);
  AVFormatContext* f = video->format;
  for (size_t i = 0; i < video->chapters.size(); ++i) {
    const uint64_t next = i + 1 < video->chapters.size() ? video->chapters[i + 1].start : end;
    if (video->chapters[i].start >= end || next <= begin) continue;  // outside the clip
    const uint64_t from = std::max(video->chapters[i].start, begin);
    const uint64_t to = std::min(std::max(next, from), end);
    if (begin && to - from < frame_ticks) continue;  // less than a frame of it in the clip
    auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!chapter) {
      FailLocked("out of memory");
      break;
    }
    chapter->id = int64_t(f->nb_chapters + 1);
    chapter->time_base = AVRational{1, int(kPitHz)};
    chapter->start = int64_t(from - begin);
    chapter->end = int64_t(to - begin);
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
  const VideoSettings settings = VideoSettingsFromEnvironment();
  if (settings.path.empty() || video) return true;
  video = new Video(settings);
  if (!settings.error.empty()) {
    Report(settings.error);
    video->summary = "video not written: " + settings.error;
    return false;
  }
  av_log_set_level(AV_LOG_ERROR);
  if (!OpenVideo()) {
    Report("cannot write the video to " + settings.path + ": " + video->error);
    video->summary = "video not written: " + video->error;
    CloseVideo();
    video->file.Abandon();
    return false;
  }
  video->progress.Start();
  video->encoder = std::thread(RunEncoder);
  StartFrameCapture(video->pipe_write);
  Report("video goes to " + settings.path);
  return true;
}

bool VideoOutputOn() {
  return video && video->format;
}

void VideoSound(const int16_t* stereo, size_t frames) {
  if (!VideoOutputOn() || frames == 0) return;
  std::lock_guard<std::mutex> lock(video->mutex);
  if (!video->error.empty()) return;
  const std::string error = WriteSound(video->format, video->sound, stereo, frames);
  if (!error.empty()) FailLocked(error);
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
  // No frame at all of a run shown from a later moment: it never reached it (past the song's end).
  const bool shown = video->frames_written > 0 || !State().shown_from;
  bool written = keep && shown && FinishVideo() && video->file.Commit();
  if (written) {
    video->summary = "video written to " + AbsolutePath(video->settings.path);
  } else {
    std::string why = !keep                      ? "the run was interrupted"
                      : !video->error.empty()    ? video->error
                      : !shown                   ? "the run ended before the moment it was to start"
                                                 : video->file.error();
    video->summary = "video not written: " + why;
    video->file.Abandon();
  }
  CloseVideo();
  return written;
}

std::string VideoSummary() {
  return video ? video->summary : "";
}

}  // namespace machine
