// SPDX-License-Identifier: MIT
#include "help_search.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace platform::help {

// Locates a help library on disk. librarySearchDirs lists the folders in order of preference, and
// findLibrary returns the first regular file there that bears the name as given or in lower case.
// File checks use error codes, so a folder that cannot be examined is passed over without an
// exception.
std::vector<std::string> librarySearchDirs()
{
    std::vector<std::string> dirs;
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    dirs.push_back(ec ? std::string(".") : cwd.string());
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) {
        dirs.push_back(exe.parent_path().string());
#ifdef TICKWISE_HELP_RELATIVE_DIR
        // An installation moved as a whole keeps its layout.
        dirs.push_back((exe.parent_path() / TICKWISE_HELP_RELATIVE_DIR).lexically_normal().string());
#endif
    }
#ifdef TICKWISE_HELP_DIR
    dirs.push_back(TICKWISE_HELP_DIR);
#endif
    return dirs;
}

std::string findLibrary(const std::string& name, const std::vector<std::string>& dirs)
{
    if (name.empty())
        return {};
    auto lower = [](std::string s) {
        // Folds ASCII letters only, whatever the locale, leaving the bytes of other UTF-8
        // characters alone.
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
        return s;
    };
    auto isFile = [](const std::filesystem::path& p) {
        std::error_code ec;
        return std::filesystem::is_regular_file(p, ec);
    };

    if (name.find('/') != std::string::npos) {
        const std::filesystem::path given(name);
        // Folders keep their case: "Docs/Help.LIB" is also tried as "Docs/help.lib".
        const std::filesystem::path folded = given.parent_path() / lower(given.filename().string());
        for (const auto& p : {given, folded})
            if (isFile(p))
                return p.string();
        return {};
    }
    const std::string folded = lower(name);
    for (const std::string& dir : dirs) {
        // Both spellings are tried before the next folder, so an earlier folder wins even if a
        // later one has the exact spelling.
        for (const std::string* candidate : {&name, &folded}) {
            const std::filesystem::path p = std::filesystem::path(dir) / *candidate;
            if (isFile(p))
                return p.string();
        }
    }
    return {};
}

} // namespace platform::help
