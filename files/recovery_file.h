// SPDX-License-Identifier: MIT
// The unsaved edits of a data file, kept in the user's state folder when
// the program is told to end with edits unsaved (a logout, a shutdown, a
// kill) and offered again at the next start on the same data file. The
// data file itself is never written for this.
#pragma once

#include "events/event_list.h"

#include <string>

namespace tw {

// Where the edits of the data file `dataPath` are kept: a file named after
// the data file's full path in the state folder. Empty when there is no
// state folder to use.
std::string recoveryPathFor(const std::string& dataPath);

// Writes every event of `list` but the one at `leaveOut` (-1: none) for the
// data file `dataPath`, in the data file's format (with songs, whatever the
// options say), flushed to disk, replacing edits kept before. Shows
// nothing: the program is ending. True when kept, with the file's path in
// `keptAt`; false when there is no state folder, the file could not be
// written, or memory ran out, a diagnostic then going to standard error.
bool keepUnsavedEdits(const std::string& dataPath, const EventList& list, std::string& keptAt,
                      std::int32_t leaveOut = -1);

// The path of the edits kept for `dataPath`, or empty when none are.
// A file there that was kept for another data file does not count.
std::string keptEditsOf(const std::string& dataPath);

// Removes the edits kept for `dataPath`, if any.
void forgetKeptEdits(const std::string& dataPath);

} // namespace tw
