// SPDX-License-Identifier: MIT
// Replacing a file's contents without ever leaving it half written.
#pragma once

#include "platform/pm_types.h"

#include <string>
#include <string_view>

namespace tw {

// New contents go to a temporary file beside the target and replace it only
// once every byte has been written and flushed to disk. A target that is a
// symbolic link is written through the link; an existing target keeps its
// permissions.
class SafeFile {
public:
    explicit SafeFile(std::string path);
    ~SafeFile(); // removes the temporary file unless it was committed
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // False when the target may not be written (an existing file without
    // write permission, a directory) or the temporary file cannot be created.
    bool open();

    // As open(), for a copy of the file `source`: the new contents take
    // source's permission bits, and an existing target is replaced whatever
    // its own. False also when `source` does not exist.
    bool openForCopyOf(const std::string& source);

    // Writes `contents`, flushes and closes the temporary file and moves it
    // over the target. False when any step failed; the target is then as it
    // was.
    bool commit(std::string_view contents);

private:
    bool create(int mode); // mode -1: 0666 less the umask

    std::string path_;
    std::string target_;
    std::string temp_;
    int fd_ = -1;
};

// Makes `backup` a copy of the file `path`. The backup is a copy, so the
// data file stays in place until its new contents are complete; an older
// backup is replaced only by a newer one. Like the renamed file it stands
// for, the copy keeps the data file's permissions, whatever the older
// backup's were. False when there is no file to copy or the copy could not
// be made; an older backup is then as it was.
bool makeBackup(const std::string& path, const std::string& backup);

// The contents of a file, or false when it cannot be read.
bool readWholeFile(const std::string& path, std::string& contents);

// Shows a warning or error box: desktop parent, `owner`, `caption`, id 0,
// MB_OK | MB_ICONEXCLAMATION; it returns when the user has closed it.
void showMessage(HWND owner, const std::string& caption, const std::string& text);

// showMessage with `format`'s one %s replaced by `value`.
void showError(HWND owner, const std::string& caption, const char* format, const std::string& value);

// printf-style formatting into a string, for the program's own formats.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace tw
