// SPDX-License-Identifier: MIT
// Tone rendering and the sound sinks behind DosBeep.
#pragma once

#include "pm_types.h"

#include <cstdint>
#include <vector>

namespace platform {

inline constexpr ULONG kSampleRate = 48000;

// The samples of one tone: a square wave like the speaker's, with short
// ramps at both ends so consecutive notes do not click.
std::vector<std::int16_t> renderTone(ULONG frequency, ULONG duration);

// Chooses the sink from TICKWISE_SOUND. A "wav:PATH" sink creates its file
// here, so a run that sounds nothing leaves an empty recording rather than
// an old one. Called by WinInitialize; later calls choose again.
void openSoundSink();

// Marks the DosBeep calls made while it lives as one tune. On the sound
// device its tones go to one stream, each following the last without a gap;
// the destructor returns once the last tone has sounded, and closes the
// stream. Outside a tune every tone is a stream of its own, closed when it
// has sounded. Tunes may nest; the outermost one ends the stream. The WAV
// and silent sinks sound the same either way.
class Tune {
public:
    Tune();
    ~Tune();
    Tune(const Tune&) = delete;
    Tune& operator=(const Tune&) = delete;
};

} // namespace platform
