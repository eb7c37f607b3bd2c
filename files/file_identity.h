// SPDX-License-Identifier: MIT
// Which file a path named, and in what state, so that a later look can tell
// whether somebody else has written or replaced it since.
#pragma once

#include <cstdint>
#include <string>

#include <sys/stat.h>

namespace tw {

struct FileIdentity {
    bool exists = false; // false: there was no file that could be looked at
    // With exists false: true when there may well be a file, but its status
    // could not be taken (no permission, a read error, a loop of links), so
    // nothing can be said about it; false when there is none.
    bool unknown = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0; // modification time, nanoseconds since the epoch
    // Status change time: unlike the modification time, no program can set
    // it back, so a write whose tool put the old modification time back
    // (rsync -t, touch -r) still shows.
    std::int64_t changedNs = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file `path` names now, links followed.
FileIdentity identityOf(const std::string& path);

// The identity of a file whose status is `st`.
FileIdentity identityOf(const struct ::stat& st);

} // namespace tw
