#include "host/capture/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>

#include "host/audio/blended_sinc_resampler.h"
#include "host/files/files.h"

namespace {
constexpr AVRational kMicroseconds{1, 1'000'000};  // the frames' and the screens' times
constexpr int64_t kPsPerTick = kPsPerSecond / 1'000'000;
constexpr int64_t kAudioSlackFrames = 64;  // the sound may lag the clock this much before silence fills in
// The encoder's threads, whatever the machine has: the bytes depend on how the work is split, so
// it is split the same way everywhere.
constexpr int kEncoderThreads = 8;
// A key frame at least every this many coded frames, besides the one that starts each screen.
constexpr int kKeyFrameInterval = 600;
// The .mp4's quality: where the picture is text (every screen of this program) a constant rate
// factor this low keeps each glyph's edge (about 48 dB on a page, over 60 on the text mode's).
constexpr const char* kSharingRateFactor = "12";

std::string ffmpegError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

std::string lowerEnding(const std::string& path) {
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
  std::string e = path.substr(dot);
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

std::string clockText(double seconds) {
  char t[32];
  int whole = static_cast<int>(seconds);
  std::snprintf(t, sizeof t, "%d:%02d.%d", whole / 60, whole % 60, static_cast<int>((seconds - whole) * 10));
  return t;
}

// The sample description of a 3GPP timed-text track: centred at the bottom, white on clear, one
// font.
const uint8_t kTimedTextDescription[] = {
    0, 0, 0, 0,                               // display flags
    1, 0xFF,                                  // centred, at the bottom
    0, 0, 0, 0,                               // background: clear
    0, 0, 0, 0, 0, 0, 0, 0,                   // the default text box
    0, 0, 0, 0, 0, 1, 0, 18, 255, 255, 255, 255,  // the default style: font 1, 18 pixels, white
    0, 0, 0, 18, 'f', 't', 'a', 'b', 0, 1, 0, 1, 5, 'S', 'e', 'r', 'i', 'f',  // the font table
};

// The file is written through the program's file layer, as every output is: its name is a file
// name, never an FFmpeg protocol ("pipe:", "file:", "take:" are parts of a name like any other).
#if LIBAVFORMAT_VERSION_MAJOR >= 61
int writeOutput(void* opaque, const uint8_t* data, int bytes) {
#else
int writeOutput(void* opaque, uint8_t* data, int bytes) {
#endif
  return static_cast<files::Output*>(opaque)->write(data, static_cast<size_t>(bytes)) ? bytes : AVERROR(EIO);
}
int64_t seekOutput(void* opaque, int64_t offset, int whence) {
  auto* out = static_cast<files::Output*>(opaque);
  if (whence & AVSEEK_SIZE) return out->size();
  return out->seek(offset, whence & ~AVSEEK_FORCE);
}
}  // namespace

struct VideoFile::Impl {
  files::Output out;
  std::string path;
  bool lossless = true;
  int width = 0, height = 0;
  AVFormatContext* fmt = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVStream* textStream = nullptr;
  AVFrame* picture = nullptr;   // the scaled frame in 0RGB (bgr0 in memory)
  AVFrame* yuv = nullptr;       // for the .mp4
  SwsContext* toYuv = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  AVPacket* lastVideo = nullptr;  // the last coded frame, written once the next one gives its duration
  std::vector<uint32_t> lastPixels;
  int lastW = 0, lastH = 0;
  bool havePicture = false;
  bool headerWritten = false;
  std::string failure;          // the first thing that went wrong

  // Nearest-neighbour maps from the picture to the frame, for the frame size they were made for.
  int mapW = 0, mapH = 0;
  std::vector<int> columnOf, lineOf;

  int64_t lastTick = 0;         // the end of the last frame, in microseconds
  uint64_t frames = 0;

  // The screens: the next to begin, the one shown (-1: none yet) and where it began; the packets
  // from its beginning on wait until its subtitle is written, so that the file stays in order.
  VideoDetails details;
  size_t nextScreen = 0;
  int shownScreen = -1;
  int64_t shownFrom = 0;
  FrameImage lastText;          // the last text-mode frame of the screen shown (its cells)
  bool haveText = false;
  bool keyFrameNext = false;
  struct Chapter {
    int64_t from, to;
    std::string title;
  };
  std::vector<Chapter> chapters;
  std::deque<AVPacket*> held;

  BlendedSincResampler resampler;
  std::vector<int16_t> resampled;
  std::vector<int16_t> pendingAudio;  // 48 kHz stereo not yet encoded
  int64_t audioQueued = 0;            // frames given to pendingAudio since power-on
  int64_t audioSent = 0;              // frames sent to the encoder

  uint64_t expectedFrames = 0;
  bool progress = false;
  std::chrono::steady_clock::time_point wallStart, lastProgress;
  bool tty = false;
  double virtualSeconds = 0;

  ~Impl() {
    for (AVPacket*& p : held) av_packet_free(&p);
    if (fmt && fmt->pb) {
      av_freep(&fmt->pb->buffer);
      avio_context_free(&fmt->pb);
    }
    avformat_free_context(fmt);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    av_frame_free(&picture);
    av_frame_free(&yuv);
    av_frame_free(&sound);
    av_packet_free(&packet);
    av_packet_free(&lastVideo);
    sws_freeContext(toYuv);
  }

  bool encodePicture(int64_t pts);

  bool fail(const std::string& what) {
    if (failure.empty()) failure = what;
    return false;
  }

  bool openCodec(AVCodecContext* ctx, const AVCodec* codec, AVDictionary** opts, AVStream*& st) {
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(ctx, codec, opts);
    if (r < 0) return fail(std::string("the ") + codec->name + " encoder cannot be opened: " + ffmpegError(r));
    st = avformat_new_stream(fmt, nullptr);
    if (!st) return fail("the file cannot take another stream");
    st->time_base = ctx->time_base;
    st->disposition = AV_DISPOSITION_DEFAULT;
    if ((r = avcodec_parameters_from_context(st->codecpar, ctx)) < 0) return fail(ffmpegError(r));
    return true;
  }

  // The subtitle track: SubRip text in the .mkv, 3GPP timed text in the .mp4.
  bool addTextStream() {
    textStream = avformat_new_stream(fmt, nullptr);
    if (!textStream) return fail("the file cannot take another stream");
    AVCodecParameters* p = textStream->codecpar;
    p->codec_type = AVMEDIA_TYPE_SUBTITLE;
    p->codec_id = lossless ? AV_CODEC_ID_SUBRIP : AV_CODEC_ID_MOV_TEXT;
    if (!lossless) {
      p->extradata = static_cast<uint8_t*>(av_mallocz(sizeof kTimedTextDescription + AV_INPUT_BUFFER_PADDING_SIZE));
      if (!p->extradata) return fail("no memory for the subtitle track");
      std::memcpy(p->extradata, kTimedTextDescription, sizeof kTimedTextDescription);
      p->extradata_size = sizeof kTimedTextDescription;
      p->width = width;
      p->height = height;
    }
    textStream->time_base = kMicroseconds;
    av_dict_set(&textStream->metadata, "language", "eng", 0);
    av_dict_set(&textStream->metadata, "title", "The page text", 0);
    return true;
  }

  int64_t usOf(const AVPacket* p, const AVStream* st) const {
    return av_rescale_q(p->dts == AV_NOPTS_VALUE ? p->pts : p->dts, st->time_base, kMicroseconds);
  }

  // Every packet goes out through here, in the stream's time base: held while the screen it
  // belongs to has no subtitle yet.
  bool write(AVPacket* p) {
    if (shownScreen >= 0 && textStream) {
      AVPacket* copy = av_packet_clone(p);
      if (!copy) return fail("no memory for the video's packets");
      held.push_back(copy);
      av_packet_unref(p);
      return true;
    }
    int r = av_interleaved_write_frame(fmt, p);
    if (r < 0) return fail("cannot write " + path + ": " + ffmpegError(r));
    return true;
  }

  // Writes the held packets that come before `untilUs` (all of them for INT64_MAX), each stream's
  // in their order.
  bool release(int64_t untilUs) {
    std::deque<AVPacket*> kept;
    std::vector<bool> blocked(fmt->nb_streams, false);
    bool ok = true;
    for (AVPacket* p : held) {
      size_t s = static_cast<size_t>(p->stream_index);
      if (!blocked[s] && (untilUs == INT64_MAX || usOf(p, fmt->streams[s]) < untilUs)) {
        int r = ok ? av_interleaved_write_frame(fmt, p) : 0;
        if (r < 0) ok = fail("cannot write " + path + ": " + ffmpegError(r));
        av_packet_free(&p);
      } else {
        blocked[s] = true;
        kept.push_back(p);
      }
    }
    held.swap(kept);
    return ok;
  }

  // The screen shown ends at `at` (microseconds): its chapter, its words on the subtitle track.
  bool endScreen(int64_t at) {
    if (shownScreen < 0) return true;
    const VideoScreen& s = details.screens[static_cast<size_t>(shownScreen)];
    std::string text = s.text;
    if (s.textFromScreen && haveText && details.readScreen) text = details.readScreen(lastText);
    chapters.push_back({shownFrom, at, s.chapter});
    shownScreen = -1;
    haveText = false;
    if (textStream && !text.empty() && at > shownFrom) {
      AVPacket* p = av_packet_alloc();
      if (!p) return fail("no memory for the subtitle track");
      size_t bytes = text.size() + (lossless ? 0 : 2);
      if (av_new_packet(p, static_cast<int>(bytes)) < 0) {
        av_packet_free(&p);
        return fail("no memory for the subtitle track");
      }
      uint8_t* d = p->data;
      if (!lossless) {  // timed text: the length, then the UTF-8 text
        *d++ = static_cast<uint8_t>(text.size() >> 8);
        *d++ = static_cast<uint8_t>(text.size());
      }
      std::memcpy(d, text.data(), text.size());
      p->pts = p->dts = av_rescale_q(shownFrom, kMicroseconds, textStream->time_base);
      p->duration = av_rescale_q(at, kMicroseconds, textStream->time_base) - p->pts;
      p->flags |= AV_PKT_FLAG_KEY;
      p->stream_index = textStream->index;
      int r = av_interleaved_write_frame(fmt, p);
      av_packet_free(&p);
      if (r < 0) return fail("cannot write " + path + ": " + ffmpegError(r));
    }
    return release(at);
  }

  bool beginScreen(int64_t at) {
    if (!endScreen(at)) return false;
    shownScreen = static_cast<int>(nextScreen++);
    shownFrom = at;
    keyFrameNext = true;
    return true;
  }

  // The last coded frame goes out with its duration, up to `endTick`.
  bool writeLastVideo(int64_t endTick) {
    if (!lastVideo || !lastVideo->data) return true;
    lastVideo->duration = std::max<int64_t>(1, endTick - lastVideo->pts);
    av_packet_rescale_ts(lastVideo, video->time_base, videoStream->time_base);
    lastVideo->stream_index = videoStream->index;
    return write(lastVideo);
  }

  // Sends a frame (or the end, for nullptr) and writes every packet the encoder gives back.
  bool encode(AVCodecContext* ctx, AVStream* st, AVFrame* frame) {
    if (!failure.empty()) return false;
    int r = avcodec_send_frame(ctx, frame);
    if (r < 0) return fail(std::string("encoding failed: ") + ffmpegError(r));
    for (;;) {
      r = avcodec_receive_packet(ctx, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return fail(std::string("encoding failed: ") + ffmpegError(r));
      if (ctx == video) {
        // Without B-frames the packets come in the order they are shown: each lasts to the next.
        if (!writeLastVideo(packet->pts)) return false;
        av_packet_unref(lastVideo);
        av_packet_move_ref(lastVideo, packet);
        continue;
      }
      av_packet_rescale_ts(packet, ctx->time_base, st->time_base);
      packet->stream_index = st->index;
      if (!write(packet)) return false;
    }
  }

  void makeMaps(int frameW, int frameH) {
    mapW = frameW;
    mapH = frameH;
    columnOf.resize(static_cast<size_t>(width));
    lineOf.resize(static_cast<size_t>(height));
    // The centre of each picture pixel falls on the frame pixel it takes.
    for (int x = 0; x < width; ++x)
      columnOf[static_cast<size_t>(x)] = static_cast<int>((2 * static_cast<int64_t>(x) + 1) * frameW / (2 * width));
    for (int y = 0; y < height; ++y)
      lineOf[static_cast<size_t>(y)] = static_cast<int>((2 * static_cast<int64_t>(y) + 1) * frameH / (2 * height));
  }

  bool sendAudioFrames(bool all) {
    const int perFrame = audio->frame_size > 0 ? audio->frame_size : 4096;
    size_t used = 0;
    while (pendingAudio.size() / 2 - used >= static_cast<size_t>(perFrame) || (all && pendingAudio.size() / 2 > used)) {
      int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(perFrame), pendingAudio.size() / 2 - used));
      int r = av_frame_make_writable(sound);
      if (r < 0) return fail(ffmpegError(r));
      sound->nb_samples = n;
      const int16_t* in = &pendingAudio[2 * used];
      if (audio->sample_fmt == AV_SAMPLE_FMT_S16) {
        std::copy(in, in + 2 * n, reinterpret_cast<int16_t*>(sound->data[0]));
      } else {  // planar float
        float* l = reinterpret_cast<float*>(sound->data[0]);
        float* rr = reinterpret_cast<float*>(sound->data[1]);
        for (int i = 0; i < n; ++i) {
          l[i] = static_cast<float>(in[2 * i]) / 32768.0f;
          rr[i] = static_cast<float>(in[2 * i + 1]) / 32768.0f;
        }
      }
      sound->pts = audioSent;
      audioSent += n;
      used += static_cast<size_t>(n);
      if (!encode(audio, audioStream, sound)) return false;
    }
    pendingAudio.erase(pendingAudio.begin(), pendingAudio.begin() + static_cast<std::ptrdiff_t>(2 * used));
    return true;
  }

  // Holds the sound to the clock: silence where it fell behind by more than a little, and never
  // more than the clock has reached.
  void keepAudioAt(int64_t due) {
    if (audioQueued + kAudioSlackFrames < due) {
      pendingAudio.insert(pendingAudio.end(), static_cast<size_t>(2 * (due - audioQueued)), 0);
      audioQueued = due;
    } else if (audioQueued > due + kAudioSlackFrames) {
      int64_t extra = std::min<int64_t>(audioQueued - due, static_cast<int64_t>(pendingAudio.size() / 2));
      pendingAudio.resize(pendingAudio.size() - static_cast<size_t>(2 * extra));
      audioQueued -= extra;
    }
  }

  // The chapters, given to the container at its end (both write them then, when the header had
  // none).
  bool addChapters() {
    for (size_t i = 0; i < chapters.size(); ++i) {
      auto* c = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
      void* grown = c ? av_realloc_array(fmt->chapters, fmt->nb_chapters + 1, sizeof(AVChapter*)) : nullptr;
      if (!grown) {
        av_free(c);
        return fail("no memory for the chapters");
      }
      fmt->chapters = static_cast<AVChapter**>(grown);
      fmt->chapters[fmt->nb_chapters++] = c;
      c->id = static_cast<int64_t>(i + 1);
      c->time_base = kMicroseconds;
      c->start = chapters[i].from;
      c->end = chapters[i].to;
      av_dict_set(&c->metadata, "title", chapters[i].title.c_str(), 0);
    }
    return true;
  }

  void report(bool last) {
    auto now = std::chrono::steady_clock::now();
    if (!last && now - lastProgress < std::chrono::seconds(tty ? 1 : 10)) return;
    lastProgress = now;
    double wall = std::chrono::duration<double>(now - wallStart).count();
    std::string total;
    if (expectedFrames > frames) {
      double rest = static_cast<double>(expectedFrames - frames) / 59.94;  // the magazine's frames, mostly
      total = " of about " + clockText(virtualSeconds + rest);
    }
    char line[200];
    std::snprintf(line, sizeof line, "video: %s%s virtual, %llu frames, %.1fx real time", clockText(virtualSeconds).c_str(),
                  total.c_str(), static_cast<unsigned long long>(frames), wall > 0 ? virtualSeconds / wall : 0.0);
    std::fprintf(stderr, tty && !last ? "\r%s   " : "%s\n", line);
    if (tty && last) std::fputc('\n', stderr);
    std::fflush(stderr);
  }
};

VideoFile::VideoFile() : impl_(std::make_unique<Impl>()) {}
VideoFile::~VideoFile() = default;

uint64_t VideoFile::framesWritten() const { return impl_->frames; }

bool VideoFile::open(const std::string& path, int scale, const VideoDetails& details, std::string& error) {
  Impl& m = *impl_;
  m.path = path;
  m.details = details;
  std::string ending = lowerEnding(path);
  if (ending != ".mkv" && ending != ".mp4")
    return error = "--video needs a file name ending in .mkv (lossless) or .mp4, not \"" + path + "\"", false;
  if (scale < 1 || scale > 4) return error = "--video-scale needs a number from 1 to 4", false;
  m.lossless = ending == ".mkv";
  m.width = kWidth * scale;
  m.height = kHeight * scale;
  av_log_set_level(AV_LOG_ERROR);

  int r = avformat_alloc_output_context2(&m.fmt, nullptr, m.lossless ? "matroska" : "mp4", path.c_str());
  if (r < 0 || !m.fmt) return error = "cannot make a video file: " + ffmpegError(r), false;
  m.fmt->flags |= AVFMT_FLAG_BITEXACT;
  if (!details.title.empty()) av_dict_set(&m.fmt->metadata, "title", details.title.c_str(), 0);
  if (!details.group.empty()) av_dict_set(&m.fmt->metadata, "artist", details.group.c_str(), 0);
  if (!details.date.empty()) av_dict_set(&m.fmt->metadata, "date", details.date.c_str(), 0);

  const AVCodec* vc = avcodec_find_encoder_by_name(m.lossless ? "libx264rgb" : "libx264");
  if (!vc) return error = "this FFmpeg has no H.264 encoder (libx264)", false;
  const AVCodec* ac = avcodec_find_encoder(m.lossless ? AV_CODEC_ID_FLAC : AV_CODEC_ID_AAC);
  if (!ac) return error = m.lossless ? "this FFmpeg has no FLAC encoder" : "this FFmpeg has no AAC encoder", false;

  m.video = avcodec_alloc_context3(vc);
  m.video->width = m.width;
  m.video->height = m.height;
  m.video->time_base = kMicroseconds;
  m.video->framerate = {60'000, 1001};  // a hint for rate control; the times are the frames' own
  m.video->sample_aspect_ratio = {1, 1};
  m.video->flags |= AV_CODEC_FLAG_BITEXACT;
  m.video->thread_count = kEncoderThreads;
  m.video->gop_size = kKeyFrameInterval;
  m.video->max_b_frames = 0;
  AVDictionary* vopts = nullptr;
  if (m.lossless) {
    m.video->pix_fmt = AV_PIX_FMT_0RGB32;
    // Lossless: the choices left are how hard to look for what a frame repeats of the ones before.
    // Rate-distortion mode decisions and three reference frames make the tour a third smaller
    // than the fastest settings do, at about the same speed.
    av_dict_set(&vopts, "preset", "veryfast", 0);
    av_dict_set(&vopts, "qp", "0", 0);
    av_dict_set(&vopts, "x264-params", "subme=6:ref=3", 0);
  } else {
    m.video->pix_fmt = AV_PIX_FMT_YUV444P;
    m.video->color_range = AVCOL_RANGE_JPEG;
    m.video->colorspace = AVCOL_SPC_SMPTE170M;
    m.video->color_primaries = AVCOL_PRI_SMPTE170M;
    m.video->color_trc = AVCOL_TRC_SMPTE170M;
    // Tuned for fidelity rather than for the eye's impression of detail: every screen is text on
    // flat colours.
    av_dict_set(&vopts, "preset", "veryfast", 0);
    av_dict_set(&vopts, "crf", kSharingRateFactor, 0);
    av_dict_set(&vopts, "tune", "psnr", 0);
  }
  bool ok = m.openCodec(m.video, vc, &vopts, m.videoStream);
  av_dict_free(&vopts);
  if (!ok) return error = m.failure, false;

  m.audio = avcodec_alloc_context3(ac);
  m.audio->sample_rate = kAudioRateHz;
  m.audio->time_base = {1, kAudioRateHz};
  m.audio->flags |= AV_CODEC_FLAG_BITEXACT;
  m.audio->thread_count = 1;
  av_channel_layout_default(&m.audio->ch_layout, 2);
  m.audio->sample_fmt = m.lossless ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
  if (!m.lossless) m.audio->bit_rate = 192'000;
  if (!m.openCodec(m.audio, ac, nullptr, m.audioStream)) return error = m.failure, false;
  if (!details.screens.empty()) {
    if (!m.addTextStream()) return error = m.failure, false;
  }

  m.packet = av_packet_alloc();
  m.lastVideo = av_packet_alloc();
  m.picture = av_frame_alloc();
  m.picture->format = AV_PIX_FMT_0RGB32;
  m.picture->width = m.width;
  m.picture->height = m.height;
  m.sound = av_frame_alloc();
  m.sound->format = m.audio->sample_fmt;
  m.sound->sample_rate = kAudioRateHz;
  av_channel_layout_copy(&m.sound->ch_layout, &m.audio->ch_layout);
  m.sound->nb_samples = m.audio->frame_size > 0 ? m.audio->frame_size : 4096;
  if (!m.packet || !m.lastVideo || av_frame_get_buffer(m.picture, 0) < 0 || av_frame_get_buffer(m.sound, 0) < 0)
    return error = "no memory for the video's frames", false;
  if (!m.lossless) {
    m.yuv = av_frame_alloc();
    m.yuv->format = AV_PIX_FMT_YUV444P;
    m.yuv->width = m.width;
    m.yuv->height = m.height;
    m.yuv->color_range = AVCOL_RANGE_JPEG;
    if (av_frame_get_buffer(m.yuv, 0) < 0) return error = "no memory for the video's frames", false;
    m.toYuv = sws_getContext(m.width, m.height, AV_PIX_FMT_0RGB32, m.width, m.height, AV_PIX_FMT_YUV444P,
                             SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
    if (!m.toYuv) return error = "the colour conversion for H.264 cannot be set up", false;
    // BT.601 at full range, as the stream says.
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(m.toYuv, bt601, 1, bt601, 1, 0, 1 << 16, 1 << 16);
  }

  if (!(m.fmt->oformat->flags & AVFMT_NOFILE)) {
    if (!m.out.open(path, error)) return false;
    auto* buffer = static_cast<unsigned char*>(av_malloc(65536));
    m.fmt->pb = buffer ? avio_alloc_context(buffer, 65536, 1, &m.out, nullptr, writeOutput,
                                            m.out.seekable() ? seekOutput : nullptr)
                       : nullptr;
    if (!m.fmt->pb) {
      av_free(buffer);
      return error = "no memory for the video's output", false;
    }
    m.fmt->pb->seekable = m.out.seekable() ? AVIO_SEEKABLE_NORMAL : 0;
    m.fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    // What the .mp4 writer reads back to move its index to the front: the file being written.
    av_freep(&m.fmt->url);
    m.fmt->url = av_strdup(("file:" + m.out.writingTo()).c_str());
  }
  AVDictionary* mopts = nullptr;
  if (!m.lossless) av_dict_set(&mopts, "movflags", "+faststart", 0);
  else av_dict_set(&mopts, "default_mode", "passthrough", 0);  // default: the picture and the sound
  r = avformat_write_header(m.fmt, &mopts);
  av_dict_free(&mopts);
  if (r < 0) return error = m.out.failed() ? m.out.failure() : "cannot write " + path + ": " + ffmpegError(r), false;
  m.headerWritten = true;
  return true;
}

void VideoFile::showProgress(uint64_t expectedFrames) {
  Impl& m = *impl_;
  m.progress = true;
  m.expectedFrames = expectedFrames;
  m.tty = isatty(2);
  m.wallStart = m.lastProgress = std::chrono::steady_clock::now();
}

void VideoFile::addFrame(const FrameImage& f, TimePs at) {
  Impl& m = *impl_;
  if (!m.failure.empty() || !m.headerWritten) return;
  if (!f.hasPixels || f.width <= 0 || f.height <= 0 ||
      f.rgb.size() != static_cast<size_t>(f.width) * static_cast<size_t>(f.height)) {
    m.fail("frame " + std::to_string(f.number) + " came without its pixels");
    return;
  }
  // The frame was scanned out from the end of the one before to this retrace.
  int64_t endTick = (at + kPsPerTick / 2) / kPsPerTick;
  int64_t pts = m.lastTick;
  m.lastTick = std::max<int64_t>(pts + 1, endTick);
  bool same = m.havePicture && f.width == m.lastW && f.height == m.lastH && f.rgb == m.lastPixels;

  // A screen begins with its first frame that changes the picture (or, should the key have changed
  // nothing, when the next screen is due).
  const std::vector<VideoScreen>& screens = m.details.screens;
  if (m.nextScreen < screens.size() && f.number >= screens[m.nextScreen].fromFrame) {
    bool overdue = m.nextScreen + 1 < screens.size() && f.number >= screens[m.nextScreen + 1].fromFrame;
    if (!same || overdue) m.beginScreen(pts);
  }
  if (m.shownScreen >= 0 && f.text) {
    m.lastText.mode = f.mode;
    m.lastText.number = f.number;
    m.lastText.text = true;
    m.lastText.cells = f.cells;
    m.haveText = true;
  }

  if (!same) {
    m.lastPixels = f.rgb;
    m.lastW = f.width;
    m.lastH = f.height;
    m.havePicture = true;
    if (f.width != m.mapW || f.height != m.mapH) m.makeMaps(f.width, f.height);
    int r = av_frame_make_writable(m.picture);
    if (r < 0) {
      m.fail(ffmpegError(r));
      return;
    }
    const uint32_t* lastSrc = nullptr;
    uint32_t* lastDst = nullptr;
    for (int y = 0; y < m.height; ++y) {
      const uint32_t* src = &f.rgb[static_cast<size_t>(m.lineOf[static_cast<size_t>(y)]) * static_cast<size_t>(f.width)];
      uint32_t* dst = reinterpret_cast<uint32_t*>(m.picture->data[0] + static_cast<ptrdiff_t>(y) * m.picture->linesize[0]);
      if (src == lastSrc) {
        std::memcpy(dst, lastDst, static_cast<size_t>(m.width) * 4);
        continue;
      }
      for (int x = 0; x < m.width; ++x) dst[x] = src[m.columnOf[static_cast<size_t>(x)]];
      lastSrc = src;
      lastDst = dst;
    }
    if (!m.encodePicture(pts)) return;
  }
  ++m.frames;
  m.virtualSeconds = static_cast<double>(at) / kPsPerSecond;
  m.keepAudioAt(ticksAt(at, kAudioRateHz));
  m.sendAudioFrames(false);
  if (m.progress) m.report(false);
}

bool VideoFile::Impl::encodePicture(int64_t pts) {
  Impl& m = *this;
  int r = 0;
  AVFrame* out = m.picture;
  if (m.toYuv) {
    if ((r = av_frame_make_writable(m.yuv)) < 0) return m.fail(ffmpegError(r));
    sws_scale(m.toYuv, m.picture->data, m.picture->linesize, 0, m.height, m.yuv->data, m.yuv->linesize);
    out = m.yuv;
  }
  out->pts = pts;
  // Each screen starts on a key frame: its chapter can be reached at once.
  out->pict_type = m.keyFrameNext ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  m.keyFrameNext = false;
  return m.encode(m.video, m.videoStream, out);
}

void VideoFile::addAudio(const std::vector<int16_t>& interleaved, int64_t rateNum, int64_t rateDen, TimePs at) {
  Impl& m = *impl_;
  if (!m.failure.empty() || !m.headerWritten || rateNum <= 0 || rateDen <= 0) return;
  m.resampler.setRates(static_cast<double>(rateNum) / static_cast<double>(rateDen), kAudioRateHz);
  m.resampled.clear();
  m.resampler.process(interleaved.data(), interleaved.size() / 2, m.resampled);
  m.pendingAudio.insert(m.pendingAudio.end(), m.resampled.begin(), m.resampled.end());
  m.audioQueued += static_cast<int64_t>(m.resampled.size() / 2);
  m.keepAudioAt(ticksAt(at, kAudioRateHz));
}

bool VideoFile::close(std::string& error) {
  Impl& m = *impl_;
  if (!m.headerWritten) return error = m.failure.empty() ? "the video was never opened" : m.failure, false;
  m.headerWritten = false;
  // The sound runs exactly to the end of the last frame.
  int64_t due = ticksAt(m.lastTick * kPsPerTick, kAudioRateHz);
  m.keepAudioAt(due);
  if (m.audioQueued < due) {
    m.pendingAudio.insert(m.pendingAudio.end(), static_cast<size_t>(2 * (due - m.audioQueued)), 0);
    m.audioQueued = due;
  } else if (m.audioQueued > due) {
    int64_t extra = std::min<int64_t>(m.audioQueued - due, static_cast<int64_t>(m.pendingAudio.size() / 2));
    m.pendingAudio.resize(m.pendingAudio.size() - static_cast<size_t>(2 * extra));
  }
  m.sendAudioFrames(true);
  m.encode(m.video, m.videoStream, nullptr);
  if (m.failure.empty()) m.writeLastVideo(m.lastTick);
  m.encode(m.audio, m.audioStream, nullptr);
  if (m.failure.empty()) m.endScreen(m.lastTick);
  if (m.failure.empty()) m.release(INT64_MAX);
  if (m.failure.empty()) m.addChapters();
  int r = av_write_trailer(m.fmt);
  if (r < 0) m.fail("cannot finish " + m.path + ": " + ffmpegError(r));
  if (m.fmt->pb) {
    avio_flush(m.fmt->pb);
    std::string why;
    if (m.out.failed()) m.failure = m.out.failure();  // the reason the file layer gave
    if (!m.out.finish(why)) m.fail(why);
  }
  if (m.progress) m.report(true);
  if (!m.failure.empty()) return error = m.failure, false;
  return true;
}

extern "C" __attribute__((visibility("default"))) VideoWriter* quovelNewVideoWriter(int interfaceVersion) {
  return interfaceVersion == kVideoWriterInterface ? new VideoFile : nullptr;
}
