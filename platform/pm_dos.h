// SPDX-License-Identifier: MIT
// The control-program services the program calls.
#pragma once

#include "pm_types.h"

// Sounds a tone of `frequency` hertz for `duration` milliseconds and returns
// when it has sounded. NO_ERROR, or ERROR_INVALID_FREQUENCY for a pitch
// outside 37-32767 Hz, which is passed over without a sound or a wait.
// The sound sink is chosen by TICKWISE_SOUND: unset or "auto" plays on the
// default ALSA device (silently when none opens), "none" is silent and
// immediate, "wav:PATH" appends every tone of the run to one WAV file.
// Tones played within a platform::Tune (tone.h) follow each other on the
// device without a gap: each returns as its last few milliseconds play,
// which the next tone continues, and the tune's end waits for them.
APIRET DosBeep(ULONG frequency, ULONG duration);
