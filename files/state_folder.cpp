// SPDX-License-Identifier: MIT
#include "state_folder.h"

#include "file_calls.h"

#include <cerrno>
#include <cstdlib>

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

// Makes the folder `path` and any missing folder above it, each 0700.
// 0, or the errno value of the step that failed.
int makeFolders(const std::string& path)
{
    if (fsys::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
        return 0;
    if (errno != ENOENT)
        return errno;
    const std::size_t slash = path.rfind('/');
    if (slash == 0 || slash == std::string::npos)
        return ENOENT;
    if (const int above = makeFolders(path.substr(0, slash)); above != 0)
        return above;
    return fsys::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST ? 0 : errno;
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
