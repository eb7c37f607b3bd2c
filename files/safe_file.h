// SPDX-License-Identifier: MIT
// Replacing a file's contents without ever leaving it half written.
#pragma once

#include <string>
#include <string_view>

#include <sys/stat.h>

namespace tw {

// New contents go to a temporary file beside the target and replace it only
// once every byte has been written and flushed to disk, the folder
// included. A target that is a symbolic link is written through the link.
// An existing target keeps its permissions, owner and group and every hard
// link to it: where the new file cannot carry them, or no file can be made
// beside the target (a folder the user may not write), the complete new
// contents are written and flushed to a copy first, beside the target as
// NAME.saved-XXXXXX or else in the user's state folder, and then copied
// into the target in place; that copy is what finishInterruptedSave finds
// should the program end during the copy. A character device is written
// into as it stands; any other file that is not a regular file (a FIFO, a
// socket, a block device, a folder, a link that leads nowhere) is never
// written. Temporary files left by a save that was killed are removed by
// the next save of the same target.
class SafeFile {
public:
    explicit SafeFile(std::string path);
    ~SafeFile(); // removes the temporary file unless it was committed
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // False when the target may not be written (an existing file without
    // write permission, a file that is not written as said above) or the
    // temporary file cannot be created.
    bool open();

    // As open(), but the name itself is replaced whatever it is now (a link
    // there is replaced, not followed) by a new file with `like`'s
    // permission bits and, where permitted, its owner and group. False when
    // the temporary file cannot be created.
    bool openReplacing(const struct ::stat& like);

    // Writes `contents`, flushes them and puts them in place. False when any
    // step failed, a write past the file-size limit and a flush of the
    // folder after the new file took the target's name included; the target
    // is then as it was, or holds the new contents when only that last
    // flush failed, or, should even restoring it fail after an in-place
    // copy had begun, the complete new contents are kept in keptCopy().
    bool commit(std::string_view contents);

    // After a failed commit, the file that holds the complete new contents
    // because the target could neither be written nor put back; else empty.
    const std::string& keptCopy() const { return kept_; }

    // After commit: true when it changed the target, even if it then failed.
    bool targetChanged() const { return targetChanged_; }

private:
    enum class Kind { Replace, InPlace, Device };

    bool openRegular(const struct ::stat& seen);
    bool openDevice(const struct ::stat& seen);
    bool createTemp(const struct ::stat* like);
    bool createTempIn(const std::string& dir, const std::string& prefix);
    bool copyInPlace(std::string_view contents);

    std::string path_;
    std::string target_;
    std::string temp_;     // removed by the destructor while set
    std::string copyName_; // what the temporary file is called once complete, for an in-place copy
    std::string kept_;
    int fd_ = -1;       // the temporary file, locked while it exists
    int targetFd_ = -1; // the target itself, for a device or an in-place copy
    Kind kind_ = Kind::Replace;
    bool targetChanged_ = false;
};

// What finishInterruptedSave found and did.
struct InterruptedSave {
    enum class Outcome {
        None,     // no copy of a save that no longer runs
        Finished, // the target was completed from the copy, which is gone
        Changed,  // the target has changed since the copy was made: the copy is kept
        Failed,   // the target could not be completed: the copy is kept
    };
    Outcome outcome = Outcome::None;
    std::string copy; // where the copy is kept, for Changed and Failed
};

// Deals with the copy that an in-place save of the file `path` names, links
// followed, left when it ended before the copy was done: only with a copy
// whose save no longer runs (its lock is free), and only while the caller
// holds the SaveLock of `path`. When the target has not changed since the
// copy was last written, the target is completed from it and flushed, and
// the copy removed; otherwise the copy is renamed to NAME.saved (in the
// state folder, to the copy's name without its last six characters),
// replacing an older one, and no later call reports it again. Of several
// such copies the newest is dealt with and the older ones, which it
// supersedes, are removed, so copies never pile up.
InterruptedSave finishInterruptedSave(const std::string& path);

// The file that `path` finally names, links followed; it need not exist.
// After 40 links it gives up, like the kernel, and returns a link.
std::string followLinks(std::string path);

// The folder part of `path`: "." for a bare name, "/" at the top.
std::string directoryOf(const std::string& path);

// Makes `backup` a copy of the file `path`. The backup is a copy, so the
// data file stays in place until its new contents are complete; an older
// backup is replaced only by a newer one. The copy is a new file renamed
// over the backup name, so whatever stands there (an older backup, however
// protected, or a link to elsewhere) is replaced and never written into.
// Like the renamed file it stands for, the copy keeps the data file's
// permissions and, where permitted, its owner and group. False when `path`
// is no regular file that can be read or the copy could not be made; an
// older backup is then as it was.
bool makeBackup(const std::string& path, const std::string& backup);

// The contents of the regular file `path` and, with `info`, its status.
// False when it cannot be read or is not a regular file (a FIFO or a device
// could keep the reader waiting, or never end).
bool readWholeFile(const std::string& path, std::string& contents, struct ::stat* info = nullptr);

} // namespace tw
