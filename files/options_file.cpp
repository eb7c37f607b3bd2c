// SPDX-License-Identifier: MIT
#include "options_file.h"

#include "file_calls.h"
#include "message_boxes.h"
#include "safe_file.h"

#include <cerrno>

#include <fcntl.h>

namespace tw {

// Loads and stores the options as seven raw bytes, one per field, with no header or version.
// Reading gathers the bytes in a local buffer and touches the options only once the outcome is
// known; writing goes through SafeFile and reports failures in a box. Both return 0 for success
// and 1 for failure.
int readOptionsFile(const std::string& path, Options& options)
{
    // Without waiting, should a FIFO stand at the path: it then reads as empty.
    const int fd = fsys::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        options = Options{};
        return 1;
    }
    unsigned char bytes[7];
    std::size_t n = 0;
    bool unreadable = false;
    while (n < sizeof bytes) {
        const ssize_t got = fsys::read(fd, bytes + n, sizeof bytes - n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // A result of 0 is the end of the file and keeps what was read; a negative one
            // discards it.
            unreadable = got < 0;
            break;
        }
        n += static_cast<std::size_t>(got);
    }
    fsys::close(fd);
    if (unreadable) {
        // Opened but not readable, such as a directory: as good as missing.
        options = Options{};
        return 1;
    }
    // This order is the file format and must match the array in writeOptionsFile.
    std::uint8_t* fields[7] = {&options.reserved,         &options.autosortOnLoad, &options.autosortOnSave,
                               &options.enableSound,      &options.eliminateExpired, &options.backupDataFile,
                               &options.dosCompatibility};
    // A file of 3 bytes sets the first three fields; the other four keep the caller's values.
    for (std::size_t i = 0; i < n; ++i)
        *fields[i] = bytes[i];
    return 0;
}

int writeOptionsFile(HWND owner, const std::string& caption, const std::string& path, const Options& options)
{
    const unsigned char bytes[7] = {options.reserved,         options.autosortOnLoad, options.autosortOnSave,
                                    options.enableSound,      options.eliminateExpired, options.backupDataFile,
                                    options.dosCompatibility};
    SafeFile file(path);
    if (!file.open()) {
        showError(owner, caption, "Error: unable to open %s to write initialization file", path);
        return 1;
    }
    if (!file.commit(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes))) {
        showError(owner, caption, "Error: unable to write initialization file %s", path);
        return 1;
    }
    return 0;
}

} // namespace tw
