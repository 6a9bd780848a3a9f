// Start-up and shutdown: the program's spine from the extender's hand-over to the return to DOS.
#pragma once
#include <cstdint>

// The least conventional memory DOS may leave free for the program to start in: its block of
// 77A1h paragraphs (490,000 bytes) after the environment's 4 KB and the PSP, each block with its
// header. With less, the program says "Not enough memory!" and ends (exit status 1).
// Test: ConventionalMemory.TooLittleForTheProgramEndsWithAMessage
constexpr uint32_t kLeastConventionalKb = 483;

// The program's entry; never returns (the run ends in shutDown's return to DOS).
void startUp();
// Esc on the main menu: fade the music, put the machine back, print the exit message, leave.
[[noreturn]] void shutDown();
// The later entry of shutDown, from start-up when the setup screen's Quit was confirmed.
[[noreturn]] void finishRun();
// Puts every variable of the program back to its value at load (a fresh program image).
void reloadProgramData();
