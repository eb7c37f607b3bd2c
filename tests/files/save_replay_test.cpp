// SPDX-License-Identifier: MIT
// A crash at any point of a save, a power cut included, leaves the old file
// or the new one, or a state that the next start repairs to one of them.
// The file calls of a save are recorded through the file-call seam, and
// every prefix of them is replayed onto a copy of the folders the save
// started from: once as the calls were made, once with every write that no
// later fsync of its file covered dropped, as a power cut may, once with
// also every name made, changed or removed that no later fsync of its
// folder covered undone, and once with only those names undone. The start
// that finishes a save cut short is replayed the same way.

#include "files/data_file.h"
#include "files/file_calls.h"

#include "files_test_support.h"
#include "support/recorder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using filestest::contentsOf;
using filestest::someEvents;

namespace fs = std::filesystem;
using filestest::kCaption;
using filestest::kOwner;
using tw::fsys::Call;
using tw::fsys::TracedCall;

// Copies the tree `from` to `to`, hard links within it kept as links.
void copyTree(const std::string& from, const std::string& to)
{
    std::map<std::pair<dev_t, ino_t>, std::string> copied;
    fs::create_directories(to);
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        const std::string target = to + "/" + fs::relative(entry.path(), from).string();
        struct stat st {};
        lstat(entry.path().c_str(), &st);
        if (S_ISDIR(st.st_mode)) {
            fs::create_directories(target);
            chmod(target.c_str(), st.st_mode & 07777);
            continue;
        }
        const auto key = std::make_pair(st.st_dev, st.st_ino);
        if (auto it = copied.find(key); it != copied.end()) {
            link(it->second.c_str(), target.c_str());
            continue;
        }
        fs::copy_file(entry.path(), target);
        chmod(target.c_str(), st.st_mode & 07777);
        copied[key] = target;
    }
}

// The calls of a save, each with the file (numbered from 0) it wrote,
// synced or truncated, and for a folder's fsync, the folder.
struct Trace {
    std::vector<TracedCall> calls;
    std::vector<int> file;
    std::vector<std::string> folder;
};

std::string folderOf(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

// What a power cut takes away from the calls made before it.
enum class Cut {
    None,           // nothing: the calls as they were made
    Writes,         // the writes and truncations no later fsync of their file covers
    WritesAndNames, // those, and the names made, changed or removed that no later fsync of their folder covers
    Names,          // only those names: every write reached the disk
};

// Numbers the files the calls touch, following them across renames.
void numberFiles(Trace& trace)
{
    std::map<std::string, int> byPath;
    std::map<int, int> byFd;
    std::map<int, std::string> pathOfFd;
    int next = 0;
    for (const TracedCall& call : trace.calls) {
        int file = -1;
        std::string folder;
        switch (call.call) {
        case Call::Open: {
            auto it = byPath.find(call.path);
            file = it != byPath.end() ? it->second : next++;
            byPath[call.path] = file;
            byFd[call.fd] = file;
            pathOfFd[call.fd] = call.path;
            break;
        }
        case Call::Rename: {
            auto it = byPath.find(call.path);
            file = it != byPath.end() ? it->second : next++;
            byPath.erase(call.path);
            byPath[call.to] = file;
            break;
        }
        case Call::Unlink:
            byPath.erase(call.path);
            break;
        case Call::Close:
            byFd.erase(call.fd);
            break;
        default:
            if (call.fd >= 0 && byFd.count(call.fd) != 0)
                file = byFd[call.fd];
            if (call.call == Call::Fsync && call.flags == 1)
                folder = pathOfFd[call.fd];
            break;
        }
        trace.file.push_back(file);
        trace.folder.push_back(folder);
    }
}

// Replays the first `count` calls of `trace` onto the folders as they
// were when it began, less what `cut` takes away. False when a call that
// was made could not be made again (with names taken away, a call on what
// they named is passed over instead).
bool replay(const Trace& trace, std::size_t count, Cut cut)
{
    auto covered = [&](std::size_t i) {
        for (std::size_t j = i + 1; j < count; ++j)
            if (trace.calls[j].call == Call::Fsync && trace.file[j] == trace.file[i])
                return true;
        return false;
    };
    auto folderSynced = [&](std::size_t i, const std::string& folder) {
        for (std::size_t j = i + 1; j < count; ++j)
            if (trace.calls[j].call == Call::Fsync && trace.folder[j] == folder)
                return true;
        return false;
    };
    auto nameKept = [&](std::size_t i) {
        const TracedCall& call = trace.calls[i];
        switch (call.call) {
        case Call::Open:
            return (call.flags & O_CREAT) == 0 || folderSynced(i, folderOf(call.path));
        case Call::Rename:
            return folderSynced(i, folderOf(call.path)) && folderSynced(i, folderOf(call.to));
        case Call::Unlink:
        case Call::MakeFolder:
            return folderSynced(i, folderOf(call.path));
        default:
            return true;
        }
    };
    const bool namesCut = cut == Cut::WritesAndNames || cut == Cut::Names;
    std::map<int, int> fds; // recorded descriptor to ours
    bool ok = true;
    for (std::size_t i = 0; i < count && ok; ++i) {
        const TracedCall& call = trace.calls[i];
        const bool data = call.call == Call::Write || call.call == Call::Truncate;
        if ((cut == Cut::Writes || cut == Cut::WritesAndNames) && data && !covered(i))
            continue;
        if (namesCut && !nameKept(i))
            continue;
        if (call.call != Call::Open && call.fd >= 0 && fds.count(call.fd) == 0 && namesCut)
            continue; // on a file whose name was taken away
        const int fd = fds.count(call.fd) != 0 ? fds[call.fd] : -1;
        switch (call.call) {
        case Call::Open: {
            const int ours = ::open(call.path.c_str(), call.flags, call.mode);
            ok = ours >= 0 || namesCut;
            if (ours >= 0)
                fds[call.fd] = ours;
            break;
        }
        case Call::Write:
            ok = (call.offset < 0 ? ::write(fd, call.data.data(), call.data.size())
                                  : ::pwrite(fd, call.data.data(), call.data.size(), call.offset)) ==
                 static_cast<ssize_t>(call.data.size());
            break;
        case Call::Truncate:
            ok = ::ftruncate(fd, call.offset) == 0;
            break;
        case Call::Fsync:
            ok = ::fsync(fd) == 0;
            break;
        case Call::Touch:
            ok = ::futimens(fd, nullptr) == 0;
            break;
        case Call::Rename:
            ok = ::rename(call.path.c_str(), call.to.c_str()) == 0 || namesCut;
            break;
        case Call::Unlink:
            ok = ::unlink(call.path.c_str()) == 0 || namesCut;
            break;
        case Call::MakeFolder:
            ok = ::mkdir(call.path.c_str(), call.mode) == 0;
            break;
        case Call::Close:
            ::close(fd);
            fds.erase(call.fd);
            break;
        default:
            break;
        }
    }
    // The process is gone: whatever it held open is closed, its locks let go.
    for (const auto& [recorded, ours] : fds)
        ::close(ours);
    return ok;
}

struct ReplayCase {
    const char* why;
    bool backup = false;
    bool hardLink = false;     // a second name: the save copies in place
    bool closedFolder = false; // no file can be made beside the data file
    bool finishing = false;    // not a save: the start after one cut short, finishing it
};

class SaveReplay : public ::testing::TestWithParam<ReplayCase> {
protected:
    void SetUp() override { twtest::setClock(1994, 12, 20, 8, 30, 0); }
    void TearDown() override { unsetenv("XDG_STATE_HOME"); }

    twtest::Recorder recorder;
};

TEST_P(SaveReplay, EveryPrefixOfASaveReadsBackAsTheOldFileOrTheNew)
{
    const ReplayCase& c = GetParam();
    twtest::TempDir root;
    const std::string start = root.file("start");
    const std::string data = "/data/tickwise.dat";
    const std::string olderBackup = "an older backup\n";
    const std::string previous = contentsOf(someEvents(40, "old"));
    const tw::EventList list = someEvents(3000, "new"); // some 150 kB: several pieces in place
    const std::string fresh = contentsOf(list);
    // A state must read back as this or as the new file. The torn file of a
    // finishing counts as neither: the next start must finish it.
    const std::string old = c.finishing ? fresh : previous;
    fs::create_directories(start + "/data");
    fs::create_directories(start + "/state");
    twtest::writeFile(start + data, previous);
    if (c.backup)
        twtest::writeFile(start + data + ".bak", olderBackup);
    if (c.hardLink) {
        ASSERT_EQ(link((start + data).c_str(), (start + "/data/other.dat").c_str()), 0);
    }
    if (c.finishing) {
        // Torn by an in-place copy cut short, its complete copy beside it.
        twtest::writeFile(start + data, fresh.substr(0, 100000) + previous);
        twtest::writeFile(start + data + ".saved-Ab3dE9", fresh);
    }

    // The save, recorded, on a copy of the starting folders; each replay
    // then starts from a fresh copy at the same place, since the copy in
    // the state folder is known by the data file's full path.
    const std::string recorded = root.file("work");
    copyTree(start, recorded);
    setenv("XDG_STATE_HOME", (recorded + "/state").c_str(), 1);
    Trace trace;
    tw::fsys::setTraceHook([&](const TracedCall& call) { trace.calls.push_back(call); });
    bool first = true;
    tw::fsys::setFaultHook([&](Call call) {
        // As in a folder the user may not write: no file can be made there.
        if (c.closedFolder && call == Call::MakeTemp && first) {
            first = false;
            return EACCES;
        }
        return 0;
    });
    tw::Options options;
    options.backupDataFile = c.backup;
    int status = 0;
    if (c.finishing)
        tw::finishInterruptedDataFileSave(kOwner, kCaption, recorded + data);
    else
        status = tw::writeDataFile(kOwner, kCaption, recorded + data, list, options);
    tw::fsys::setTraceHook({});
    tw::fsys::setFaultHook({});
    ASSERT_EQ(status, 0);
    ASSERT_EQ(twtest::readFile(recorded + data), fresh);
    ASSERT_EQ(recorder.texts().size(), c.finishing ? 1u : 0u);
    numberFiles(trace);
    bool copiedInState = false;
    for (const TracedCall& call : trace.calls)
        copiedInState |= call.call == Call::Rename && call.to.starts_with(recorded + "/state/tickwise/");
    EXPECT_EQ(copiedInState, c.closedFolder) << "the copy goes to the state folder only when it must";

    int states = 0;
    int repaired = 0;
    for (std::size_t count = 0; count <= trace.calls.size(); ++count) {
        for (Cut cut : {Cut::None, Cut::Writes, Cut::WritesAndNames, Cut::Names}) {
            const std::string at = "after " + std::to_string(count) + " of " + std::to_string(trace.calls.size()) +
                                   " calls" +
                                   (cut == Cut::Writes           ? ", power cut"
                                    : cut == Cut::WritesAndNames ? ", power cut that took names too"
                                    : cut == Cut::Names          ? ", power cut that took only names"
                                                                 : "");
            const std::string work = recorded;
            fs::remove_all(work);
            copyTree(start, work);
            ASSERT_TRUE(replay(trace, count, cut)) << at;
            ++states;

            const std::string before = twtest::readFile(work + data);
            // The next start.
            setenv("XDG_STATE_HOME", (work + "/state").c_str(), 1);
            recorder.clear();
            tw::finishInterruptedDataFileSave(kOwner, kCaption, work + data);
            const std::string after = twtest::readFile(work + data);
            EXPECT_TRUE(after == old || after == fresh) << at << ": " << after.size() << " bytes";
            if (before != after) {
                ++repaired;
                EXPECT_EQ(after, fresh) << at;
                EXPECT_EQ(recorder.texts(),
                          std::vector<std::string>{"An interrupted save of " + work + data + " was finished."})
                    << at;
            } else {
                EXPECT_TRUE(recorder.texts().empty()) << at;
            }
            if (c.hardLink) {
                EXPECT_EQ(twtest::readFile(work + "/data/other.dat"), after) << at;
            }
            if (c.backup) {
                const std::string backup = twtest::readFile(work + data + ".bak");
                EXPECT_TRUE(backup == olderBackup || backup == old) << at << ": the backup is whole";
            }
        }
    }
    std::fprintf(stderr, "%s: %zu calls, %d states replayed, %d of them repaired by the next start\n", c.why,
                 trace.calls.size(), states, repaired);
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveReplay,
                         ::testing::Values(ReplayCase{"PlainSave"}, ReplayCase{"SaveWithBackup", true},
                                           ReplayCase{"InPlace", false, true},
                                           ReplayCase{"InPlaceThroughTheStateFolder", false, false, true},
                                           ReplayCase{"FinishingAnInterruptedSave", false, true, false, true}),
                         [](const ::testing::TestParamInfo<ReplayCase>& info) { return info.param.why; });

} // namespace
