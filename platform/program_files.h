// SPDX-License-Identifier: MIT
// Where the program finds the files that come with it.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The paths at which the program's own file `name` (its desktop module, its
// calendar program) is looked for, in order: beside the program (the build
// tree), where an installation moved as a whole keeps it, and where it was
// installed. Never empty; the last is always the installed path.
std::vector<std::string> programFilePaths(const std::string& name);

} // namespace platform
