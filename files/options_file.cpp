// SPDX-License-Identifier: MIT
#include "options_file.h"

#include "safe_file.h"

#include <cstdio>

namespace tw {

int readOptionsFile(const std::string& path, Options& options)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        options = Options{};
        return 1;
    }
    unsigned char bytes[7];
    std::size_t n = std::fread(bytes, 1, sizeof bytes, f);
    const bool unreadable = std::ferror(f) != 0;
    std::fclose(f);
    if (unreadable) {
        // Opened but not readable, such as a directory: as good as missing.
        options = Options{};
        return 1;
    }
    std::uint8_t* fields[7] = {&options.reserved,         &options.autosortOnLoad, &options.autosortOnSave,
                               &options.enableSound,      &options.eliminateExpired, &options.backupDataFile,
                               &options.dosCompatibility};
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
