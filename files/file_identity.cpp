// SPDX-License-Identifier: MIT
#include "file_identity.h"

#include "file_calls.h"

#include <cerrno>

namespace tw {

// Turns a file's status into a FileIdentity that can be compared with a later one; the overload
// taking a path gets the status first and then comes here.
FileIdentity identityOf(const struct ::stat& st)
{
    FileIdentity id;
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modifiedNs = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    id.changedNs = std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

FileIdentity identityOf(const std::string& path)
{
    struct stat st {};
    if (fsys::stat(path.c_str(), &st) != 0) {
        FileIdentity none;
        // These two errors prove that no file is there; other failures leave it open.
        none.unknown = errno != ENOENT && errno != ENOTDIR;
        return none;
    }
    return identityOf(st);
}

} // namespace tw
