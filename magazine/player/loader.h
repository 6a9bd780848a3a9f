// The module loader: reads the S3M module appended to the program file, uploads its samples to
// the card and turns its packed patterns into PatternCells of the sixteen internal commands and
// VolumeColumns, in DOS blocks that the replay walks row by row.
#pragma once
#include <cstdint>

#include "magazine/player/loader_limits.h"
#include "magazine/player/song.h"

namespace player {

// The outcome of the last loadModule, read by the rest of the program through playerErrorCode().
constexpr uint16_t kLoadOk = 0, kFileMissing = 1, kNoMemory = 3;
extern uint16_t errorCode;

// The S3M commands the loader reads, by their command byte (1 = A .. 26 = Z), with what each
// becomes. "mem": an info byte x of 0 is taken from the channel's commandMemory. Every other
// command (I, M, N, P, R, V, W, X, Y, Z and any other value) converts to nothing.
enum class S3mCommand : uint8_t {         //  mem  internal command, parameter
  SetSpeed = 1,                           //  A         SpeedOrTempo, min(x, 20h)
  JumpToOrder = 2,                        //  B         JumpToOrder, x
  BreakToRow = 3,                         //  C         BreakToRow, x
  VolumeSlide = 4,                        //  D    mem  one nibble 0: VolumeSlide, x; yF: FineVolumeUp;
                                          //            Fy: FineVolumeDown; else nothing
  SlideDown = 5,                          //  E    mem  Fy: FineSlideDown; Ey: ExtraFineSlideDown; else SlideDown, x
  SlideUp = 6,                            //  F    mem  Fy: FineSlideUp; Ey: ExtraFineSlideUp; else SlideUp, x
  TonePortamento = 7,                     //  G    mem  TonePortamento, x
  Vibrato = 8,                            //  H    mem  Vibrato, x
  Arpeggio = 10,                          //  J    mem  Arpeggio, x
  VibratoVolumeSlide = 11,                //  K    mem  VibratoVolumeSlide, x
  PortamentoVolumeSlide = 12,             //  L    mem  PortamentoVolumeSlide, x
  SampleOffset = 15,                      //  O    mem  SampleOffset, x
  Retrigger = 17,                         //  Q    mem  Retrigger with y (the volume change dropped)
  Special = 19,                           //  S    mem  8y, Ay (y = (x >> 2) & 0Fh): Pan; Cy: NoteCut;
                                          //            Dy: NoteDelay; Ey: PatternDelay; else nothing
  Tempo = 20,                             //  T         SpeedOrTempo, x
  FineVibrato = 21,                       //  U    mem  FineVibrato, x
};

// The internal command and parameter of an S3M command k (1 = A .. 26 = Z) with info x (already
// taken from commandMemory where the command remembers); false when it converts to nothing.
bool convertCommand(uint8_t k, uint8_t x, uint8_t& command, uint8_t& param);
// Whether command k takes a zero info byte from commandMemory.
bool commandRemembers(uint8_t k);

void reloadLoaderData();

}  // namespace player
