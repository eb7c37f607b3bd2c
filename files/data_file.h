// SPDX-License-Identifier: MIT
// The data file: a commented text file with one event per line.
#pragma once

#include "events/event_list.h"
#include "events/options.h"
#include "files/event_line.h"
#include "files/file_identity.h"

#include "platform/pm_types.h"

#include <functional>
#include <string>
#include <string_view>

namespace tw {

// How a read of the data file went, for a caller that may later save the
// list over the file.
struct DataFileRead {
    // 0 when the list holds every event of the file; otherwise the line,
    // numbered as "Error in line %d" numbers it, from which on the file's
    // lines are not in the list: a bad line, a failed read, or memory that
    // ran out.
    std::int32_t stoppedAtLine = 0;
    // The file as it was opened; `exists` is false when it could not be.
    FileIdentity identity;
};

// Reads the events of the file at `path`. Message boxes are owned by
// `owner` and captioned `caption`: "Error: unable to open %s" when the file
// cannot be read (the list is then empty), "Error in line %d of %s" at the
// first bad line (reading stops; the list holds the events before it), and
// the DOS notice once at the end when a line in the DOS format switched
// options.dosCompatibility on. When memory runs out, "Error: not enough
// memory to read all of %s" is shown and the list holds the events read
// until then. Nothing is thrown. `outcome`, when given, learns where reading
// stopped and which file was read.
EventList readDataFile(HWND owner, const std::string& caption, const std::string& path, Options& options,
                       DataFileRead* outcome = nullptr);

// Decides, for each event read, whether the list keeps it. It sees every
// field but the message, which is stored only for the events it keeps.
using EventFilter = bool (*)(const Event& event);

// As readDataFile, with every message where and when it shows them, but
// the list holds only the events that `keep` accepts, in file order, and
// the others are never stored: memory does not grow with the file.
EventList readDataFile(HWND owner, const std::string& caption, const std::string& path, Options& options,
                       DataFileRead* outcome, EventFilter keep);

// What a save of the data file knows of the file it replaces, for a
// caller that read the file first.
struct DataFileSave {
    // The file as the caller last read or saved it. saveDataFile sets it to
    // the file as the save left it whenever the save wrote it, or found it
    // as expected, so that the next save does not ask about a change that
    // nobody else made.
    FileIdentity expected;
    // Asked, with no lock held, when the file is not the one expected
    // (somebody else wrote it since, or its status cannot be taken): true
    // to replace it all the same. Asked again should it change again before
    // the save can go on.
    std::function<bool()> mayReplace;
    // Called once the save goes on, before the contents are made from the
    // list: the place to sort the list before a save, so that a save the
    // user declines has changed nothing.
    std::function<void()> prepare;
};

// Writes the comment header and one line per event, leaving out expired
// events with eliminateExpired on and the song column with dosCompatibility
// on; with backupDataFile on, the old contents first go to path + ".bak".
// The file is replaced only when it has been written completely, keeping
// its permissions, owner, group and hard links. One lock (see SaveLock)
// covers the whole save, from the test against `save->expected` to the new
// file in place, and no message box is shown while it is held. First, a
// save of the file that was interrupted is finished or reported as
// finishInterruptedDataFileSave does.
// 0 when written; 1 when the file could not be opened for writing ("Error:
// unable to open %s to write data file", also when another save held the
// lock too long) or not written completely ("Error: unable to write data
// file %s", with the name of the copy that holds the new contents when an
// in-place copy could not be undone), the old file then being intact;
// 2 when save->mayReplace declined and nothing was written.
int saveDataFile(HWND owner, const std::string& caption, const std::string& path, const EventList& list,
                 const Options& options, DataFileSave* save);

// saveDataFile with no test of what the file is now: 0 or 1.
int writeDataFile(HWND owner, const std::string& caption, const std::string& path, const EventList& list,
                  const Options& options);

// Appends the line writeDataFile writes for `event`, its newline included.
void appendEventLine(std::string& out, const Event& event, bool dosCompatibility);

// Finishes, or else reports, a save of the data file at `path` that ended
// before its in-place copy was done, under the lock of saves: in one box,
// "An interrupted save of %s was finished.", or, with the copy that holds
// the contents that save was writing kept, why it was not. Nothing when
// there is no such copy, or another save holds the lock (that save deals
// with it).
void finishInterruptedDataFileSave(HWND owner, const std::string& caption, const std::string& path);

// The comment header that starts every written data file.
std::string dataFileHeader(bool dosCompatibility);

} // namespace tw
