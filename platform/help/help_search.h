// SPDX-License-Identifier: MIT
// Where the program finds its help library on disk.
#pragma once

#include <string>
#include <vector>

namespace platform::help {

// Where the program looks for a help library, in order: the current
// directory, the directory of the running executable, and the installed
// data folder.
std::vector<std::string> librarySearchDirs();

// The first file found for `name`: in each directory in turn, the name as
// given and then its lower-case form. A name holding a "/" is a path and is
// tried as it is, then with its file name in lower case. Empty when nothing
// was found.
std::string findLibrary(const std::string& name, const std::vector<std::string>& dirs);

} // namespace platform::help
