#pragma once
// One stream of a video file, as FFmpeg's libraries write it: its encoder, its track in the
// container, the frame it is fed from (reused), the packet it hands to the muxer (reused), and
// what converts the run's pictures and sound into the encoder's own form. Every call into the
// libraries is checked; a failure comes back as a message that says which step failed.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace machine {

struct OutputStream {
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int64_t next_pts = 0;  // in the encoder's time base
  SwsContext* picture_converter = nullptr;  // RGB to the encoder's planes, when it wants others
  SwrContext* sound_converter = nullptr;    // 44100 Hz 16-bit stereo to the encoder's samples
  AVAudioFifo* sound_queue = nullptr;       // converted samples waiting for a whole packet
  int sound_packet_samples = 0;
  std::vector<uint8_t> rgb;  // a picture before its conversion, when the encoder wants other planes
};

// The pictures: `width` x `height` RGB frames at the VGA's frame rate, `sample_aspect` the shape of
// a pixel; lossless H.264 on the RGB planes, or (share) a lossy form browsers play: H.264 in 4:2:0
// for MP4, VP9 for WebM.
struct PictureForm {
  int width, height;
  AVRational sample_aspect;
  bool share;
  bool vp9;
};
std::string OpenPictureStream(AVFormatContext* format, const PictureForm& form, OutputStream& out);
// The sound: lossless 16-bit PCM, AAC (MP4) or Opus (WebM), in packets of one fixed length.
enum class SoundCodec { kPcm, kAac, kOpus };
std::string OpenSoundStream(AVFormatContext* format, SoundCodec codec, OutputStream& out);

// out.frame, filled with the next picture in RGB rows (the encoder's own planes when it takes RGB),
// to the encoder as frame `number`, and what it has ready to the muxer. "" or why not.
uint8_t* PictureRows(OutputStream& out, int& stride);  // where to put the RGB rows
std::string WritePicture(AVFormatContext* format, OutputStream& out, int64_t number);
// Samples of the run's sound, 44100 Hz interleaved stereo; whole packets go out at once.
std::string WriteSound(AVFormatContext* format, OutputStream& out, const int16_t* stereo,
                       size_t frames);
// The end: what is left (the sound's last, shorter packet) and what the encoder held back.
std::string FinishStream(AVFormatContext* format, OutputStream& out);
void CloseStream(OutputStream& out);

std::string AvError(int code);

}  // namespace machine
