// SPDX-License-Identifier: MIT
#include "state_folder.h"

#include "file_calls.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {
namespace {

// An absolute path from the environment variable `name`, or empty.
std::string absoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : "";
}

// Makes the folder `path`, 0700, and its name survive a power cut: a copy
// of the user's events flushed inside it would be lost with it. 0 when it
// was made or is there, else the errno value of mkdir.
int makeFolder(const std::string& path)
{
    if (fsys::mkdir(path.c_str(), 0700) != 0)
        return errno == EEXIST ? 0 : errno;
    const std::size_t slash = path.rfind('/');
    const std::string above = slash == 0 ? "/" : path.substr(0, slash);
    const int fd = fsys::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsys::fsync(fd);
        fsys::close(fd);
    }
    return 0;
}

// Makes the folder `path` and any missing folder above it, each 0700.
// 0, or the errno value of the step that failed.
int makeFolders(const std::string& path)
{
    const int error = makeFolder(path);
    if (error != ENOENT)
        return error;
    const std::size_t slash = path.rfind('/');
    if (slash == 0 || slash == std::string::npos)
        return ENOENT;
    if (const int above = makeFolders(path.substr(0, slash)); above != 0)
        return above;
    return makeFolder(path);
}

} // namespace

StateFolder stateFolder(bool make)
{
    std::string base = absoluteFromEnvironment("XDG_STATE_HOME");
    if (base.empty()) {
        base = absoluteFromEnvironment("HOME");
        if (base.empty())
            return {"", ENOENT};
        base = base.substr(0, base.find_last_not_of('/') + 1) + "/.local/state";
    }
    const std::string folder = base.substr(0, base.find_last_not_of('/') + 1) + "/tickwise";

    struct stat st {};
    if (fsys::lstat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT || !make)
            return {"", errno};
        if (const int error = makeFolders(folder); error != 0)
            return {"", error};
        // Looked at again: what stands there now is what is used.
        if (fsys::lstat(folder.c_str(), &st) != 0)
            return {"", errno};
    }
    if (S_ISLNK(st.st_mode))
        return {"", ELOOP};
    if (!S_ISDIR(st.st_mode))
        return {"", ENOTDIR};
    if (st.st_uid != geteuid())
        return {"", EPERM};
    return {folder + "/", 0};
}

} // namespace tw
