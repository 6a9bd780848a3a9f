// The magazine's load image: every picture, palette, font, text and stored screen row that the
// program carries, in one block that the machine loads after the PSP when the program starts.
// The content tools (tools/) write the block in exactly this layout; the magazine reaches a piece
// at programBase() + its offset. The sizes are those of the formats the pieces are kept in.
#pragma once
#include <cstdint>

namespace image {

constexpr uint32_t align16(uint32_t n) { return (n + 15u) & ~15u; }

// Sizes in bytes.
constexpr uint32_t kTextStoreBytes = 154'720;        // lines of 33 or 68 code page 437 characters
constexpr uint32_t kPageFontBytes = 256 * 144;       // 256 glyphs of 9 x 16, one byte per pixel (15 ink, 4 paper)
constexpr uint32_t kHeaderPictureBytes = 41'600;     // 640 x 130, 4 bits per pixel, high nibble left
constexpr uint32_t kBackgroundPictureBytes = 108'800;  // 320 x 340, one byte per pixel, colours 10-14
constexpr uint32_t kLabelRows = 24;
constexpr uint32_t kLabelWidthBytes[5] = {23, 17, 40, 24, 39};  // video bytes of 8 pixels
constexpr uint32_t labelBytes(int item) { return kLabelRows * kLabelWidthBytes[item] * 8; }
constexpr uint32_t kListMarkerBytes = 32 * 15;       // one byte per pixel: 4 see-through, 0 outline, 15 fill
constexpr uint32_t kMagazinePaletteBytes = 48;       // 16 x R, G, B, 6 bits each
constexpr uint32_t kOpeningPictureBytes = 320 * 99;  // one byte per pixel, 256 colours
constexpr uint32_t kOpeningPaletteBytes = 768;       // 256 x R, G, B, 6 bits each
constexpr uint32_t kSetupRowsBytes = 24 * 160;       // 24 text-mode rows of 80 character/attribute pairs
constexpr uint32_t kInfoRowsBytes = 15 * 160;
constexpr uint32_t kStringsBytes = 256;              // the program's DOS strings and file name

// Offsets from the start of the image.
constexpr uint32_t kTextStore = 0;
constexpr uint32_t kPageFont = align16(kTextStore + kTextStoreBytes);
constexpr uint32_t kHeaderPicture = align16(kPageFont + kPageFontBytes);
constexpr uint32_t kBackgroundPicture = align16(kHeaderPicture + kHeaderPictureBytes);
constexpr uint32_t kLabel0 = align16(kBackgroundPicture + kBackgroundPictureBytes);
constexpr uint32_t kLabel1 = align16(kLabel0 + labelBytes(0));
constexpr uint32_t kLabel2 = align16(kLabel1 + labelBytes(1));
constexpr uint32_t kLabel3 = align16(kLabel2 + labelBytes(2));
constexpr uint32_t kLabel4 = align16(kLabel3 + labelBytes(3));
constexpr uint32_t kLabel[5] = {kLabel0, kLabel1, kLabel2, kLabel3, kLabel4};
constexpr uint32_t kListMarker = align16(kLabel4 + labelBytes(4));
constexpr uint32_t kMagazinePalette = align16(kListMarker + kListMarkerBytes);
constexpr uint32_t kOpeningPicture = align16(kMagazinePalette + kMagazinePaletteBytes);
constexpr uint32_t kOpeningPalette = align16(kOpeningPicture + kOpeningPictureBytes);
constexpr uint32_t kSetupRows = align16(kOpeningPalette + kOpeningPaletteBytes);
constexpr uint32_t kInfoRows = align16(kSetupRows + kSetupRowsBytes);
constexpr uint32_t kStrings = align16(kInfoRows + kInfoRowsBytes);
constexpr uint32_t kImageBytes = align16(kStrings + kStringsBytes);

// The strings block: "$"-terminated DOS messages and the program file's name (ASCIZ), at fixed
// offsets inside it. The content tool copies these texts in; the code prints them from there.
constexpr uint32_t kExitMessage = kStrings + 0;
constexpr char kExitMessageText[] = "Quovel Your Ass!$";
constexpr uint32_t kFileMissingMessage = kStrings + 32;
constexpr char kFileMissingMessageText[] = "Can`t find the file!$";
constexpr uint32_t kNoMemoryMessage = kStrings + 64;
constexpr char kNoMemoryMessageText[] = "Not enough memory!$";
constexpr uint32_t kProgramFileName = kStrings + 96;
constexpr char kProgramFileNameText[] = "quovel#1.exe";
// Where the program file carries its S3M module: the loader seeks here, and whatever writes the
// file puts the module here.
constexpr uint32_t kModuleOffsetBytes = 106'000;
constexpr uint32_t kLineBreak = kStrings + 112;
constexpr char kLineBreakText[] = "\r\n$";

static_assert(kImageBytes <= 490'000 - 256, "the load image must fit the program's own DOS block");

}  // namespace image

// The embedded image, as the content tools wrote it (quovel_content).
extern const unsigned char kLoadImage[];
extern const unsigned int kLoadImageSize;
