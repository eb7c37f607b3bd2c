// SPDX-License-Identifier: MIT
// Saving never loses the old file: failed opens and writes leave it as it
// was, links are written through, permissions, owner, group and hard links
// are kept, nothing but a regular file or a character device is written,
// a link at the backup name is replaced, and the leftovers of killed saves
// are removed.

#include "files/data_file.h"
#include "files/options_file.h"

#include "files_test_support.h"
#include "support/in_child.h"
#include "support/recorder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using filestest::asOrdinaryUser;
using filestest::nobody;

using twtest::namesIn;

using filestest::kCaption;
using filestest::kOwner;

// While alive, no file of this process may grow past `bytes`: a write
// beyond fails with EFBIG, as on a full disk.
class FileSizeLimit {
public:
    // Saves the old limit and signal handler first, since the destructor puts both back. A failed
    // setrlimit is not reported here but through ok().
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        // Ignored before the limit drops: by default this signal ends the process, and the write
        // would never get to return its error.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Only the soft limit changes. The hard one stays, so a process without privileges can
        // raise the limit again.
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit goes up before the handler returns, so there is no moment when a write could
        // still set off the default action.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    // A copy would restore the limit a second time, perhaps while another object still relies on
    // its own.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Tests assert this before they save; with no limit in force the save would succeed and prove
    // nothing.
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
    bool ok_ = false;
};

// Follows links, unlike linkStatus. The mask keeps the permission bits with setuid, setgid and
// sticky, and drops the file type.
mode_t modeOf(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// The status of `path` itself, a link not followed.
struct stat linkStatus(const std::string& path)
{
    // Zeroed, so a missing path gives a mode of 0, which S_ISREG and the S_IFMT comparisons take
    // for no file type.
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

// Gives each test its own folder, a list of three events of which the first has a message, and
// options that ask for no backup until a test sets backupDataFile.
class SafeSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::setClock(1994, 12, 20, 8, 30, 0);
        for (int i = 0; i < 3; ++i)
            list.append(std::make_unique<tw::Event>());
        list.at(0).message = "first";
    }
    // Returns the writer's status: 0 when the data file was written, 1 when it was not. Messages
    // end up on the recorder.
    int save(const std::string& path)
    {
        return tw::writeDataFile(kOwner, kCaption, path, list, options);
    }
    // What a save of the list writes.
    std::string newContents()
    {
        // A folder of its own keeps this extra save out of the listings the tests check. It is
        // removed on return, after the contents have been read.
        twtest::TempDir scratch;
        const tw::Options plain;
        tw::writeDataFile(kOwner, kCaption, scratch.file("new.dat"), list, plain);
        return twtest::readFile(scratch.file("new.dat"));
    }

    twtest::TempDir dir;
    twtest::Recorder recorder;
    tw::EventList list;
    tw::Options options;
    const std::string path = dir.file("tickwise.dat");
    // Has no header, while a saved file begins with one, so old and new contents cannot be
    // mistaken for each other.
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
        // Emptied for each case, so that the message and the box are compared alone.
        recorder.clear();
        EXPECT_EQ(save(c.path), 1) << c.why;
        EXPECT_EQ(recorder.texts(), std::vector<std::string>{"Error: unable to open " + c.path + " to write data file"})
            << c.why;
        filestest::expectErrorFrame(recorder.boxes());
    }
    // Covers both cases at once: no missing folder was created, and no temporary file stayed in
    // either place.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"folder"});
    EXPECT_TRUE(namesIn(dir.file("folder")).empty());
}

TEST_F(SafeSave, ReadOnlyFileIsLeftAlone)
{
    // Even in a folder the user may write in, where a rename could replace it.
    twtest::writeFile(path, old);
    chmod(path.c_str(), 0444);
    chmod(dir.path().c_str(), 0777);

    // Runs as an ordinary user because root could write the file despite its 0444. The child's
    // messages come back as its output, so they are checked in `result` and not on the recorder.
    const auto result = asOrdinaryUser(recorder, [&] { return save(path); });

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "Error: unable to open " + path + " to write data file\n");
    // Contents and folder listing together show that the file was neither rewritten nor replaced
    // by a rename.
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
        // The limit ends with this block, so the checks below run without it.
        EXPECT_EQ(save(path), 1);
    }
    EXPECT_EQ(recorder.texts(), std::vector<std::string>{"Error: unable to write data file " + path});
    filestest::expectErrorFrame(recorder.boxes());
    EXPECT_EQ(twtest::readFile(path), old);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"tickwise.dat"}) << "no temporary file is left";
}

// The backup is made before the new contents are written. The old file is 53 bytes, which fits
// into 500; the new one does not, so the save fails with a complete backup already in place.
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
    // A relative target counts from the folder the link is in, so a save has to resolve it there
    // and not from the current folder.
    ASSERT_EQ(symlink("real/target.dat", path.c_str()), 0);

    EXPECT_EQ(save(path), 0);

    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(std::filesystem::read_symlink(path), "real/target.dat");
    const std::string contents = twtest::readFile(target);
    // The new contents must arrive in the target, starting with the header, while the link itself
    // keeps its text.
    EXPECT_EQ(contents.rfind(tw::dataFileHeader(false), 0), 0u);
    EXPECT_NE(contents.find("  first\n"), std::string::npos);
    // Looks beside the target as well, where a temporary file for the real file could have been
    // left.
    EXPECT_EQ(namesIn(dir.file("real")), std::vector<std::string>{"target.dat"});
    EXPECT_TRUE(recorder.texts().empty());
}

TEST_F(SafeSave, BareNameInTheCurrentFolder)
{
    // The default data file is "tickwise.dat", with no folder in its name.
    const std::filesystem::path home = std::filesystem::current_path();
    // Changes the folder for the whole process. The results are stored and the folder is put back
    // before anything is checked.
    std::filesystem::current_path(dir.path());
    twtest::writeFile("real.dat", old);
    symlink("real.dat", "link.dat");
    const int plain = save("tickwise.dat");
    const int linked = save("link.dat");
    std::filesystem::current_path(home);

    EXPECT_EQ(plain, 0);
    EXPECT_EQ(linked, 0);
    EXPECT_EQ(twtest::readFile(path).rfind(tw::dataFileHeader(false), 0), 0u);
    // Both saves wrote the same list, so the file behind the link must equal the plain one byte
    // for byte.
    EXPECT_EQ(twtest::readFile(dir.file("real.dat")), twtest::readFile(path));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.dat")));
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"link.dat", "real.dat", "tickwise.dat"}));
}

TEST_F(SafeSave, PermissionsOfTheOldFileAreKept)
{
    twtest::writeFile(path, old);
    // An unusual mode on purpose: a new file under the common umask 022 would get 0644, so 0604
    // can only come from the old file.
    chmod(path.c_str(), 0604);
    EXPECT_EQ(save(path), 0);
    EXPECT_EQ(modeOf(path), 0604u);
    EXPECT_NE(twtest::readFile(path), old);
}

TEST_F(SafeSave, NewFileFollowsTheUmask)
{
    // A new file asks for 0666, and 0666 without the bits of 027 is 0640. The mask is
    // process-wide, so it is restored right after the save.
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
        // Stops the seven-byte record after three bytes. Writing straight into the old file would
        // leave it damaged, which the comparison below would catch.
        FileSizeLimit limit(3);
        ASSERT_TRUE(limit.ok());
        EXPECT_EQ(tw::writeOptionsFile(kOwner, kCaption, ini, options), 1);
    }
    EXPECT_EQ(recorder.texts(), std::vector<std::string>{"Error: unable to write initialization file " + ini});
    EXPECT_EQ(twtest::readFile(ini), std::string("\1\0\0\0\0\0\0", 7));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"tickwise.ini"});
}

TEST_F(SafeSave, LinkAtTheBackupNameIsReplacedNotFollowed)
{
    // Another user has planted a link at the backup name in a shared folder.
    options.backupDataFile = 1;
    // The two cases catch different mistakes: following the first link would change or lock onto
    // an existing file, following the second would create one.
    struct Case {
        const char* why;
        bool targetExists;
    } cases[] = {
        {"a link to a read-only file in another folder", true},
        {"a dangling link", false},
    };
    for (const auto& c : cases) {
        twtest::TempDir shared;
        const std::string data = shared.file("tickwise.dat");
        const std::string elsewhere = shared.file("elsewhere");
        const std::string target = elsewhere + "/precious";
        std::filesystem::create_directory(elsewhere);
        twtest::writeFile(data, old);
        if (c.targetExists) {
            twtest::writeFile(target, "precious\n");
            // Root can write despite this mode, so the contents are compared afterwards as well as
            // the mode.
            chmod(target.c_str(), 0444);
        }
        ASSERT_EQ(symlink(target.c_str(), (data + ".bak").c_str()), 0);
        recorder.clear();

        EXPECT_EQ(save(data), 0) << c.why;

        EXPECT_TRUE(recorder.texts().empty()) << c.why;
        // linkStatus does not follow links, so a regular file here means that the link itself is
        // gone.
        EXPECT_TRUE(S_ISREG(linkStatus(data + ".bak").st_mode)) << c.why;
        EXPECT_EQ(twtest::readFile(data + ".bak"), old) << c.why;
        if (c.targetExists) {
            EXPECT_EQ(twtest::readFile(target), "precious\n") << c.why;
            EXPECT_EQ(modeOf(target), 0444u) << c.why;
        }
        // For the dangling link the folder must still be empty; a file named precious would mean
        // that the backup went through the link.
        EXPECT_EQ(namesIn(elsewhere), c.targetExists ? std::vector<std::string>{"precious"} : std::vector<std::string>{})
            << c.why;
        EXPECT_EQ(namesIn(shared.path()), (std::vector<std::string>{"elsewhere", "tickwise.dat", "tickwise.dat.bak"}))
            << c.why;
    }
}

TEST_F(SafeSave, SpecialFileAtTheDataPathIsNeverReplaced)
{
    // With a backup, which must not wait on a FIFO or copy a device either.
    options.backupDataFile = 1;
    struct Case {
        const char* why;
        std::function<bool(const std::string&)> make;
        mode_t type;   // what stays at the data path
        int status;    // 0: written into
        bool rootOnly;
    } cases[] = {
        {"a FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0666) == 0; }, S_IFIFO, 1, false},
        {"a socket", twtest::makeSocket, S_IFSOCK, 1, false},
        {"a link loop",
         [](const std::string& p) {
             // Makes tickwise.dat point to loop.dat and loop.dat back to tickwise.dat, so
             // resolving either name never reaches a file.
             return symlink("loop.dat", p.c_str()) == 0 &&
                    symlink("tickwise.dat", (p.substr(0, p.rfind('/')) + "/loop.dat").c_str()) == 0;
         },
         S_IFLNK, 1, false},
        {"a character device like /dev/null",
         [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, S_IFCHR, 0,
         true},
    };
    for (const auto& c : cases) {
        if (c.rootOnly && geteuid() != 0)
            continue; // only root may make a device node
        twtest::TempDir folder;
        const std::string data = folder.file("tickwise.dat");
        ASSERT_TRUE(c.make(data)) << c.why;
        // Taken after the special file is made, because the link loop puts two names into the
        // folder and the others one.
        const auto before = namesIn(folder.path());
        recorder.clear();

        EXPECT_EQ(save(data), c.status) << c.why;

        // A failed backup is reported but does not stop the save. The device therefore gives this
        // message alone with status 0, and the other kinds add the second message with status 1.
        std::vector<std::string> expected{"Error:  Unable to create backup file " + data + ".bak"};
        if (c.status != 0)
            expected.push_back("Error: unable to open " + data + " to write data file");
        EXPECT_EQ(recorder.texts(), expected) << c.why;
        // The type is read without following links, so the loop counts as a link and a regular
        // file put in its place would be noticed.
        EXPECT_EQ(linkStatus(data).st_mode & S_IFMT, c.type) << c.why;
        EXPECT_EQ(namesIn(folder.path()), before) << c.why;
    }
}

// Renaming a new file over one name would split the pair: the other name would keep the old
// contents and each link count would fall to 1.
TEST_F(SafeSave, HardLinkedFileStaysOneFile)
{
    const std::string other = dir.file("other.dat");
    twtest::writeFile(path, old);
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);

    EXPECT_EQ(save(path), 0);

    EXPECT_EQ(twtest::readFile(path), newContents());
    EXPECT_EQ(twtest::readFile(other), newContents());
    // Equal contents alone could come from two separate files; a count of 2 shows that both names
    // still share one.
    EXPECT_EQ(linkStatus(path).st_nlink, 2u);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"other.dat", "tickwise.dat"}));
}

TEST_F(SafeSave, RootKeepsTheOwnerAndGroupOfAUsersFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may save another user's file";
    ASSERT_NE(nobody().pw_name, nullptr);
    twtest::writeFile(path, old);
    ASSERT_EQ(chown(path.c_str(), nobody().pw_uid, nobody().pw_gid), 0);
    chmod(path.c_str(), 0640);

    // Run as root, so a replacement file would belong to root unless the owner and group were set
    // again.
    EXPECT_EQ(save(path), 0);

    const struct stat st = linkStatus(path);
    EXPECT_EQ(st.st_uid, nobody().pw_uid);
    EXPECT_EQ(st.st_gid, nobody().pw_gid);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(twtest::readFile(path), newContents());
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"tickwise.dat"});
}

TEST_F(SafeSave, GroupTheUserMayNotGiveIsKeptByCopyingInPlace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ASSERT_NE(nobody().pw_name, nullptr);
    // A folder the user may write in, and a file of theirs in a group they
    // are not a member of, so that a new file cannot have it.
    chmod(dir.path().c_str(), 0755);
    const std::string shared = dir.file("shared");
    std::filesystem::create_directory(shared);
    chmod(shared.c_str(), 0777);
    const std::string data = shared + "/tickwise.dat";
    twtest::writeFile(data, old);
    ASSERT_EQ(chown(data.c_str(), nobody().pw_uid, 0), 0);
    chmod(data.c_str(), 0664);
    // The inode tells the two ways of saving apart: a rename brings a new one, and writing into
    // the existing file keeps it.
    const ino_t inode = linkStatus(data).st_ino;

    const auto result = asOrdinaryUser(recorder, [&] { return save(data); });

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    const struct stat st = linkStatus(data);
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(st.st_uid, nobody().pw_uid);
    // The group is still 0, which a file newly made by this user could not have been given.
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(twtest::readFile(data), newContents());
    EXPECT_EQ(namesIn(shared), std::vector<std::string>{"tickwise.dat"});
}

TEST_F(SafeSave, FileSizeLimitFailsTheSaveWithoutEndingTheProgram)
{
    twtest::writeFile(path, old);
    // A child process takes the lowered limit and a possible death by signal, so neither touches
    // the other tests.
    const auto result = twtest::runInChild([&] {
        // As the program starts: the signal would end it.
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 200; // the header alone is longer
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 99;
        // Unlike the tests with FileSizeLimit, nothing ignores the signal here beforehand; the
        // save has to survive it by itself.
        const int status = save(path);
        for (const std::string& text : recorder.texts())
            std::printf("%s\n", text.c_str());
        // Asks for the handler without setting one. The save must leave SIGXFSZ at its default, as
        // it found it.
        struct sigaction now {};
        sigaction(SIGXFSZ, nullptr, &now);
        // 98 and 99 lie outside the statuses of a save, so a failed setup or a handler left behind
        // is not taken for the expected 1.
        return now.sa_handler == SIG_DFL ? status : 98;
    });

    EXPECT_EQ(result.exitCode, 1) << "-1: ended by a signal; 98: the signal's disposition was not restored";
    EXPECT_EQ(result.out, "Error: unable to write data file " + path + "\n");
    EXPECT_EQ(twtest::readFile(path), old);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"tickwise.dat"}) << "no temporary file is left";
}

TEST_F(SafeSave, LeftoversOfKilledSavesAreRemovedAndNothingElse)
{
    twtest::writeFile(path, old);
    const std::string victim = dir.file("elsewhere.dat");
    twtest::writeFile(victim, "somebody's\n");
    // Returns true so that it fits `make`, whose other versions report whether the system call
    // worked.
    auto plain = [](const std::string& p) { twtest::writeFile(p, "half a save"); return true; };
    // Names that fit have six letters or digits at the end. The last four rows fit as well and
    // stay for another reason: they are a link, a second name of another file, a FIFO, or a file
    // of another owner.
    struct Leftover {
        const char* name;
        std::function<bool(const std::string&)> make;
        bool removed;
        bool rootOnly = false;
    } leftovers[] = {
        {".tickwise.dat.Ab3dE9", plain, true},
        {".tickwise.dat.zz09QQ", plain, true},
        {".tickwise.dat.Ab3dE", plain, false},   // one character short
        {".tickwise.dat.Ab3dE9x", plain, false}, // one too many
        {".tickwise.dat.Ab-dE9", plain, false},  // not what mkostemp makes
        {".other.dat.Ab3dE9", plain, false},     // another file's
        {"tickwise.dat.saved-Ab3dE9", plain, true}, // an interrupted in-place copy, finished first
        {".tickwise.dat.Link01", [&](const std::string& p) { return symlink(victim.c_str(), p.c_str()) == 0; }, false},
        {".tickwise.dat.Hard01", [&](const std::string& p) { return link(victim.c_str(), p.c_str()) == 0; }, false},
        {".tickwise.dat.Fifo01", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, false},
        {".tickwise.dat.Nobody",
         [&](const std::string& p) { return plain(p) && chown(p.c_str(), nobody().pw_uid, nobody().pw_gid) == 0; },
         false, true},
    };
    auto applies = [](const Leftover& l) { return !l.rootOnly || geteuid() == 0; }; // only root may give a file away
    for (const auto& l : leftovers) {
        if (applies(l)) {
            ASSERT_TRUE(l.make(dir.file(l.name))) << l.name;
        }
    }
    // Another instance is saving right now: its file is locked.
    const std::string running = dir.file(".tickwise.dat.Run123");
    twtest::writeFile(running, "a save still running");
    // A flock belongs to the open file and not to the process, so it holds against a second open
    // by the save in this same process. It lasts until the descriptor is closed, which must come
    // after the save.
    const int lock = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);

    EXPECT_EQ(save(path), 0);
    close(lock);

    for (const auto& l : leftovers) {
        if (applies(l)) {
            // symlink_status looks at the name itself, so a link counts as present whatever it
            // points to.
            EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(dir.file(l.name))), !l.removed)
                << l.name;
        }
    }
    EXPECT_EQ(twtest::readFile(running), "a save still running");
    // Both the symbolic and the hard link lead to this file, so its contents show that neither was
    // written through.
    EXPECT_EQ(twtest::readFile(victim), "somebody's\n");
    EXPECT_EQ(twtest::readFile(path), newContents());
}

} // namespace
