// SPDX-License-Identifier: MIT
// Where the program looks for its help library.
#include "platform/help/help_search.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The three places the program looks, as folders of a scratch directory.
std::vector<std::string> searchTree(const twtest::TempDir& dir)
{
    // The order is part of the test: findLibrary goes through the folders as listed, so cwd wins
    // over exe, and exe over data.
    std::vector<std::string> dirs;
    for (const char* sub : {"cwd", "exe", "data"}) {
        // The folders must exist before a case puts anything in them, because create_directory
        // makes just the last level of a path.
        std::filesystem::create_directory(dir.file(sub));
        dirs.push_back(dir.file(sub));
    }
    return dirs;
}

TEST(LibrarySearchTest, FirstDirectoryThenNameAsGivenThenLowerCase)
{
    struct Case {
        const char* why;
        // Paths here are relative to the scratch directory; dir.file() completes them.
        std::vector<std::string> files;
        std::vector<std::string> folders; // in the way, with a library's name
        std::string expected;             // empty: nothing found
    };
    const Case cases[] = {
        {"the current directory comes before the executable's",
         {"cwd/TICKWISE.HLP", "exe/TICKWISE.HLP"}, {}, "cwd/TICKWISE.HLP"},
        {"the executable's directory comes before the data folder",
         {"exe/TICKWISE.HLP", "data/TICKWISE.HLP"}, {}, "exe/TICKWISE.HLP"},
        {"the data folder is the last resort", {"data/TICKWISE.HLP"}, {}, "data/TICKWISE.HLP"},
        {"the name as given comes before its lower-case form",
         {"cwd/tickwise.hlp", "cwd/TICKWISE.HLP"}, {}, "cwd/TICKWISE.HLP"},
        {"lower case is tried in each directory before the next one",
         {"cwd/tickwise.hlp", "exe/TICKWISE.HLP"}, {}, "cwd/tickwise.hlp"},
        {"other mixtures of case are not found", {"cwd/TickWise.hlp"}, {}, ""},
        {"a folder of that name is no library", {"exe/TICKWISE.HLP"}, {"cwd/TICKWISE.HLP"}, "exe/TICKWISE.HLP"},
        {"nothing there", {}, {}, ""},
    };
    for (const Case& c : cases) {
        // A fresh scratch directory for each case keeps the files of one case from answering the
        // search of the next.
        twtest::TempDir dir;
        const std::vector<std::string> dirs = searchTree(dir);
        for (const std::string& f : c.folders)
            std::filesystem::create_directory(dir.file(f));
        for (const std::string& f : c.files)
            twtest::writeFile(dir.file(f), "x");
        const std::string found = platform::help::findLibrary("TICKWISE.HLP", dirs);
        // An empty expectation is compared as an empty string, since dir.file("") would turn
        // "nothing found" into a path.
        EXPECT_EQ(found, c.expected.empty() ? std::string() : dir.file(c.expected)) << c.why;
    }
}

TEST(LibrarySearchTest, NameWithADirectoryIsAPath)
{
    twtest::TempDir dir;
    const std::vector<std::string> dirs = searchTree(dir);
    // The file has a lower-case name and is asked for in capitals, so the lower-case retry must
    // also work on the last part of a path.
    twtest::writeFile(dir.file("exe/help.hlp"), "x");
    EXPECT_EQ(platform::help::findLibrary(dir.file("exe/HELP.HLP"), dirs), dir.file("exe/help.hlp"));
    // exe/help.hlp exists and exe is in dirs, yet a path into cwd finds nothing: a name with a
    // directory is not looked up in the search list.
    EXPECT_EQ(platform::help::findLibrary(dir.file("cwd/HELP.HLP"), dirs), "");
    EXPECT_EQ(platform::help::findLibrary("", dirs), "");
}

TEST(LibrarySearchDirsTest, CurrentDirectoryExecutablesDirectoryThenDataFolders)
{
    twtest::TempDir dir;
    const std::filesystem::path before = std::filesystem::current_path();
    // The process changes directory just for the one call and goes back before the results are
    // checked, so a failed check cannot leave later tests in the scratch directory.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const std::vector<std::string> dirs = platform::help::librarySearchDirs();
    ASSERT_EQ(chdir(before.c_str()), 0);

    // On Linux this link names the running test binary, whose folder should be the second search
    // directory.
    const std::filesystem::path exeDir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    ASSERT_EQ(dirs.size(), 4u);
    // Both sides have symbolic links resolved, so a temporary directory reached through a link
    // still compares equal.
    EXPECT_EQ(std::filesystem::path(dirs[0]), std::filesystem::canonical(dir.path()));
    EXPECT_EQ(std::filesystem::path(dirs[1]), exeDir);
    EXPECT_EQ(std::filesystem::path(dirs[2]), (exeDir / TICKWISE_RELATIVE_HELP_DIR).lexically_normal())
        << "the data folder of an installation moved as a whole";
    EXPECT_EQ(dirs[3], TICKWISE_INSTALLED_HELP_DIR);
}

} // namespace
