#pragma once
// Which ALDL requests leave the module as it was: what a front end that
// promises only to read (--codes, a module's detection) may send.
//
//   if (const auto step = FirstChangingStep(macro, index))
//       refuse("step " + ... + ModeText(step->Mode));   // before the port is opened
//
// Reads: $01 data stream, $02 memory read (64 bytes), $03 read addresses.
// Needed around a read, and changing no stored data: $00 back to normal,
// $08 silence the chatter, $09 resume the chatter.  Everything else may
// change the module: $04 actuators and overrides, $05 and $06 download and
// execute code, $0A clear the trouble codes, and every mode not named here.

#include <cstdint>
#include <optional>
#include <string>

class TMacro;

// Whether a request of this mode (the byte after the length) only reads,
// or only steers the link around a read.
bool ReadOnlyMode(int mode);

// "mode $0A (clear the trouble codes)"; a request without a mode byte is
// mode -1, "a request without a mode".
std::string ModeText(int mode);

// A frame a macro would send that is not read-only.
struct TChangingStep {
    int Item = 0;        // the macro's item, from 0
    int Iteration = 0;   // of that item, from 0
    int Mode = -1;       // the frame's mode byte; -1 when it has none
};

// The first frame of macro `index` of the compiled `macro` whose mode may
// change the module; none when every frame only reads.  Every frame is
// looked at, iterations that step the mode byte included (an endless item
// as far as its mode can step); sends nothing, and leaves the macro
// deselected.
std::optional<TChangingStep> FirstChangingStep(TMacro &macro, int32_t index);
