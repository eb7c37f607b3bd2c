// SPDX-License-Identifier: MIT
// The user's state folder: where it is, that it is made private when
// missing, and that a folder that is a link, a file or somebody else's is
// refused.

#include "files/file_calls.h"
#include "files/state_folder.h"

#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using twtest::ScopedEnv;

// Uses lstat, so a link would give its own mode and not that of the folder it points to. The mask
// drops the file type bits, which lets the result be compared with a plain 0700.
mode_t modeOf(const std::string& path)
{
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(StateFolder, IsMadePrivateWithTheFoldersAboveItWhereTheEnvironmentSays)
{
    struct Case {
        const char* why;
        // nullopt stands for a variable that is not set, which is a different case from one set to
        // an empty string.
        std::optional<std::string> stateHome; // under the test folder
        std::optional<std::string> home;
        const char* expected; // under the test folder
    };
    const Case cases[] = {
        {"the state home named", "/state", "/home", "/state/tickwise/"},
        {"a trailing slash in the state home", "/state/", "/home", "/state/tickwise/"},
        {"no state home", std::nullopt, "/home", "/home/.local/state/tickwise/"},
        {"an empty state home", "", "/home", "/home/.local/state/tickwise/"},
        {"a relative state home, which does not count", "relative", "/home", "/home/.local/state/tickwise/"},
    };
    for (const Case& c : cases) {
        twtest::TempDir dir;
        // Only a value that starts with a slash is moved under the test folder: "/state/" becomes
        // the folder's path plus "/state/". The empty, relative and unset values pass through
        // unchanged, since a prefix would turn them into absolute paths and their cases would test
        // nothing.
        auto under = [&](const std::optional<std::string>& v) {
            return v && v->starts_with("/") ? std::optional(dir.path() + *v) : v;
        };
        ScopedEnv stateHome("XDG_STATE_HOME", under(c.stateHome));
        ScopedEnv home("HOME", under(c.home));
        const tw::StateFolder folder = tw::stateFolder();
        EXPECT_EQ(folder.error, 0) << c.why;
        EXPECT_EQ(folder.path, dir.path() + c.expected) << c.why;
        // Every folder it had to make is private, the state home included.
        for (std::string made = folder.path.substr(0, folder.path.size() - 1); made != dir.path();
             made = made.substr(0, made.rfind('/'))) {
            // The walk drops the trailing slash first, then one name at a time: for
            // "/home/.local/state/tickwise/" it checks tickwise, state, .local and home, and stops
            // at the test folder, which was there before.
            EXPECT_EQ(modeOf(made), 0700u) << c.why << ": " << made;
        }
        // Asked again, the same folder.
        EXPECT_EQ(tw::stateFolder().path, folder.path) << c.why;
    }
}

TEST(StateFolder, AnExistingFolderOfTheUsersOwnIsUsedAsItIs)
{
    twtest::TempDir dir;
    ScopedEnv stateHome("XDG_STATE_HOME", dir.path());
    ASSERT_EQ(mkdir(dir.file("tickwise").c_str(), 0750), 0);
    // The umask may take bits from the mode given to mkdir, so it is set again here. The mode must
    // differ from 0700 to show that an existing folder is not tightened.
    chmod(dir.file("tickwise").c_str(), 0750);
    EXPECT_EQ(tw::stateFolder().path, dir.file("tickwise") + "/");
    EXPECT_EQ(modeOf(dir.file("tickwise")), 0750u);
}

TEST(StateFolder, IsRefusedWhenItIsNoFolderOfTheUsersOwnOrCannotBeMade)
{
    twtest::TempDir dir;
    ScopedEnv stateHome("XDG_STATE_HOME", dir.path());
    const std::string folder = dir.file("tickwise");
    const std::string elsewhere = dir.file("elsewhere");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);

    // The target is a private folder of the user's own, so only the link itself can be the reason
    // for the refusal.
    ASSERT_EQ(symlink(elsewhere.c_str(), folder.c_str()), 0);
    EXPECT_EQ(tw::stateFolder().error, ELOOP) << "a link to a folder";
    EXPECT_TRUE(tw::stateFolder().path.empty());
    unlink(folder.c_str());

    ASSERT_EQ(symlink(dir.file("nowhere").c_str(), folder.c_str()), 0);
    EXPECT_EQ(tw::stateFolder().error, ELOOP) << "a link to nothing, never made through";
    EXPECT_FALSE(twtest::fileExists(dir.file("nowhere")));
    unlink(folder.c_str());

    twtest::writeFile(folder, "a file\n");
    EXPECT_EQ(tw::stateFolder().error, ENOTDIR) << "a file";
    unlink(folder.c_str());

    // A folder of another user's can only be made by root.
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    if (chown(folder.c_str(), 65534, 65534) == 0) {
        EXPECT_EQ(tw::stateFolder().error, EPERM) << "another user's folder";
    }
    // The name must be free again, or the next call would find a folder and never reach the
    // failing MakeFolder.
    rmdir(folder.c_str());

    tw::fsys::setFaultHook([](tw::fsys::Call call) { return call == tw::fsys::Call::MakeFolder ? EROFS : 0; });
    // The result is kept so that the hook is cleared before anything is checked.
    const tw::StateFolder failed = tw::stateFolder();
    tw::fsys::setFaultHook({});
    EXPECT_EQ(failed.error, EROFS) << "a folder that cannot be made";
    EXPECT_TRUE(failed.path.empty());

    // Both must be unset, as HOME alone would still give a state folder.
    ScopedEnv noStateHome("XDG_STATE_HOME", std::nullopt);
    ScopedEnv noHome("HOME", std::nullopt);
    EXPECT_EQ(tw::stateFolder().error, ENOENT) << "no home at all";
}

} // namespace
