// The S3M writer: a module it writes reads back, field by field, with a reader of the format.
#include <gtest/gtest.h>

#include "tests/content/tune_s3m_reader.h"
#include "content/tune/s3m_writer.h"

namespace {

// Writes modules with s3m::writeModule and reads the bytes back with s3m_read::read, a reader that
// shares no code with the writer, so a mistake in one isn't hidden by the same mistake in the
// other. Three tests compare the result with testModule(): header and layout, then instruments,
// then pattern cells. Another compares packed rows byte by byte. The last breaks one thing at a
// time in a fresh module and expects an empty result with a message that names the fault.
constexpr int kChannels = 3;

s3m::Sample sample(const std::string& name, size_t length, bool loop, uint32_t begin, uint32_t end, uint8_t volume, uint32_t c2) {
  s3m::Sample s;
  s.name = name;
  // Eight characters and the extension make at most 12, the width of the record's file name field:
  // "One-shot.SMP" fills it exactly.
  s.fileName = name.substr(0, 8) + ".SMP";
  // A repeatable pattern of unsigned bytes between 83 and 172, around the middle value 80h. It
  // starts 83, 120, 157, 104, so shifted or swapped data would show.
  for (size_t i = 0; i < length; ++i) s.data.push_back(static_cast<uint8_t>(0x80 + (i * 37) % 90 - 45));
  s.loop = loop;
  s.loopBegin = begin;
  s.loopEnd = end;
  s.volume = volume;
  s.c2SpeedHz = c2;
  return s;
}

s3m::Pattern emptyPattern(int channels = kChannels) {
  return {std::vector<s3m::Cell>(static_cast<size_t>(64 * channels))};
}

// The channel count must be the one the pattern was made with. Row 1, channel 4 is cell 36 in a
// 32-channel pattern, but with the default of 3 it would be cell 7, which lies in row 0.
s3m::Cell& at(s3m::Pattern& p, int row, int channel, int channels = kChannels) { return p.cells[static_cast<size_t>(row * channels + channel)]; }

// Three channels (left, right, left), two patterns at the edges of what a cell holds, an order
// list that uses pattern 1 twice, one looped and one one-shot sample.
s3m::Module testModule() {
  s3m::Module m;
  m.title = "Writer test, 27 characters";
  m.initialSpeed = 3;
  m.initialTempo = 150;
  m.channelCount = kChannels;
  m.channelSettings.fill(s3m::kChannelUnused);
  m.channelSettings[0] = 0;
  m.channelSettings[1] = 8;
  m.channelSettings[2] = 1;
  // Three entries, so that the end marker brings the count to an even four.
  m.orders = {1, 0, 1};
  // The loop ends exactly at the data's length, the highest end that is accepted; the refusal test
  // goes one further, to 3127.
  m.samples.push_back(sample("Looped", 3126, true, 2242, 3126, 64, 8363));
  // The length of 1001 is no multiple of 16, so the writer has to pad, and volume 0 must survive
  // as a real value.
  m.samples.push_back(sample("One-shot", 1001, false, 0, 0, 0, 33452));
  s3m::Pattern p0 = emptyPattern(), p1 = emptyPattern();
  at(p0, 0, 0) = {0x40, 1, 64, 8, 0x91};         // C-4, everything
  at(p0, 0, 2) = {0x7B, 2, s3m::kNoVolume, 0, 0};  // B-7, note and instrument only
  at(p0, 5, 1) = {s3m::kKeyOff, 0, s3m::kNoVolume, 0, 0};
  at(p0, 63, 1) = {s3m::kNoNote, 0, 0, 0, 0};       // volume 0 only
  at(p1, 17, 2) = {s3m::kNoNote, 0, s3m::kNoVolume, 2, 0};  // a command whose info is 0
  at(p1, 32, 0) = {s3m::kNoNote, 2, s3m::kNoVolume, 19, 0xC3};  // instrument without a note
  // Note 0 and volume 0 are values, not empty fields, so both have to be written. Command 26 is
  // the letter Z, the last one.
  at(p1, 63, 2) = {0x00, 0, 0, 26, 0xFF};
  m.patterns = {p0, p1};
  return m;
}

TEST(TuneS3mWriter, HeaderOrdersAndParapointersReadBack) {
  const s3m::Module m = testModule();
  std::string error;
  s3m::Layout layout;
  // An empty vector means failure, with the reason in error. The layout is filled in by the same
  // call and gives the byte offsets compared below.
  const std::vector<uint8_t> bytes = s3m::writeModule(m, &error, &layout);
  ASSERT_FALSE(bytes.empty()) << error;
  s3m_read::Module r;
  ASSERT_TRUE(s3m_read::read(bytes, r, &error)) << error;

  EXPECT_EQ(r.title, m.title);
  EXPECT_EQ(r.signature, "SCRM");
  // The reader does not keep these two bytes, so they are checked in the raw output: the 1Ah
  // end-of-text mark and type 16, which marks a module.
  EXPECT_EQ(bytes[0x1C], 0x1A);
  EXPECT_EQ(bytes[0x1D], 16);
  EXPECT_EQ(r.sampleFormat, 2) << "samples are unsigned";
  EXPECT_EQ(r.initialSpeed, 3);
  EXPECT_EQ(r.initialTempo, 150);
  EXPECT_EQ(r.globalVolume, 64);
  EXPECT_EQ(r.insNum, 2);
  EXPECT_EQ(r.patNum, 2);
  EXPECT_EQ(r.channelSettings[0], 0);
  EXPECT_EQ(r.channelSettings[1], 8);
  EXPECT_EQ(r.channelSettings[2], 1);
  for (size_t c = 3; c < 32; ++c) EXPECT_EQ(r.channelSettings[c], 0xFF) << "channel " << c;
  // Three orders, the end marker, and one more to keep the count even.
  EXPECT_EQ(r.ordNum, 4);
  // The three orders and one FFh are already an even count, so nothing follows the marker.
  EXPECT_EQ(r.orders, (std::vector<uint8_t>{1, 0, 1, 0xFF}));
  EXPECT_EQ(layout.orderCount, 4);
  // Every part on a paragraph, where the parapointers say, inside the module.
  ASSERT_EQ(r.instrumentPointers.size(), 2u);
  ASSERT_EQ(r.patternPointers.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // A parapointer holds the offset divided by 16, so equality also proves that the part starts
    // on a multiple of 16.
    EXPECT_EQ(16u * r.instrumentPointers[i], layout.instrumentOffsets[i]);
    EXPECT_EQ(16u * r.patternPointers[i], layout.patternOffsets[i]);
    EXPECT_EQ(16u * r.instruments[i].memSeg, layout.sampleOffsets[i]);
    // Records must not overlap the order list or the parapointers, which end at headerEnd.
    EXPECT_GE(16u * r.instrumentPointers[i], r.headerEnd);
  }
  EXPECT_EQ(layout.totalBytes, bytes.size());
  EXPECT_EQ(bytes.size() % 16, 0u);
}

TEST(TuneS3mWriter, InstrumentRecordsAndSampleDataReadBack) {
  const s3m::Module m = testModule();
  std::string error;
  const std::vector<uint8_t> bytes = s3m::writeModule(m, &error);
  s3m_read::Module r;
  ASSERT_TRUE(s3m_read::read(bytes, r, &error)) << error;
  ASSERT_EQ(r.instruments.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const s3m_read::Instrument& in = r.instruments[i];
    const s3m::Sample& s = m.samples[i];
    SCOPED_TRACE(s.name);
    EXPECT_EQ(in.type, 1);
    EXPECT_EQ(in.signature, "SCRS");
    EXPECT_EQ(in.name, s.name);
    EXPECT_EQ(in.length, s.data.size());
    EXPECT_EQ(in.volume, s.volume);
    EXPECT_EQ(in.c2Speed, s.c2SpeedHz);
    EXPECT_EQ(in.pack, 0);
    EXPECT_EQ(in.flags, s.loop ? 1 : 0);
    // A one-shot sample must have zero loop bounds in its record as well as a clear loop flag.
    EXPECT_EQ(in.loopBegin, s.loop ? s.loopBegin : 0);
    EXPECT_EQ(in.loopEnd, s.loop ? s.loopEnd : 0);
    EXPECT_EQ(in.data, s.data);
    // The name field is the 12 bytes after the type byte. Going through c_str() cuts the text at
    // the first zero, so the padding behind "Looped.SMP" isn't compared.
    EXPECT_EQ(std::string(bytes.begin() + 16 * r.instrumentPointers[i] + 1, bytes.begin() + 16 * r.instrumentPointers[i] + 13).c_str(), s.fileName);
  }
  // A reader that takes one byte more than a sample (as the magazine's loader does) stays inside.
  EXPECT_LE(16u * r.instruments[1].memSeg + r.instruments[1].length + 1, bytes.size());
}

TEST(TuneS3mWriter, PatternsUnpackToTheCellsWritten) {
  const s3m::Module m = testModule();
  std::string error;
  const std::vector<uint8_t> bytes = s3m::writeModule(m, &error);
  s3m_read::Module r;
  ASSERT_TRUE(s3m_read::read(bytes, r, &error)) << error;
  ASSERT_EQ(r.patterns.size(), 2u);
  for (size_t p = 0; p < 2; ++p) {
    // The stored length counts its own two bytes and the reader's count does not. Equality shows
    // that no stray bytes follow row 63.
    EXPECT_EQ(r.patterns[p].packedLength, r.patterns[p].packedBytesRead + 2) << "pattern " << p;
    for (int row = 0; row < 64; ++row)
      for (int c = 0; c < kChannels; ++c) {
        const s3m::Cell& w = m.patterns[p].cells[static_cast<size_t>(row * kChannels + c)];
        const s3m_read::Event& e = r.patterns[p].rows[static_cast<size_t>(row)][static_cast<size_t>(c)];
        SCOPED_TRACE("pattern " + std::to_string(p) + " row " + std::to_string(row) + " channel " + std::to_string(c));
        // A field the writer left out keeps the reader's default, FFh for note and volume and 0
        // for the others, so empty cells are compared as well.
        EXPECT_EQ(e.note, w.note);
        EXPECT_EQ(e.instrument, w.instrument);
        EXPECT_EQ(e.volume, w.volume);
        EXPECT_EQ(e.command, w.command);
        EXPECT_EQ(e.info, w.info);
      }
  }
}

TEST(TuneS3mWriter, PackingWritesOnlyTheFieldsACellHas) {
  s3m::Pattern p = emptyPattern(32);
  // The lead byte is the channel plus flags: 20h for note and instrument, 40h for volume, 80h for
  // command. Channel 31 with a note gives 1Fh + 20h = 3Fh.
  at(p, 0, 31, 32) = {0x52, 7, s3m::kNoVolume, 0, 0};
  at(p, 1, 4, 32) = {s3m::kNoNote, 0, 33, 0, 0};
  at(p, 2, 0, 32) = {s3m::kNoNote, 0, s3m::kNoVolume, 20, 0x7D};
  // Volume 0 still sets its flag, so all three are on: 80h + 40h + 20h + 9 = E9h.
  at(p, 3, 9, 32) = {s3m::kKeyOff, 0, 0, 1, 6};
  const std::vector<uint8_t> packed = s3m::packPattern(p, 32);
  // A 0 byte closes each row. The bytes start with row 0, as packPattern does not put the length
  // word in front.
  const std::vector<uint8_t> rows0to3 = {0x3F, 0x52, 7, 0,  0x44, 33, 0,   0x80, 20, 0x7D,
                                         0,    0xE9, 0xFE, 0, 0, 1,  6, 0};
  // Fatal, because the next comparison would otherwise step past the end of a shorter result.
  ASSERT_GE(packed.size(), rows0to3.size());
  EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(rows0to3.size())), rows0to3);
  // Sixty empty rows are one 0 byte each.
  EXPECT_EQ(packed.size(), rows0to3.size() + 60);
}

TEST(TuneS3mWriter, RefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because none of the lambdas captures anything.
    void (*spoil)(s3m::Module&);
    const char* message;
  };
  // Several cases lie one step past a limit: order 2 when only patterns 0 and 1 exist, volume 65,
  // and a pattern of 191 cells in place of 192.
  const Case cases[] = {
      {"title", [](s3m::Module& m) { m.title = std::string(28, 'x'); }, "title"},
      {"no orders", [](s3m::Module& m) { m.orders.clear(); }, "order list is empty"},
      {"order to nowhere", [](s3m::Module& m) { m.orders.push_back(2); }, "pattern 2"},
      {"no samples", [](s3m::Module& m) { m.samples.clear(); }, "instrument count"},
      {"100 samples", [](s3m::Module& m) {
         const s3m::Sample s = m.samples[1];
         // Adds 98 copies to the two samples already there, for a total of 100.
         m.samples.resize(100, s);
       }, "instrument count"},
      {"loop past the data", [](s3m::Module& m) { m.samples[0].loopEnd = 3127; }, "loop outside"},
      {"empty loop", [](s3m::Module& m) { m.samples[0].loopBegin = m.samples[0].loopEnd; }, "loop outside"},
      {"volume", [](s3m::Module& m) { m.samples[1].volume = 65; }, "volume above 64"},
      {"short pattern", [](s3m::Module& m) { m.patterns[1].cells.pop_back(); }, "pattern 1"},
      {"sample name", [](s3m::Module& m) { m.samples[0].name = std::string(28, 'n'); }, "sample name"},
  };
  for (const Case& c : cases) {
    s3m::Module m = testModule();
    c.spoil(m);
    std::string error;
    EXPECT_TRUE(s3m::writeModule(m, &error).empty()) << c.what;
    // The text is checked too, so a module refused for some other reason does not pass.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
