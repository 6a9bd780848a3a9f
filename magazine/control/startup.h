// Start-up and shutdown: the program's spine from the extender's hand-over to the return to DOS.
#pragma once

// The program's entry; never returns (the run ends in shutDown's return to DOS).
void startUp();
// Esc on the main menu: fade the music, put the machine back, print the exit message, leave.
[[noreturn]] void shutDown();
// The later entry of shutDown, from start-up when the setup screen's Quit was confirmed.
[[noreturn]] void finishRun();
// Puts every variable of the program back to its value at load (a fresh program image).
void reloadProgramData();
