// The music player as the rest of the program knows it: five variables it reads and writes
// directly, and ten entry points called through the extender's real-mode far call.
#pragma once
#include <cstdint>

extern uint16_t pspSegment;    // real-mode segment of the program's PSP
extern uint8_t cardPresent;    // 1 = the environment holds ULTRASND
extern uint16_t cardPort;      // base port of the card, 210h-260h
extern uint16_t cardIrq;       // IRQ line of the card: 2, 3, 5, 7, 11, 12 or 15
extern uint16_t masterVolume;  // 0..64, scales every channel's volume

void parseUltrasnd();
void resetCard();
void rewindSong();
void probeCardMemory();
void loadModule();  // its errorCode is in playerErrorCode()
void startMusic();
void maskMusicIrq();
void unmaskMusicIrq();
void stopMusic();
void freeModule();

uint16_t playerErrorCode();  // 0 ok, 1 file can't be opened, 3 out of memory
// Puts every player variable and table back to its value at program load.
void reloadPlayerData();
