// SPDX-License-Identifier: MIT
// A filtered read of a long data file, cut into stretches that are read on
// threads of their own and joined in file order.
#pragma once

#include "data_file_reading.h"

namespace tw {

// The threads a filtered read of a file of `size` bytes is spread over: 1
// (a read in order) below 2 MB, where starting threads costs more than it
// saves, else one a usable processor, at most one a megabyte of the file,
// and up to 8.
unsigned stretchReadThreads(std::size_t size);

// For tests and the fuzz target: files from `minimumSize` bytes on are read
// on `threads` threads (0: one a usable processor, as the program does),
// in `stretches` stretches of one length (0: cut as the program cuts them,
// shorter as less of the file is left). (1 MB, 0, 0) puts back what the
// program uses.
void setStretchReadForTesting(std::size_t minimumSize, unsigned threads, unsigned stretches);

// Reads the file on `threads` threads, this one among them, in stretches
// that each thread claims in turn as it is free, each read and parsed on
// its own, and joins them in file order; what it keeps, the line numbers
// and every message come out as from readInOrder. Only the kept events are
// held, so memory does not grow with the file. Where one stretch cannot go
// on without the others (no line feed near its end, a read error where its
// end is looked for, a shorter file than when it was opened, memory
// running out) the stretches before it are taken and false is returned,
// with the reader set to the start of that stretch for readInOrder to go
// on with. A thread that cannot be started, or starts too late, leaves its
// share to the others. True when the read is done: at the file's end, a
// bad line, a failed read (the reader is then marked failed), or a stretch
// that met the file's end before its own.
bool readInStretches(ReadingContext& reading, unsigned threads);

} // namespace tw
