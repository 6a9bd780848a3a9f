// The program's --video runs, read back through libavformat: the lossless .mkv is the same bytes
// on one core or many, every change of the picture is a frame at its virtual time and every
// decoded frame is the --shot PNG of the frames it stands for; the .mp4 is the same bytes on one
// core or four and keeps text legible (PSNR against the shots); both carry a chapter per screen of
// the tour, named as the menus name it and starting with the screen's first frame, the text
// edition's text for the screen as a subtitle for as long as it is shown, the issue's title, group
// and year, and the picture and the sound as the default tracks. The FFmpeg libraries are the video module's: the
// program does without them until --video asks for them.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string_view>
#include <thread>

#include "content/cp437.h"
#include "content/edition/text_edition.h"
#include "content/pictures/png_file.h"
#include "host/app/tour.h"
#include "magazine/load_image.h"
#include "tests/support/files.h"
#include "tests/support/run_magazine.h"

namespace {
namespace fs = std::filesystem;

// Frames of the tour at 0.5 s a screen: the setup screen and its information page, the opening
// picture, the main menu and the Editorial's first screen.
constexpr uint64_t kFrames = 900;
constexpr const char* kTourArgs = " --headless --tour --tour-seconds 0.5 --frames 900";
constexpr double kFrameUs = 1e6 / 59.94;

std::string tempDir(const std::string& name) {
  fs::path p = fs::temp_directory_path() / ("quovel-video-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

int runProgram(const std::string& args, const std::string& prefix = "") {
  // What it says goes to a file of the test's own.
  const std::string said = (fs::temp_directory_path() / ("quovel-video-said-" + std::to_string(::getpid()))).string();
  std::string cmd = prefix + std::string(QUOVEL_BINARY_DIR) + "/quovel" + args + " > '" + said + "' 2>&1";
  return std::system(cmd.c_str());
}

// The same command on the first core only, and on the first four (or every core there is).
std::string oneCore() { return "taskset -c 0 "; }
std::string fourCores() { return std::thread::hardware_concurrency() >= 4 ? "taskset -c 0-3 " : ""; }

// The same run in this process: every frame's number, virtual time and pixels' hash, and the
// cells of the text-mode frames.
struct RunFrame {
  uint64_t number;
  TimePs at;
  size_t hash;
  bool text;
  std::array<uint16_t, 80 * 25> cells;
};
std::vector<RunFrame> runFrames(double pageSeconds, uint64_t frames) {
  Tour tour = makeTour(issueForTour(), pageSeconds);
  MagazineRun run;
  run.config = makeRunConfig();
  for (const TourKey& k : tour.keys) {
    run.options.keys.push_back({k.frame, k.key, true});
    run.options.keys.push_back({k.frame, k.key, false});
  }
  run.options.frames = frames;
  run.options.wantPixels = [](uint64_t) { return true; };
  std::vector<RunFrame> out;
  run.options.onFrame = [&](const FrameImage& f, TimePs at) {
    std::string_view px(reinterpret_cast<const char*>(f.rgb.data()), f.rgb.size() * 4);
    size_t h = std::hash<std::string_view>{}(px) ^ (static_cast<size_t>(f.width) << 20) ^ static_cast<size_t>(f.height);
    out.push_back({f.number, at, h, f.text, f.cells});
  };
  run.run();
  return out;
}
int64_t startUs(const std::vector<RunFrame>& frames, size_t k) { return k == 0 ? 0 : frames[k - 1].at / kPsPerUs; }

struct Packet {
  int64_t ptsUs, durationUs;
};
struct Subtitle {
  int64_t ptsUs, durationUs;
  std::string text;
};
struct Chapter {
  int64_t startUs, endUs;
  std::string title;
};

struct ReadBack {
  std::string videoCodec, audioCodec, textCodec;
  int width = 0, height = 0, sampleRate = 0;
  bool videoDefault = false, audioDefault = false, textDefault = true;
  std::map<std::string, std::string> metadata;  // keys in lower case
  std::vector<Packet> video;
  std::vector<Subtitle> subtitles;
  std::vector<Chapter> chapters;
  int64_t audioEndUs = 0;            // the end of the last sound packet
  int64_t fileDurationUs = 0;        // as the container gives it
  std::vector<int16_t> firstSecond;  // decoded sound (FLAC) of the first second, left channel
  double loudness = 0;               // RMS of the last second of decoded sound (FLAC)
  std::map<size_t, std::vector<uint32_t>> pictures;  // decoded frames asked for, 0x00RRGGBB
};

int64_t us(int64_t t, AVRational tb) { return av_rescale_q(t, tb, {1, 1'000'000}); }

uint8_t clamp8(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// A decoded picture as 0x00RRGGBB: lossless RGB (planes G, B, R) or 4:4:4 BT.601 at full range.
std::vector<uint32_t> rgbOf(const AVFrame* frame) {
  std::vector<uint32_t> px(static_cast<size_t>(frame->width) * frame->height);
  for (int y = 0; y < frame->height; ++y)
    for (int x = 0; x < frame->width; ++x) {
      auto at = [&](int plane) { return frame->data[plane][y * frame->linesize[plane] + x]; };
      uint32_t r, g, b;
      if (frame->format == AV_PIX_FMT_GBRP) {
        g = at(0), b = at(1), r = at(2);
      } else {
        EXPECT_TRUE(frame->format == AV_PIX_FMT_YUV444P || frame->format == AV_PIX_FMT_YUVJ444P) << frame->format;
        double Y = at(0), U = at(1) - 128.0, V = at(2) - 128.0;
        r = clamp8(Y + 1.402 * V);
        g = clamp8(Y - 0.344136 * U - 0.714136 * V);
        b = clamp8(Y + 1.772 * U);
      }
      px[static_cast<size_t>(y) * frame->width + x] = r << 16 | g << 8 | b;
    }
  return px;
}

// decodeFrames: the indexes of the video packets whose pictures are wanted (all: decodeAll).
ReadBack readBack(const std::string& path, const std::vector<size_t>& decodeFrames, bool decodeAll = false) {
  ReadBack r;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return r;
  }
  EXPECT_GE(avformat_find_stream_info(fmt, nullptr), 0);
  int vi = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int ai = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  int si = av_find_best_stream(fmt, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
  EXPECT_GE(vi, 0);
  EXPECT_GE(ai, 0);
  if (vi < 0 || ai < 0) {
    avformat_close_input(&fmt);
    return r;
  }
  const AVDictionaryEntry* e = nullptr;
  while ((e = av_dict_get(fmt->metadata, "", e, AV_DICT_IGNORE_SUFFIX))) {
    std::string key = e->key;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    r.metadata[key] = e->value;
  }
  for (unsigned i = 0; i < fmt->nb_chapters; ++i) {
    const AVChapter* c = fmt->chapters[i];
    const AVDictionaryEntry* t = av_dict_get(c->metadata, "title", nullptr, 0);
    r.chapters.push_back({us(c->start, c->time_base), us(c->end, c->time_base), t ? t->value : ""});
  }
  AVStream* vs = fmt->streams[vi];
  AVStream* as = fmt->streams[ai];
  AVStream* ts = si >= 0 ? fmt->streams[si] : nullptr;
  r.videoCodec = avcodec_get_name(vs->codecpar->codec_id);
  r.audioCodec = avcodec_get_name(as->codecpar->codec_id);
  if (ts) r.textCodec = avcodec_get_name(ts->codecpar->codec_id);
  r.videoDefault = vs->disposition & AV_DISPOSITION_DEFAULT;
  r.audioDefault = as->disposition & AV_DISPOSITION_DEFAULT;
  r.textDefault = ts && (ts->disposition & AV_DISPOSITION_DEFAULT);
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
  size_t decoded = 0;
  auto takePictures = [&] {
    while (avcodec_receive_frame(vdec, frame) == 0) {
      size_t index = decoded++;
      if (decodeAll || std::find(decodeFrames.begin(), decodeFrames.end(), index) != decodeFrames.end())
        r.pictures[index] = rgbOf(frame);
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == vi) {
      r.video.push_back({us(pkt->pts, vs->time_base), us(pkt->duration, vs->time_base)});
      // The frames depend on each other: every one is decoded, the wanted ones kept.
      if (decodeAll || !decodeFrames.empty()) {
        EXPECT_EQ(avcodec_send_packet(vdec, pkt), 0);
        takePictures();
      }
    } else if (pkt->stream_index == ai) {
      r.audioEndUs = std::max(r.audioEndUs, us(pkt->pts + pkt->duration, as->time_base));
      if (flac && avcodec_send_packet(adec, pkt) == 0) {
        while (avcodec_receive_frame(adec, frame) == 0) {
          const int16_t* s = reinterpret_cast<const int16_t*>(frame->data[0]);
          for (int i = 0; i < frame->nb_samples; ++i) left.push_back(s[2 * i]);
        }
      }
    } else if (ts && pkt->stream_index == si) {
      std::string text(reinterpret_cast<const char*>(pkt->data), static_cast<size_t>(pkt->size));
      if (ts->codecpar->codec_id == AV_CODEC_ID_MOV_TEXT) {  // the length, then the text
        size_t n = pkt->size >= 2 ? (static_cast<size_t>(pkt->data[0]) << 8 | pkt->data[1]) : 0;
        text = text.substr(2, n);
        if (text.empty()) {  // the gaps between subtitles
          av_packet_unref(pkt);
          continue;
        }
      }
      r.subtitles.push_back({us(pkt->pts, ts->time_base), us(pkt->duration, ts->time_base), text});
    }
    av_packet_unref(pkt);
  }
  if (decodeAll || !decodeFrames.empty()) {
    avcodec_send_packet(vdec, nullptr);
    takePictures();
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

// A screenshot (the frame's own size) as the video's 640 x 480 picture: each pixel from the
// nearest pixel of the frame.
std::vector<uint32_t> shotOf(const std::string& path) {
  int w = 0, h = 0;
  std::vector<uint32_t> shot;
  std::string error;
  EXPECT_TRUE(readPngRgb(path, w, h, shot, error)) << error;
  std::vector<uint32_t> picture(640 * 480);
  if (shot.size() != static_cast<size_t>(w) * static_cast<size_t>(h) || w <= 0 || h <= 0) return {};
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      picture[static_cast<size_t>(y) * 640 + x] = shot[static_cast<size_t>((2 * y + 1) * h / 960) * static_cast<size_t>(w) +
                                                       static_cast<size_t>((2 * x + 1) * w / 1280)];
  return picture;
}

// The index of the video packet that shows frame k of the run: the last that starts by its start.
size_t packetShowing(const ReadBack& r, int64_t frameStartUs) {
  size_t index = 0;
  for (size_t i = 0; i < r.video.size(); ++i)
    if (r.video[i].ptsUs <= frameStartUs + 500) index = i;
  return index;
}

double psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift : {0, 8, 16}) {
      double d = static_cast<double>((a[i] >> shift) & 0xFF) - static_cast<double>((b[i] >> shift) & 0xFF);
      sum += d * d;
    }
  double mse = sum / (3.0 * static_cast<double>(a.size()));
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}
}  // namespace

TEST(VideoFile, TheLosslessTourIsTheSameBytesOnOneCoreOrManyAndEveryFrameIsItsShot) {
  std::string dir = tempDir("mkv");
  // 50: the setup screen (text mode); 120: the information page; 260: the opening picture fading
  // in (mode 13h); 500: the main menu at rest; 680 and 700: the Editorial fading in; 745 and 755:
  // its first turn; 800 and 801: the second turn (each differs from the next).
  const std::vector<uint64_t> shots = {50, 120, 260, 500, 680, 700, 745, 755, 800, 801};
  std::string shotArgs;
  for (uint64_t s : shots) shotArgs += " --shot " + std::to_string(s) + ":" + dir + "/" + std::to_string(s) + ".png";
  ASSERT_EQ(runProgram(std::string(kTourArgs) + " --video-scale 1 --video " + dir + "/a.mkv" + shotArgs, fourCores()), 0);
  ASSERT_EQ(runProgram(std::string(kTourArgs) + " --video-scale 1 --video " + dir + "/b.mkv", oneCore()), 0);
  std::vector<uint8_t> a = readBytes(dir + "/a.mkv"), b = readBytes(dir + "/b.mkv");
  ASSERT_GT(a.size(), 100'000u);
  EXPECT_TRUE(a == b) << "the same command wrote different files on one core and on four";

  std::vector<RunFrame> frames = runFrames(0.5, kFrames);
  ASSERT_EQ(frames.size(), kFrames);
  ReadBack r = readBack(dir + "/a.mkv", {}, true);
  EXPECT_EQ(r.videoCodec, "h264");
  EXPECT_EQ(r.audioCodec, "flac");
  EXPECT_EQ(r.width, 640);
  EXPECT_EQ(r.height, 480);
  EXPECT_EQ(r.sampleRate, 48'000);
  // A frame for each change of the picture, at the start of the frame of the run that made it
  // (the container keeps milliseconds); a frame equal to the one before lengthens that one.
  std::vector<size_t> changes;
  for (size_t k = 0; k < frames.size(); ++k)
    if (k == 0 || frames[k].hash != frames[k - 1].hash) changes.push_back(k);
  ASSERT_EQ(r.video.size(), changes.size()) << "one video frame for each change of the picture";
  for (size_t i = 0; i < changes.size(); ++i) {
    ASSERT_NEAR(static_cast<double>(r.video[i].ptsUs), static_cast<double>(startUs(frames, changes[i])), 1000.0)
        << "video frame " << i << ", frame " << changes[i] << " of the run";
  }
  EXPECT_LT(changes.size(), kFrames / 2) << "still pictures should be single frames";
  // Picture and sound both end with the last frame of the run.
  int64_t endUs = frames.back().at / kPsPerUs;
  EXPECT_NEAR(static_cast<double>(r.fileDurationUs), static_cast<double>(endUs), 1000.0);
  EXPECT_NEAR(static_cast<double>(r.audioEndUs), static_cast<double>(endUs), 1000.0);
  // The setup screen is silent; the magazine plays its tune.
  ASSERT_EQ(r.firstSecond.size(), 48'000u);
  EXPECT_TRUE(std::all_of(r.firstSecond.begin(), r.firstSecond.end(), [](int16_t s) { return s == 0; }));
  EXPECT_GT(r.loudness, 300.0);

  // Every sampled frame of the run, decoded from the frame that stands for it, is its screenshot.
  ASSERT_EQ(r.pictures.size(), r.video.size());
  for (uint64_t s : shots) {
    std::vector<uint32_t> shot = shotOf(dir + "/" + std::to_string(s) + ".png");
    ASSERT_EQ(shot.size(), 640u * 480u);
    const std::vector<uint32_t>& decoded = r.pictures[packetShowing(r, startUs(frames, s))];
    size_t differ = 0;
    for (size_t i = 0; i < shot.size(); ++i) differ += decoded[i] != shot[i];
    EXPECT_EQ(differ, 0u) << "pixels of frame " << s << " as decoded that differ from its screenshot";
  }
  EXPECT_NE(shotOf(dir + "/800.png"), shotOf(dir + "/801.png")) << "the turn should go on from frame 800 to 801";
  fs::remove_all(dir);
}

TEST(VideoFile, EachPixelOfAFrameFillsAnNbyNBlockAtScaleN) {
  std::string dir = tempDir("scale");
  ASSERT_EQ(runProgram(std::string(" --headless --keys 30:Enter,140:Space --frames 400 --video-scale 2 --video ") + dir +
                       "/s.mkv --shot 399:" + dir + "/s.png"),
            0);
  std::vector<uint32_t> shot = shotOf(dir + "/s.png");
  // The last frame of the file shows the last frame of the run.
  ReadBack r = readBack(dir + "/s.mkv", {}, true);
  ASSERT_EQ(r.width, 1280);
  ASSERT_EQ(r.height, 960);
  ASSERT_FALSE(r.pictures.empty());
  const std::vector<uint32_t>& d = r.pictures.rbegin()->second;
  size_t differ = 0;
  for (int y = 0; y < 960; ++y)
    for (int x = 0; x < 1280; ++x)
      differ += d[static_cast<size_t>(y) * 1280 + x] != shot[static_cast<size_t>(y / 2) * 640 + x / 2];
  EXPECT_EQ(differ, 0u);
  fs::remove_all(dir);
}

TEST(VideoFile, AnMp4IsTheSameBytesOnOneCoreOrFourAndKeepsTextLegible) {
  std::string dir = tempDir("mp4");
  // 50: the setup screen (text mode, 16 colours); 500: the main menu; 760: the Editorial's first page.
  const std::vector<uint64_t> shots = {50, 500, 760};
  std::string shotArgs;
  for (uint64_t s : shots) shotArgs += " --shot " + std::to_string(s) + ":" + dir + "/" + std::to_string(s) + ".png";
  ASSERT_EQ(runProgram(std::string(kTourArgs) + " --video-scale 1 --video " + dir + "/a.mp4" + shotArgs, fourCores()), 0);
  ASSERT_EQ(runProgram(std::string(kTourArgs) + " --video-scale 1 --video " + dir + "/b.mp4", oneCore()), 0);
  EXPECT_TRUE(readBytes(dir + "/a.mp4") == readBytes(dir + "/b.mp4")) << "the same command wrote different files";

  std::vector<RunFrame> frames = runFrames(0.5, kFrames);
  ReadBack r = readBack(dir + "/a.mp4", {}, true);
  EXPECT_EQ(r.videoCodec, "h264");
  EXPECT_EQ(r.audioCodec, "aac");
  EXPECT_EQ(r.width, 640);
  EXPECT_EQ(r.height, 480);
  int64_t endUs = frames.back().at / kPsPerUs;
  EXPECT_NEAR(static_cast<double>(r.fileDurationUs), static_cast<double>(endUs), 30'000.0);
  for (uint64_t s : shots) {
    std::vector<uint32_t> shot = shotOf(dir + "/" + std::to_string(s) + ".png");
    const std::vector<uint32_t>& decoded = r.pictures[packetShowing(r, startUs(frames, s))];
    ASSERT_EQ(decoded.size(), shot.size());
    double db = psnr(decoded, shot);
    std::printf("frame %llu: PSNR %.1f dB\n", static_cast<unsigned long long>(s), db);
    EXPECT_GE(db, 45.0) << "frame " << s;
  }
  fs::remove_all(dir);
}

TEST(VideoFile, TheTourHasAChapterAndTheWordsOfEachScreenInBothContainers) {
  std::string dir = tempDir("chapters");
  const double pageSeconds = 0.5;
  Tour tour = makeTour(issueForTour(), pageSeconds);
  std::vector<RunFrame> frames = runFrames(pageSeconds, tour.endFrame + 100);
  ASSERT_GT(frames.size(), 1000u);
  // Each screen begins with the first frame from its key on that changes the picture.
  struct Expected {
    int64_t fromUs, toUs;
    std::string words;
  };
  // Each screen's chapter and words are the text edition's for that screen: its name as the menus
  // name it, and its text without the newline after the last line.
  auto plain = [](const EditionDocument& d) {
    std::string text = editionPlainText(d);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  };
  std::vector<Expected> expected;
  std::vector<std::string> names;
  size_t k = 0;
  for (size_t i = 0; i < tour.screens.size(); ++i) {
    const TourScreen& s = tour.screens[i];
    ScreenText screen;
    std::string error;
    ASSERT_TRUE(screenText(kLoadImage, kLoadImageSize, s.screen, screen, error)) << error;
    names.push_back(screenName(screen));
    while (k < frames.size() && frames[k].number < s.frame) ++k;
    uint64_t next = i + 1 < tour.screens.size() ? tour.screens[i + 1].frame : UINT64_MAX;
    while (k < frames.size() && k > 0 && frames[k].hash == frames[k - 1].hash && frames[k].number < next) ++k;
    ASSERT_LT(k, frames.size()) << names.back();
    if (!expected.empty()) expected.back().toUs = startUs(frames, k);
    bool setup = s.screen.kind == EditionScreen::Kind::Setup;
    expected.push_back({startUs(frames, k), 0, setup ? std::string() : plain(screen.document)});
    // The opening picture carries the words it shows: the group that presents it, the name.
    if (s.screen.kind == EditionScreen::Kind::Opening) expected.back().words = "LUMEN DRIFT presents\nQuovel #1";
  }
  expected.back().toUs = frames.back().at / kPsPerUs;
  // The setup screen's words are read off its last frame, the 80 x 25 cells read as the edition
  // reads a page: its menus and status line are what the run shows, not the rows stored for them.
  for (size_t i = 0; i < tour.screens.size(); ++i) {
    if (tour.screens[i].screen.kind != EditionScreen::Kind::Setup) continue;
    for (const RunFrame& f : frames)
      if (f.text && startUs(frames, static_cast<size_t>(&f - frames.data())) < expected[i].toUs &&
          startUs(frames, static_cast<size_t>(&f - frames.data())) >= expected[i].fromUs) {
        std::vector<std::string> rows;
        for (int r = 0; r < 25; ++r) {
          std::string row;
          for (int c = 0; c < 80; ++c) row += utf8Of(cp437ToUnicode(static_cast<uint8_t>(f.cells[static_cast<size_t>(r * 80 + c)])));
          rows.push_back(row);
        }
        EditionDocument page;
        analysePage(rows, 80, 1, "", page);
        expected[i].words = plain(page);
      }
    EXPECT_NE(expected[i].words.find("Start the mag"), std::string::npos) << expected[i].words;
  }
  // Every screen of an entry has words, and they stand in the text edition as they are.
  EditionDocument edition;
  std::string error;
  ASSERT_TRUE(buildTextEdition(kLoadImage, kLoadImageSize, edition, error)) << error;
  std::string editionText = "\n" + editionPlainText(edition);
  for (size_t i = 0; i < tour.screens.size(); ++i) {
    if (tour.screens[i].screen.kind != EditionScreen::Kind::Text) continue;
    ASSERT_FALSE(expected[i].words.empty()) << names[i];
    EXPECT_NE(editionText.find("\n" + expected[i].words + "\n"), std::string::npos) << names[i];
  }

  for (const char* ending : {".mkv", ".mp4"}) {
    SCOPED_TRACE(ending);
    std::string path = dir + "/tour" + ending;
    ASSERT_EQ(runProgram(" --headless --tour --tour-seconds 0.5 --video-scale 1 --video " + path), 0);
    ReadBack r = readBack(path, {});
    EXPECT_TRUE(r.videoDefault);
    EXPECT_TRUE(r.audioDefault);
    // The subtitles are there to be chosen (an .mp4 can only say whether a track is enabled, and
    // enables the first of each kind).
    if (std::string(ending) == ".mkv") {
      EXPECT_FALSE(r.textDefault);
    }
    EXPECT_EQ(r.metadata["title"], "Quovel #1");
    EXPECT_EQ(r.metadata["artist"], "LUMEN DRIFT");
    EXPECT_EQ(r.metadata["date"], "1994");
    EXPECT_EQ(r.textCodec, std::string(ending) == ".mkv" ? "subrip" : "mov_text");
    ASSERT_EQ(r.chapters.size(), tour.screens.size());
    for (size_t i = 0; i < r.chapters.size(); ++i) {
      SCOPED_TRACE(names[i]);
      EXPECT_EQ(r.chapters[i].title, names[i]);
      EXPECT_NEAR(static_cast<double>(r.chapters[i].startUs), static_cast<double>(expected[i].fromUs), kFrameUs);
      EXPECT_NEAR(static_cast<double>(r.chapters[i].endUs), static_cast<double>(expected[i].toUs), kFrameUs);
    }
    std::vector<const Expected*> worded;
    for (const Expected& e : expected)
      if (!e.words.empty()) worded.push_back(&e);
    ASSERT_EQ(r.subtitles.size(), worded.size());
    for (size_t i = 0; i < worded.size(); ++i) {
      EXPECT_EQ(r.subtitles[i].text, worded[i]->words);
      EXPECT_NEAR(static_cast<double>(r.subtitles[i].ptsUs), static_cast<double>(worded[i]->fromUs), kFrameUs);
      EXPECT_NEAR(static_cast<double>(r.subtitles[i].ptsUs + r.subtitles[i].durationUs),
                  static_cast<double>(worded[i]->toUs), kFrameUs);
    }
  }
  // The names as the menus give them.
  auto named = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); };
  EXPECT_TRUE(named("Charts \u203A Top 60 Demos \u203A page 2"));
  EXPECT_TRUE(named("Advertisements \u203A Strange Offers \u203A page 3"));
  EXPECT_TRUE(named("Editorial \u203A page 1"));
  EXPECT_TRUE(named("Information page"));
  EXPECT_TRUE(named("Main menu"));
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

TEST(VideoFile, TheProgramLinksNoFFmpegAndSaysSoWhenItsVideoModuleIsMissing) {
  std::string dir = tempDir("module");
  // The program's own libraries: FFmpeg's come only with the module.
  std::string listing = dir + "/ldd.txt";
  ASSERT_EQ(std::system(("ldd " + std::string(QUOVEL_BINARY_DIR) + "/quovel > " + listing).c_str()), 0);
  std::string libraries = readText(listing);
  EXPECT_NE(libraries.find("libc.so"), std::string::npos);
  EXPECT_EQ(libraries.find("libavcodec"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("libavformat"), std::string::npos) << libraries;

  // A copy of the program without the module beside it runs, and --video says what is missing.
  fs::copy_file(std::string(QUOVEL_BINARY_DIR) + "/quovel", dir + "/quovel");
  std::string program = dir + "/quovel --dir " + std::string(QUOVEL_BINARY_DIR);
  EXPECT_EQ(std::system((program + " --headless --frames 10 > " + dir + "/ran.txt 2>&1").c_str()), 0);
  std::string said = dir + "/said.txt";
  int status = std::system((program + " --headless --frames 10 --video " + dir + "/v.mkv 2> " + said).c_str());
  EXPECT_NE(status, 0);
  std::string message = readText(said);
  EXPECT_NE(message.find("needs the video module quovel-video.so"), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(dir + "/v.mkv"));
  fs::remove_all(dir);
}
