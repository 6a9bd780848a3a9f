// Stand-in for the music player until it lands: variables with their load values, entry points
// that do nothing. The player's own files replace this one.
#include "player/player.h"

uint16_t pspSegment, cardPort, cardIrq, masterVolume;
uint8_t cardPresent;

void parseUltrasnd() {}
void resetCard() {}
void rewindSong() {}
void probeCardMemory() {}
void loadModule() {}
void startMusic() {}
void maskMusicIrq() {}
void unmaskMusicIrq() {}
void stopMusic() {}
void freeModule() {}
uint16_t playerErrorCode() { return 0; }
void reloadPlayerData() {
  pspSegment = 0;
  cardPresent = 0;
  cardPort = 0x220;
  cardIrq = 11;
  masterVolume = 64;
}
