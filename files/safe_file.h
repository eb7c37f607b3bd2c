// SPDX-License-Identifier: MIT
// Replacing a file's contents without ever leaving it half written.
#pragma once

#include <string>
#include <string_view>

#include <sys/stat.h>

namespace tw {

// New contents go to a temporary file beside the target and replace it only
// once every byte has been written and flushed to disk. A target that is a
// symbolic link is written through the link. An existing target keeps its
// permissions, owner and group and every hard link to it: where the new file
// cannot carry them, the complete new contents are written to the temporary
// file first and then copied into the target in place. A character device is
// written into as it stands; any other file that is not a regular file (a
// FIFO, a socket, a block device, a folder, a link that leads nowhere) is
// never written. Temporary files left by a save that was killed are removed
// by the next save of the same target.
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
    // step failed, a write past the file-size limit included; the target is
    // then as it was, or, should even restoring it fail after an in-place
    // copy had begun, the complete new contents are kept beside it as
    // NAME.saved-XXXXXX.
    bool commit(std::string_view contents);

private:
    enum class Kind { Replace, InPlace, Device };

    bool openRegular(const struct ::stat& seen);
    bool openDevice(const struct ::stat& seen);
    bool createTemp(const struct ::stat* like);
    bool copyInPlace(std::string_view contents);

    std::string path_;
    std::string target_;
    std::string temp_; // removed by the destructor while set
    int fd_ = -1;       // the temporary file, locked while it exists
    int targetFd_ = -1; // the target itself, for a device or an in-place copy
    Kind kind_ = Kind::Replace;
};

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
