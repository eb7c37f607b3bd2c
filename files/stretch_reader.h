// SPDX-License-Identifier: MIT
// A filtered read of a long data file, cut into stretches that are read on
// threads of their own and joined in file order.
#pragma once

#include "data_file_reading.h"

namespace tw {

// Files from this size on are read in stretches when few of their events
// are kept; below it, starting the threads costs more than it saves.
inline constexpr std::size_t kStretchReadSize = std::size_t{1} << 20;

// Reads the rest of the file in `threads` stretches, each read and parsed
// on its own; what it keeps, the line numbers and every message come out
// as from readInOrder. Only the kept events are held, so memory does not
// grow with the file. False when the lines of a stretch have no line feed
// near its end (a sparse file, say): the reader is then set to the start
// of those lines for readInOrder to go on with.
bool readInStretches(ReadingContext& reading, unsigned threads);

} // namespace tw
