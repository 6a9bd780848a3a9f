// The program's --video runs, read back through libavformat: the same command gives the same
// .mkv bytes; the file holds every frame of the run at its virtual time, and sound to the end of
// the last one; a decoded frame is the --shot PNG of the same frame; .mp4 holds H.264 and AAC.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "content/pictures/png_file.h"
#include "host/app/tour.h"
#include "tests/support/run_magazine.h"

namespace {
namespace fs = std::filesystem;

// Frames of the tour at 0.5 s a screen: the setup screen and its information page, the opening
// picture, the main menu and the Editorial's first screen.
constexpr uint64_t kFrames = 900;
constexpr const char* kTourArgs = " --headless --tour --tour-seconds 0.5 --frames 900";

std::string tempDir(const std::string& name) {
  fs::path p = fs::temp_directory_path() / ("quovel-video-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

int runProgram(const std::string& args) {
  std::string cmd = std::string(QUOVEL_BINARY_DIR) + "/quovel" + args + " > /dev/null 2>&1";
  return std::system(cmd.c_str());
}

std::vector<char> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The same run in this process: every frame's number and virtual time.
struct RunFrame {
  uint64_t number;
  TimePs at;
};
std::vector<RunFrame> frameTimes() {
  Tour tour = makeTour(issueForTour(), 0.5);
  MagazineRun run;
  run.config = makeRunConfig();
  for (const TourKey& k : tour.keys) {
    run.options.keys.push_back({k.frame, k.key, true});
    run.options.keys.push_back({k.frame, k.key, false});
  }
  run.options.frames = kFrames;
  std::vector<RunFrame> times;
  run.options.onFrame = [&](const FrameImage& f, TimePs at) { times.push_back({f.number, at}); };
  run.run();
  return times;
}

struct Packet {
  int64_t ptsUs, durationUs;
};

struct ReadBack {
  std::string videoCodec, audioCodec;
  int width = 0, height = 0, sampleRate = 0;
  std::vector<Packet> video;
  int64_t audioEndUs = 0;            // the end of the last sound packet
  int64_t fileDurationUs = 0;        // as the container gives it
  std::vector<int16_t> firstSecond;  // decoded sound (FLAC) of the first second, left channel
  double loudness = 0;               // RMS of the last second of decoded sound (FLAC)
  std::map<size_t, std::vector<uint32_t>> pictures;  // decoded frames asked for, 0x00RRGGBB
};

int64_t us(int64_t t, AVRational tb) { return av_rescale_q(t, tb, {1, 1'000'000}); }

ReadBack readBack(const std::string& path, const std::vector<size_t>& decodeFrames) {
  ReadBack r;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return r;
  }
  EXPECT_GE(avformat_find_stream_info(fmt, nullptr), 0);
  int vi = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int ai = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  EXPECT_GE(vi, 0);
  EXPECT_GE(ai, 0);
  if (vi < 0 || ai < 0) {
    avformat_close_input(&fmt);
    return r;
  }
  AVStream* vs = fmt->streams[vi];
  AVStream* as = fmt->streams[ai];
  r.videoCodec = avcodec_get_name(vs->codecpar->codec_id);
  r.audioCodec = avcodec_get_name(as->codecpar->codec_id);
  r.width = vs->codecpar->width;
  r.height = vs->codecpar->height;
  r.sampleRate = as->codecpar->sample_rate;
  r.fileDurationUs = fmt->duration;  // AV_TIME_BASE is microseconds

  auto openDecoder = [](AVStream* st) {
    const AVCodec* c = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(c);
    avcodec_parameters_to_context(ctx, st->codecpar);
    ctx->thread_count = 1;
    EXPECT_EQ(avcodec_open2(ctx, c, nullptr), 0);
    return ctx;
  };
  AVCodecContext* vdec = openDecoder(vs);
  AVCodecContext* adec = openDecoder(as);
  bool flac = as->codecpar->codec_id == AV_CODEC_ID_FLAC;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<int16_t> left;
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == vi) {
      size_t index = r.video.size();
      r.video.push_back({us(pkt->pts, vs->time_base), us(pkt->duration, vs->time_base)});
      bool wanted = std::find(decodeFrames.begin(), decodeFrames.end(), index) != decodeFrames.end();
      if (wanted && vs->codecpar->codec_id == AV_CODEC_ID_FFV1 && avcodec_send_packet(vdec, pkt) == 0 &&
          avcodec_receive_frame(vdec, frame) == 0) {
        EXPECT_EQ(frame->format, AV_PIX_FMT_0RGB32);
        std::vector<uint32_t> px(static_cast<size_t>(frame->width) * frame->height);
        for (int y = 0; y < frame->height; ++y)
          std::memcpy(&px[static_cast<size_t>(y) * frame->width], frame->data[0] + y * frame->linesize[0],
                      static_cast<size_t>(frame->width) * 4);
        r.pictures[index] = std::move(px);
      }
    } else if (pkt->stream_index == ai) {
      r.audioEndUs = std::max(r.audioEndUs, us(pkt->pts + pkt->duration, as->time_base));
      if (flac && avcodec_send_packet(adec, pkt) == 0) {
        while (avcodec_receive_frame(adec, frame) == 0) {
          const int16_t* s = reinterpret_cast<const int16_t*>(frame->data[0]);
          for (int i = 0; i < frame->nb_samples; ++i) left.push_back(s[2 * i]);
        }
      }
    }
    av_packet_unref(pkt);
  }
  if (!left.empty()) {
    size_t second = static_cast<size_t>(r.sampleRate);
    r.firstSecond.assign(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(std::min(second, left.size())));
    double sum = 0;
    size_t from = left.size() > second ? left.size() - second : 0;
    for (size_t i = from; i < left.size(); ++i) sum += static_cast<double>(left[i]) * left[i];
    r.loudness = std::sqrt(sum / static_cast<double>(left.size() - from));
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&vdec);
  avcodec_free_context(&adec);
  avformat_close_input(&fmt);
  return r;
}
}  // namespace

TEST(VideoFile, TheSameTourGivesTheSameMkvBytesWithEveryFrameAtItsVirtualTime) {
  std::string dir = tempDir("mkv");
  // Frames 800 and 801 lie in the fade-in of the main menu: each differs from the next.
  const uint64_t shotFrame = 800;
  ASSERT_EQ(runProgram(std::string(kTourArgs) + " --video-scale 1 --video " + dir + "/a.mkv --shot 800:" + dir +
                       "/800.png --shot 801:" + dir + "/801.png"),
            0);
  ASSERT_EQ(runProgram(std::string(kTourArgs) + " --video-scale 1 --video " + dir + "/b.mkv"), 0);
  std::vector<char> a = bytesOf(dir + "/a.mkv"), b = bytesOf(dir + "/b.mkv");
  ASSERT_GT(a.size(), 100'000u);
  EXPECT_TRUE(a == b) << "two runs of the same command wrote different files";

  std::vector<RunFrame> times = frameTimes();
  ASSERT_FALSE(times.empty());
  size_t shotIndex = 0;
  while (shotIndex < times.size() && times[shotIndex].number != shotFrame) ++shotIndex;
  ASSERT_LT(shotIndex, times.size());
  ReadBack r = readBack(dir + "/a.mkv", {shotIndex});
  EXPECT_EQ(r.videoCodec, "ffv1");
  EXPECT_EQ(r.audioCodec, "flac");
  EXPECT_EQ(r.width, 640);
  EXPECT_EQ(r.height, 480);
  EXPECT_EQ(r.sampleRate, 48'000);
  ASSERT_EQ(r.video.size(), times.size()) << "one video frame per frame of the run";
  // Frame k is shown from the retrace that ended frame k - 1 (the container keeps milliseconds).
  for (size_t k = 0; k < times.size(); ++k) {
    int64_t startUs = k == 0 ? 0 : times[k - 1].at / kPsPerUs;
    ASSERT_NEAR(static_cast<double>(r.video[k].ptsUs), static_cast<double>(startUs), 1000.0) << "frame " << k;
  }
  // Picture and sound both end with the last frame of the run.
  int64_t endUs = times.back().at / kPsPerUs;
  EXPECT_NEAR(static_cast<double>(r.fileDurationUs), static_cast<double>(endUs), 1000.0);
  EXPECT_NEAR(static_cast<double>(r.audioEndUs), static_cast<double>(endUs), 1000.0);
  // The setup screen is silent; the magazine plays its tune.
  ASSERT_EQ(r.firstSecond.size(), 48'000u);
  EXPECT_TRUE(std::all_of(r.firstSecond.begin(), r.firstSecond.end(), [](int16_t s) { return s == 0; }));
  EXPECT_GT(r.loudness, 300.0);

  ASSERT_TRUE(r.pictures.count(shotIndex));
  const std::vector<uint32_t>& decoded = r.pictures[shotIndex];
  for (uint64_t frame : {shotFrame, shotFrame + 1}) {
    int w = 0, h = 0;
    std::vector<uint32_t> shot;
    std::string error;
    ASSERT_TRUE(readPngRgb(dir + "/" + std::to_string(frame) + ".png", w, h, shot, error)) << error;
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    size_t differ = 0;
    for (size_t i = 0; i < shot.size(); ++i) differ += (decoded[i] & 0xFFFFFF) != shot[i];
    if (frame == shotFrame) EXPECT_EQ(differ, 0u) << "pixels of the decoded frame that differ from its screenshot";
    else EXPECT_GT(differ, 0u) << "the next frame's screenshot should differ (the fade goes on)";
  }
  fs::remove_all(dir);
}

TEST(VideoFile, EachPixelOfAFrameFillsAnNbyNBlockAtScaleN) {
  std::string dir = tempDir("scale");
  ASSERT_EQ(runProgram(std::string(" --headless --keys 30:Enter,140:Space --frames 400 --video-scale 2 --video ") + dir +
                       "/s.mkv --shot 399:" + dir + "/s.png"),
            0);
  int w = 0, h = 0;
  std::vector<uint32_t> shot;
  std::string error;
  ASSERT_TRUE(readPngRgb(dir + "/s.png", w, h, shot, error)) << error;
  ReadBack r = readBack(dir + "/s.mkv", {});
  ASSERT_GE(r.video.size(), 2u);
  r = readBack(dir + "/s.mkv", {r.video.size() - 2});
  ASSERT_EQ(r.width, 1280);
  ASSERT_EQ(r.height, 960);
  ASSERT_EQ(r.pictures.size(), 1u);
  const std::vector<uint32_t>& d = r.pictures.begin()->second;
  size_t differ = 0;
  for (int y = 0; y < 960; ++y)
    for (int x = 0; x < 1280; ++x)
      differ += (d[static_cast<size_t>(y) * 1280 + x] & 0xFFFFFF) != shot[static_cast<size_t>(y / 2) * 640 + x / 2];
  EXPECT_EQ(differ, 0u);
  fs::remove_all(dir);
}

TEST(VideoFile, AnMp4HoldsH264AndAacForEveryFrame) {
  std::string dir = tempDir("mp4");
  ASSERT_EQ(runProgram(std::string(" --headless --keys 30:Enter,140:Space --frames 400 --video-scale 1 --video ") + dir +
                       "/v.mp4"),
            0);
  ReadBack r = readBack(dir + "/v.mp4", {});
  EXPECT_EQ(r.videoCodec, "h264");
  EXPECT_EQ(r.audioCodec, "aac");
  EXPECT_EQ(r.width, 640);
  EXPECT_EQ(r.height, 480);
  EXPECT_EQ(r.video.size(), 400u);  // one for each frame of the run
  fs::remove_all(dir);
}

TEST(VideoFile, ABadFileNameIsRefusedBeforeTheRunStarts) {
  std::string dir = tempDir("bad");
  struct Case {
    std::string args;
  } cases[] = {{" --headless --frames 10 --video " + dir + "/v.avi"},
               {" --headless --frames 10 --video " + dir + "/missing/v.mkv"},
               {" --frames 10 --video " + dir + "/v.mkv"}};
  for (const Case& c : cases) {
    EXPECT_NE(runProgram(c.args), 0) << c.args;
  }
  EXPECT_FALSE(fs::exists(dir + "/v.avi"));
  EXPECT_FALSE(fs::exists(dir + "/v.mkv"));
  fs::remove_all(dir);
}
