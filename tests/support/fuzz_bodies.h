// The bodies of the fuzz targets, shared by the libFuzzer executables (tests/fuzz) and by the unit
// test that replays every input the fuzzers once found faulty (tests/fuzz/regressions).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The bytes as the S3M module in quovel#1.exe: loaded by the player through DOS, played for a
// while on the card, stopped and freed. Checks that DOS's memory is whole and free again.
void fuzzModuleLoader(const uint8_t* data, size_t size);
// The bytes as the value of ULTRASND (and, past a NUL, as further environment strings).
void fuzzUltrasnd(const uint8_t* data, size_t size);
// The bytes as the sources of the content tools: the first byte chooses the parser (a text page
// source of either layout, the setup rows, the information page, the page font, the tune's song,
// instruments or a pattern, or the charts' votes); the rest is the file.
void fuzzContent(const uint8_t* data, size_t size);
// The bytes as a command line and a key file: the pieces between NUL bytes, the first the key
// file's text (every --key-file reads it), the rest the arguments, where "@fifo", "@full",
// "@zero", "@folder", "@link", "@loop", "@file" and "@" name a file of that kind (a FIFO, device
// nodes, ...) made by the fuzzer. Checks that what is accepted is in range and what is refused
// says why, and that every path of the line is read and opened as a run would without a wait,
// and leaves what it named as it was.
void fuzzOptions(const uint8_t* data, size_t size);
// The bytes as the UTF-8 lines of text pages for the text edition: the first byte chooses the
// width (33, 68 or 80 characters), "<<page>>" or every 20 lines starts a page. The Markdown and
// HTML made from them must be valid UTF-8 without line art.
void fuzzTextEdition(const uint8_t* data, size_t size);
// The folder of saved regression inputs for a target ("module_loader", "ultrasnd", ...).
std::string fuzzRegressionDir(const std::string& target);
