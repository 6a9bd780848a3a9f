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
#include <map>

#include "host/audio/audio_resampler.h"

namespace {
constexpr AVRational kVideoTimeBase{1, 1'000'000};  // microseconds of virtual time
constexpr int64_t kPsPerTick = kPsPerSecond / 1'000'000;
constexpr int kFfv1Slices = 4;
constexpr int64_t kAudioSlackFrames = 64;  // the sound may lag the clock this much before silence fills in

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
}  // namespace

struct VideoFile::Impl {
  std::string path;
  bool lossless = true;
  int width = 0, height = 0;
  AVFormatContext* fmt = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* picture = nullptr;   // the scaled frame in 0RGB (bgr0 in memory)
  AVFrame* yuv = nullptr;       // for H.264
  SwsContext* toYuv = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  AVPacket* lastPicture = nullptr;  // FFV1: the last frame's packet, written again for a frame equal to it
  std::vector<uint32_t> lastPixels;
  int lastW = 0, lastH = 0;
  bool headerWritten = false;
  std::string failure;          // the first thing that went wrong

  // Nearest-neighbour maps from the picture to the frame, for the frame size they were made for.
  int mapW = 0, mapH = 0;
  std::vector<int> columnOf, lineOf;

  int64_t lastTick = 0;         // the end of the last frame, in microseconds
  uint64_t frames = 0;
  std::map<int64_t, int64_t> durationOf;  // pts -> duration of the frames in the encoder

  AudioResampler resampler;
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
    if (fmt && fmt->pb && !(fmt->oformat->flags & AVFMT_NOFILE)) avio_closep(&fmt->pb);
    avformat_free_context(fmt);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    av_frame_free(&picture);
    av_frame_free(&yuv);
    av_frame_free(&sound);
    av_packet_free(&packet);
    av_packet_free(&lastPicture);
    sws_freeContext(toYuv);
  }

  bool encodePicture(int64_t pts, int64_t duration);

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
    if ((r = avcodec_parameters_from_context(st->codecpar, ctx)) < 0) return fail(ffmpegError(r));
    return true;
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
        auto d = durationOf.find(packet->pts);
        if (d != durationOf.end()) {
          packet->duration = d->second;
          durationOf.erase(d);
        }
        if (lastPicture) {
          av_packet_unref(lastPicture);
          av_packet_ref(lastPicture, packet);
        }
      }
      av_packet_rescale_ts(packet, ctx->time_base, st->time_base);
      packet->stream_index = st->index;
      r = av_interleaved_write_frame(fmt, packet);
      if (r < 0) return fail("cannot write " + path + ": " + ffmpegError(r));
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

bool VideoFile::open(const std::string& path, int scale, std::string& error) {
  Impl& m = *impl_;
  m.path = path;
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

  const AVCodec* vc = m.lossless ? avcodec_find_encoder(AV_CODEC_ID_FFV1) : avcodec_find_encoder_by_name("libx264");
  if (!vc)
    return error = m.lossless ? "this FFmpeg has no FFV1 encoder"
                              : "this FFmpeg has no H.264 encoder (libx264); write a .mkv instead",
           false;
  const AVCodec* ac = avcodec_find_encoder(m.lossless ? AV_CODEC_ID_FLAC : AV_CODEC_ID_AAC);
  if (!ac) return error = m.lossless ? "this FFmpeg has no FLAC encoder" : "this FFmpeg has no AAC encoder", false;

  m.video = avcodec_alloc_context3(vc);
  m.video->width = m.width;
  m.video->height = m.height;
  m.video->time_base = kVideoTimeBase;
  m.video->framerate = {60'000, 1001};  // a hint for rate control; the times are the frames' own
  m.video->sample_aspect_ratio = {1, 1};
  m.video->flags |= AV_CODEC_FLAG_BITEXACT;
  AVDictionary* vopts = nullptr;
  if (m.lossless) {
    m.video->pix_fmt = AV_PIX_FMT_0RGB32;
    // Slices are coded each on its own: the bytes do not depend on the threads that code them.
    m.video->thread_count = kFfv1Slices;
    m.video->gop_size = 1;
    m.video->level = 3;
    av_dict_set(&vopts, "slices", std::to_string(kFfv1Slices).c_str(), 0);
    av_dict_set(&vopts, "slicecrc", "1", 0);
    av_dict_set(&vopts, "context", "0", 0);
    av_dict_set(&vopts, "coder", "range_def", 0);
  } else {
    m.video->pix_fmt = AV_PIX_FMT_YUV420P;
    m.video->color_range = AVCOL_RANGE_MPEG;
    m.video->colorspace = AVCOL_SPC_SMPTE170M;
    m.video->color_primaries = AVCOL_PRI_SMPTE170M;
    m.video->color_trc = AVCOL_TRC_SMPTE170M;
    m.video->gop_size = 600;
    av_dict_set(&vopts, "preset", "veryfast", 0);
    av_dict_set(&vopts, "crf", "18", 0);
    av_dict_set(&vopts, "tune", "animation", 0);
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

  m.packet = av_packet_alloc();
  if (m.lossless) m.lastPicture = av_packet_alloc();
  m.picture = av_frame_alloc();
  m.picture->format = AV_PIX_FMT_0RGB32;
  m.picture->width = m.width;
  m.picture->height = m.height;
  m.sound = av_frame_alloc();
  m.sound->format = m.audio->sample_fmt;
  m.sound->sample_rate = kAudioRateHz;
  av_channel_layout_copy(&m.sound->ch_layout, &m.audio->ch_layout);
  m.sound->nb_samples = m.audio->frame_size > 0 ? m.audio->frame_size : 4096;
  if (av_frame_get_buffer(m.picture, 0) < 0 || av_frame_get_buffer(m.sound, 0) < 0)
    return error = "no memory for the video's frames", false;
  if (!m.lossless) {
    m.yuv = av_frame_alloc();
    m.yuv->format = AV_PIX_FMT_YUV420P;
    m.yuv->width = m.width;
    m.yuv->height = m.height;
    if (av_frame_get_buffer(m.yuv, 0) < 0) return error = "no memory for the video's frames", false;
    m.toYuv = sws_getContext(m.width, m.height, AV_PIX_FMT_0RGB32, m.width, m.height, AV_PIX_FMT_YUV420P,
                             SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
    if (!m.toYuv) return error = "the colour conversion for H.264 cannot be set up", false;
  }

  if (!(m.fmt->oformat->flags & AVFMT_NOFILE)) {
    r = avio_open(&m.fmt->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) return error = "cannot write " + path + ": " + ffmpegError(r), false;
  }
  AVDictionary* mopts = nullptr;
  if (!m.lossless) av_dict_set(&mopts, "movflags", "+faststart", 0);
  r = avformat_write_header(m.fmt, &mopts);
  av_dict_free(&mopts);
  if (r < 0) return error = "cannot write " + path + ": " + ffmpegError(r), false;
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
  if (f.width != m.mapW || f.height != m.mapH) m.makeMaps(f.width, f.height);
  int r = av_frame_make_writable(m.picture);
  if (r < 0) {
    m.fail(ffmpegError(r));
    return;
  }
  for (int y = 0; y < m.height; ++y) {
    const uint32_t* src = &f.rgb[static_cast<size_t>(m.lineOf[static_cast<size_t>(y)]) * static_cast<size_t>(f.width)];
    uint32_t* dst = reinterpret_cast<uint32_t*>(m.picture->data[0] + static_cast<ptrdiff_t>(y) * m.picture->linesize[0]);
    for (int x = 0; x < m.width; ++x) dst[x] = src[m.columnOf[static_cast<size_t>(x)]];
  }
  // The frame was scanned out from the end of the one before to this retrace.
  int64_t endTick = (at + kPsPerTick / 2) / kPsPerTick;
  int64_t pts = m.lastTick;
  int64_t duration = std::max<int64_t>(1, endTick - pts);
  m.lastTick = pts + duration;
  m.durationOf[pts] = duration;
  // Every FFV1 frame is a key frame with its coder's states reset, so a frame equal to the last
  // one is the last one's packet again: a still page costs a copy, not an encoding.
  bool same = m.lossless && m.lastPicture && m.lastPicture->size > 0 && f.width == m.lastW && f.height == m.lastH &&
              f.rgb == m.lastPixels;
  if (same) {
    av_packet_ref(m.packet, m.lastPicture);
    m.packet->pts = m.packet->dts = pts;
    m.packet->duration = duration;
    m.durationOf.erase(pts);
    av_packet_rescale_ts(m.packet, m.video->time_base, m.videoStream->time_base);
    m.packet->stream_index = m.videoStream->index;
    if ((r = av_interleaved_write_frame(m.fmt, m.packet)) < 0) {
      m.fail("cannot write " + m.path + ": " + ffmpegError(r));
      return;
    }
  } else {
    if (m.lossless) {
      m.lastPixels = f.rgb;
      m.lastW = f.width;
      m.lastH = f.height;
    }
    if (!m.encodePicture(pts, duration)) return;
  }
  ++m.frames;
  m.virtualSeconds = static_cast<double>(at) / kPsPerSecond;
  m.keepAudioAt(ticksAt(at, kAudioRateHz));
  m.sendAudioFrames(false);
  if (m.progress) m.report(false);
}

bool VideoFile::Impl::encodePicture(int64_t pts, int64_t duration) {
  Impl& m = *this;
  int r = 0;
  AVFrame* out = m.picture;
  if (m.toYuv) {
    if ((r = av_frame_make_writable(m.yuv)) < 0) return m.fail(ffmpegError(r));
    sws_scale(m.toYuv, m.picture->data, m.picture->linesize, 0, m.height, m.yuv->data, m.yuv->linesize);
    out = m.yuv;
  }
  out->pts = pts;
  out->pkt_duration = duration;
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
  m.encode(m.audio, m.audioStream, nullptr);
  int r = av_write_trailer(m.fmt);
  if (r < 0) m.fail("cannot finish " + m.path + ": " + ffmpegError(r));
  if (m.fmt->pb) {
    r = avio_closep(&m.fmt->pb);
    if (r < 0) m.fail("cannot finish " + m.path + ": " + ffmpegError(r));
  }
  if (m.progress) m.report(true);
  if (!m.failure.empty()) return error = m.failure, false;
  return true;
}
