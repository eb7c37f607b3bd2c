// SPDX-License-Identifier: MIT
// Saving never loses the old file: failed opens and writes leave it as it
// was, links are written through, permissions are kept.

#include "files/data_file.h"
#include "files/options_file.h"

#include "files_test_support.h"
#include "support/recorder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using filestest::kCaption;
using filestest::kOwner;

// While alive, no file of this process may grow past `bytes`: a write
// beyond fails with EFBIG, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
    bool ok_ = false;
};

std::vector<std::string> namesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class SafeSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::setClock(1994, 12, 20, 8, 30, 0);
        for (int i = 0; i < 3; ++i)
            list.append(std::make_unique<tw::Event>());
        list.at(0).message = "first";
    }
    int save(const std::string& path)
    {
        return tw::writeDataFile(kOwner, kCaption, path, list, options);
    }

    twtest::TempDir dir;
    twtest::Recorder recorder;
    tw::EventList list;
    tw::Options options;
    const std::string path = dir.file("tickwise.dat");
    const std::string old = "   0   0   9   1   1  94      3600   0  old contents\n";
};

TEST_F(SafeSave, CannotOpenForWriting)
{
    std::filesystem::create_directory(dir.file("folder"));
    struct Case {
        const char* why;
        std::string path;
    } cases[] = {
        {"no such folder", dir.file("none/tickwise.dat")},
        {"the path is a folder", dir.file("folder")},
    };
    for (const auto& c : cases) {
        recorder.clear();
        EXPECT_EQ(save(c.path), 1) << c.why;
        EXPECT_EQ(recorder.texts(), std::vector<std::string>{"Error: unable to open " + c.path + " to write data file"})
            << c.why;
        filestest::expectErrorFrame(recorder.boxes());
    }
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"folder"});
    EXPECT_TRUE(namesIn(dir.file("folder")).empty());
}

TEST_F(SafeSave, ReadOnlyFileIsLeftAlone)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    twtest::writeFile(path, old);
    chmod(path.c_str(), 0444);

    EXPECT_EQ(save(path), 1);

    EXPECT_EQ(recorder.texts(), std::vector<std::string>{"Error: unable to open " + path + " to write data file"});
    EXPECT_EQ(twtest::readFile(path), old);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"tickwise.dat"});
}

TEST_F(SafeSave, FullDiskKeepsTheOldFile)
{
    twtest::writeFile(path, old);
    {
        // The header alone is longer than this.
        FileSizeLimit limit(200);
        ASSERT_TRUE(limit.ok());
        EXPECT_EQ(save(path), 1);
    }
    EXPECT_EQ(recorder.texts(), std::vector<std::string>{"Error: unable to write data file " + path});
    filestest::expectErrorFrame(recorder.boxes());
    EXPECT_EQ(twtest::readFile(path), old);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"tickwise.dat"}) << "no temporary file is left";
}

TEST_F(SafeSave, FullDiskWithBackupKeepsTheDataFile)
{
    options.backupDataFile = 1;
    twtest::writeFile(path, old);
    {
        // Room for the backup of the small old file, not for the new one.
        FileSizeLimit limit(500);
        ASSERT_TRUE(limit.ok());
        EXPECT_EQ(save(path), 1);
    }
    EXPECT_EQ(recorder.texts(), std::vector<std::string>{"Error: unable to write data file " + path});
    EXPECT_EQ(twtest::readFile(path), old);
    EXPECT_EQ(twtest::readFile(path + ".bak"), old);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"tickwise.dat", "tickwise.dat.bak"}));
}

TEST_F(SafeSave, SymbolicLinkIsWrittenThrough)
{
    std::filesystem::create_directory(dir.file("real"));
    const std::string target = dir.file("real/target.dat");
    twtest::writeFile(target, old);
    ASSERT_EQ(symlink("real/target.dat", path.c_str()), 0);

    EXPECT_EQ(save(path), 0);

    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(std::filesystem::read_symlink(path), "real/target.dat");
    const std::string contents = twtest::readFile(target);
    EXPECT_EQ(contents.rfind(tw::dataFileHeader(false), 0), 0u);
    EXPECT_NE(contents.find("  first\n"), std::string::npos);
    EXPECT_EQ(namesIn(dir.file("real")), std::vector<std::string>{"target.dat"});
    EXPECT_TRUE(recorder.texts().empty());
}

TEST_F(SafeSave, BareNameInTheCurrentFolder)
{
    // The default data file is "tickwise.dat", with no folder in its name.
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    twtest::writeFile("real.dat", old);
    symlink("real.dat", "link.dat");
    const int plain = save("tickwise.dat");
    const int linked = save("link.dat");
    std::filesystem::current_path(home);

    EXPECT_EQ(plain, 0);
    EXPECT_EQ(linked, 0);
    EXPECT_EQ(twtest::readFile(path).rfind(tw::dataFileHeader(false), 0), 0u);
    EXPECT_EQ(twtest::readFile(dir.file("real.dat")), twtest::readFile(path));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.dat")));
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"link.dat", "real.dat", "tickwise.dat"}));
}

TEST_F(SafeSave, PermissionsOfTheOldFileAreKept)
{
    twtest::writeFile(path, old);
    chmod(path.c_str(), 0604);
    EXPECT_EQ(save(path), 0);
    EXPECT_EQ(modeOf(path), 0604u);
    EXPECT_NE(twtest::readFile(path), old);
}

TEST_F(SafeSave, NewFileFollowsTheUmask)
{
    mode_t mask = umask(027);
    EXPECT_EQ(save(path), 0);
    umask(mask);
    EXPECT_EQ(modeOf(path), 0640u);
}

TEST_F(SafeSave, FullDiskKeepsTheOldInitializationFile)
{
    const std::string ini = dir.file("tickwise.ini");
    twtest::writeFile(ini, std::string("\1\0\0\0\0\0\0", 7));
    options.enableSound = 1;
    {
        FileSizeLimit limit(3);
        ASSERT_TRUE(limit.ok());
        EXPECT_EQ(tw::writeOptionsFile(kOwner, kCaption, ini, options), 1);
    }
    EXPECT_EQ(recorder.texts(), std::vector<std::string>{"Error: unable to write initialization file " + ini});
    EXPECT_EQ(twtest::readFile(ini), std::string("\1\0\0\0\0\0\0", 7));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"tickwise.ini"});
}

} // namespace
