// SPDX-License-Identifier: MIT
// The folder in which TickWise keeps files of its own for the user: copies
// of a data file that is being written in place, recovery files of unsaved
// edits.
#pragma once

#include <string>

namespace tw {

struct StateFolder {
    // The folder, ending in "/"; empty when there is none to use.
    std::string path;
    // 0 with a folder; otherwise why there is none:
    //   ENOENT  neither $XDG_STATE_HOME nor $HOME names an absolute path;
    //   ELOOP   the folder is a symbolic link;
    //   ENOTDIR the name is taken by something that is not a folder;
    //   EPERM   the folder belongs to another user;
    //   otherwise the errno value of the lstat or mkdir that failed.
    int error = 0;
};

// "$XDG_STATE_HOME/tickwise/", or "$HOME/.local/state/tickwise/" when
// XDG_STATE_HOME is unset, empty or relative. A missing folder is made with
// mode 0700, and so are the missing folders above it. An existing one is
// used as it is when it is a real folder of the user's own; it is never
// followed as a link nor taken over from somebody else, since what is put
// there holds the user's events. With `make` false, a missing folder is not
// made and gives ENOENT: for a look at what may be there.
StateFolder stateFolder(bool make = true);

} // namespace tw
