// SPDX-License-Identifier: MIT
#include "recovery_file.h"

#include "data_file.h"
#include "file_calls.h"
#include "safe_file.h"
#include "state_folder.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <unistd.h>

namespace tw {
namespace {

// The data file's path as it names the file wherever the program is
// started: the real path when the file exists, else made absolute.
std::string fullPath(const std::string& path)
{
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string full = real;
        std::free(real);
        return full;
    }
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr)
        return path;
    return std::string(cwd) + "/" + path;
}

// The first line of a recovery file: which data file it belongs to, with
// bytes that could end or confuse the line written as \xNN.
std::string firstLine(const std::string& full)
{
    std::string line = "# Unsaved edits of ";
    for (const unsigned char c : full) {
        if (c < 0x20 || c == 0x7F || c == '\\') {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            line += escaped;
        } else {
            line += static_cast<char>(c);
        }
    }
    return line + ", kept when TickWise was told to end\n";
}

// FNV-1a over the path: a short name that differs for each data file.
std::uint64_t pathHash(const std::string& full)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : full) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string recoveryPathIn(const std::string& folder, const std::string& full)
{
    char name[64];
    std::snprintf(name, sizeof name, "recovery-%016" PRIx64 ".dat", pathHash(full));
    return folder + name;
}

} // namespace

std::string recoveryPathFor(const std::string& dataPath)
{
    const StateFolder folder = stateFolder();
    return folder.path.empty() ? std::string{} : recoveryPathIn(folder.path, fullPath(dataPath));
}

bool keepUnsavedEdits(const std::string& dataPath, const EventList& list, std::string& keptAt, std::int32_t leaveOut)
{
    try {
        const StateFolder folder = stateFolder();
        if (folder.path.empty()) {
            std::fprintf(stderr, "tickwise: unsaved changes lost: no folder to keep them in (%s)\n",
                         std::strerror(folder.error));
            return false;
        }
        const std::string full = fullPath(dataPath);
        const std::string path = recoveryPathIn(folder.path, full);
        fsys::throwIfAllocationFaulted(); // the storage of the contents
        std::string contents = firstLine(full) + dataFileHeader(false);
        for (std::int32_t i = 0; i < list.count(); ++i)
            if (i != leaveOut)
                appendEventLine(contents, list.at(i), false);
        SafeFile file(path);
        if (!file.open() || !file.commit(contents)) {
            std::fprintf(stderr, "tickwise: unsaved changes lost: cannot write %s\n", path.c_str());
            return false;
        }
        keptAt = path;
        return true;
    } catch (const std::bad_alloc&) {
        std::fputs("tickwise: unsaved changes lost: not enough memory to keep them\n", stderr);
        return false;
    }
}

std::string keptEditsOf(const std::string& dataPath)
{
    const std::string path = recoveryPathFor(dataPath);
    if (path.empty())
        return {};
    std::string contents;
    if (!readWholeFile(path, contents))
        return {};
    const std::string expected = firstLine(fullPath(dataPath));
    return contents.compare(0, expected.size(), expected) == 0 ? path : std::string{};
}

void forgetKeptEdits(const std::string& dataPath)
{
    const std::string path = keptEditsOf(dataPath);
    if (!path.empty())
        fsys::unlink(path.c_str());
}

} // namespace tw
