// SPDX-License-Identifier: MIT
// Whole-program tests: the built tickwise in check mode on the console
// path, with real files in a fresh folder and the clock frozen at 08:30:00
// on Monday 21 December 2026.
#include "program_run.h"

#include "platform/wav_reader.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* kClock = "2026-12-21 08:30:00";

struct Note {
    unsigned frequency;
    unsigned duration;
};

using Notes = std::vector<Note>;

Notes operator+(Notes a, const Notes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Notes kAlarm = {{523, 200}, {262, 200}, {784, 200}, {659, 200}};
const Notes kBirthday = {{523, 200}, {523, 0}, {523, 200}, {587, 200}, {523, 200}, {698, 200}, {659, 200}};
const Notes kDaTaDa = {{262, 200}, {262, 100}, {392, 300}};

std::string dataFile(const std::string& name)
{
    return twtest::readFile(std::string(TICKWISE_APP_DATA) + "/" + name);
}

// The file as the old platform's text streams wrote it: CR LF line ends and
// a Ctrl-Z at the very end.
std::string inDosLineEnds(const std::string& text)
{
    std::string out;
    for (char ch : text) {
        if (ch == '\n')
            out += '\r';
        out += ch;
    }
    return out + '\x1a';
}

std::string options(bool sound)
{
    return std::string("\0\0\0", 3) + (sound ? '\1' : '\0') + std::string("\0\0\0", 3);
}

struct Case {
    const char* name;
    const char* why;
    const char* data = nullptr;           // a file of tests/data/app, or none
    std::optional<std::string> ini = {};  // the initialization file's bytes, or none
    std::map<std::string, std::string> environment = {};
    std::vector<std::string> arguments = {};
    bool dosLineEnds = false;
    const char* expected = nullptr; // the golden standard output in tests/data/app
    Notes tones = {};               // what the recording must hold, in order
};

// Where the program will look for a file: the variable's value, else the
// default name.
std::string placeOf(const Case& c, const char* variable, const char* defaultName)
{
    auto it = c.environment.find(variable);
    return it == c.environment.end() ? defaultName : it->second;
}

std::map<std::string, std::string> filesIn(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = twtest::readFile(entry.path().string());
    return files;
}

// The recording holds exactly `tones`, in order: its length is theirs, and
// each note's stretch crosses zero as often as its frequency makes it.
void expectRecording(const std::string& wav, const Notes& tones, const char* why)
{
    twtest::WavFile recording = twtest::readWav(wav);
    ASSERT_TRUE(recording.valid) << recording.problem;
    std::size_t expectedSamples = 0;
    for (const Note& note : tones)
        expectedSamples += note.duration * 48;
    ASSERT_EQ(recording.samples.size(), expectedSamples) << why;
    std::size_t start = 0;
    for (std::size_t i = 0; i < tones.size(); ++i) {
        const Note& note = tones[i];
        const std::size_t end = start + note.duration * 48;
        const double expected = 2.0 * note.frequency * note.duration / 1000.0;
        EXPECT_NEAR(static_cast<double>(twtest::signChanges(recording.samples, start, end)), expected, 2.0)
            << why << ": note " << i << ": " << note.frequency << " Hz for " << note.duration << " ms";
        start = end;
    }
}

class CheckMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        faketime = twtest::findFaketime();
        if (faketime.empty())
            GTEST_SKIP() << "faketime is not installed";
    }
    std::string faketime;
};

TEST_F(CheckMode, AlertsDueEventsOnStandardOutputAndSongsInTheRecording)
{
    const Case cases[] = {
        {"no_files", "no variables and no files: two warnings, then the data file's message",
         nullptr, std::nullopt, {}, {}, false, "no_files.stdout", {}},
        {"sound_on", "every due event in list order; the songs of the due ones with songs 1-11",
         "mixed.dat", options(true), {}, {}, false, "mixed.stdout", kDaTaDa + kBirthday},
        {"sound_off", "the same boxes, no song; sorting, backups and dropping expired events play no part",
         "mixed.dat", std::string("\0\1\1\0\1\1\0", 7), {}, {}, false, "mixed.stdout", {}},
        {"no_ini", "without an initialization file every option is off",
         "mixed.dat", std::nullopt, {}, {}, false, "mixed.stdout", {}},
        {"short_ini", "a 4-byte file sets only the first four options, sound among them",
         "mixed.dat", std::string("\0\0\0\1", 4), {}, {}, false, "mixed.stdout", kDaTaDa + kBirthday},
        {"any_nonzero_byte", "a byte other than 0 and 1 is on as well",
         "mixed.dat", std::string("\0\0\0\x7f\0\0\0", 7), {}, {}, false, "mixed.stdout", kDaTaDa + kBirthday},
        {"dos_line_ends", "CR LF and a final Ctrl-Z read as plain lines",
         "mixed.dat", options(true), {}, {}, true, "mixed.stdout", kDaTaDa + kBirthday},
        {"variables_set", "the files the variables name are used, without warnings",
         "mixed.dat", options(true),
         {{"TICKWISE_INI", "conf/options.ini"}, {"TICKWISE_DAT", "conf/events of mine.dat"}}, {}, false,
         "mixed_env.stdout", kDaTaDa + kBirthday},
        {"missing_named_data_file", "one warning, then the missing file's message with its path as given",
         nullptr, options(true), {{"TICKWISE_DAT", "absent/none.dat"}}, {}, false, "env_missing_dat.stdout", {}},
        {"check_switch", "-c is check mode", "mixed.dat", options(true), {}, {"-c"}, false, "mixed.stdout",
         kDaTaDa + kBirthday},
        {"last_switch_wins", "-e then -C ends in check mode", "mixed.dat", options(false), {}, {"-e", "-C"},
         false, "mixed.stdout", {}},
        {"ignored_arguments", "words, slashes and unknown switches leave check mode",
         "mixed.dat", options(false), {}, {"e", "/e", "-x", "-"}, false, "mixed.stdout", {}},
        {"dos_format", "the DOS notice after the read and before the alerts; DOS events have no songs",
         "dos.dat", options(true), {}, {}, false, "dos.stdout", {}},
        {"bad_line", "reading stops at the bad line; only the events before it are alerted",
         "bad.dat", options(true), {}, {}, false, "bad.stdout", kAlarm},
        {"dos_then_bad_line", "the bad-line message, then the DOS notice, then the alerts",
         "dos_bad.dat", options(true), {}, {}, false, "dos_bad.stdout", {}},
        {"nothing_due", "nothing due: only the warnings, and silence",
         "nothing_due.dat", options(true), {}, {}, false, "nothing_due.stdout", {}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        twtest::TempDir dir;
        auto place = [&](const std::string& relative, const std::string& contents) {
            fs::path path = fs::path(dir.path()) / relative;
            fs::create_directories(path.parent_path());
            twtest::writeFile(path.string(), contents);
        };
        if (c.data != nullptr) {
            std::string text = dataFile(c.data);
            place(placeOf(c, "TICKWISE_DAT", "tickwise.dat"), c.dosLineEnds ? inDosLineEnds(text) : text);
        }
        if (c.ini)
            place(placeOf(c, "TICKWISE_INI", "tickwise.ini"), *c.ini);
        const auto filesBefore = filesIn(dir.path());

        const std::string wav = dir.file("tune.wav");
        auto variables = c.environment;
        variables["TICKWISE_SOUND"] = "wav:" + wav;
        twtest::ProgramRun run = twtest::runProgram(faketime, kClock, dir.path(), c.arguments, variables);

        EXPECT_EQ(run.exitCode, 0) << c.why;
        EXPECT_EQ(run.out, dataFile(c.expected)) << c.why;
        EXPECT_EQ(run.err, "") << c.why;

        // The run leaves its files as they were and makes none but the
        // recording.
        auto filesAfter = filesIn(dir.path());
        ASSERT_EQ(filesAfter.erase("tune.wav"), 1u) << c.why;
        EXPECT_EQ(filesAfter, filesBefore) << c.why;

        expectRecording(wav, c.tones, c.why);
    }
}

// The sound library is mapped only when a tune goes to the sound device: a
// check with nothing due never loads it, one that plays a tune does.
TEST_F(CheckMode, LoadsTheSoundLibraryOnlyToPlayATune)
{
    struct Case {
        const char* data;
        bool loaded;
    } cases[] = {{"nothing_due.dat", false}, {"mixed.dat", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        twtest::TempDir dir;
        twtest::writeFile(dir.file("tickwise.dat"), dataFile(c.data));
        twtest::writeFile(dir.file("tickwise.ini"), options(true));
        // A device that plays at once, whatever the machine has.
        twtest::writeFile(dir.file("asound.conf"), "pcm.!default { type null }\n");
        twtest::ProgramRun run = twtest::runProgram(faketime, kClock, dir.path(), {},
                                                    {{"LD_DEBUG", "libs"},
                                                     {"ALSA_CONFIG_PATH", dir.file("asound.conf")},
                                                     {"TICKWISE_INI", "tickwise.ini"},
                                                     {"TICKWISE_DAT", "tickwise.dat"}});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out.find("TickWise\n") != std::string::npos, c.loaded) << "boxes only for what is due";
        EXPECT_NE(run.err.find("calling init:"), std::string::npos) << "the loader reports what it loads";
        EXPECT_EQ(run.err.find("libasound.so.2") != std::string::npos, c.loaded) << run.err;
    }
}

TEST_F(CheckMode, EndsByItselfWhenStandardInputIsEmpty)
{
    // Boxes are never waited on without a terminal, however many there are.
    twtest::TempDir dir;
    std::string lines;
    for (int i = 0; i < 200; ++i)
        lines += "   *   *   *   *   *   *   259200   0  Event " + std::to_string(i) + "\n";
    twtest::writeFile(dir.file("tickwise.dat"), lines);
    twtest::ProgramRun run = twtest::runProgram(faketime, kClock, dir.path(), {},
                                                {{"TICKWISE_SOUND", "none"},
                                                 {"TICKWISE_INI", "tickwise.ini"},
                                                 {"TICKWISE_DAT", "tickwise.dat"}});
    EXPECT_EQ(run.exitCode, 0);
    std::string expected;
    for (int i = 0; i < 200; ++i)
        expected += "TickWise\nANY month of ANY year \nEvent " + std::to_string(i) + "\n\n";
    EXPECT_EQ(run.out, expected);
}

// A save killed during its copy into the data file left the file torn and
// the complete new contents beside it: the next start finishes the file,
// says so in one box, and then reads the whole file.
TEST_F(CheckMode, FinishesAnInterruptedSaveBeforeItReads)
{
    twtest::TempDir dir;
    const std::string whole = "   *   *   *   *   *   *   259200   0  First\n"
                              "   *   *   *   *   *   *   259200   0  Second\n";
    twtest::writeFile(dir.file("tickwise.dat"), whole.substr(0, 50));
    twtest::writeFile(dir.file("tickwise.dat.saved-Ab3dE9"), whole);
    twtest::ProgramRun run = twtest::runProgram(faketime, kClock, dir.path(), {},
                                                {{"TICKWISE_SOUND", "none"},
                                                 {"TICKWISE_INI", "tickwise.ini"},
                                                 {"TICKWISE_DAT", "tickwise.dat"}});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "TickWise\nAn interrupted save of tickwise.dat was finished.\n\n"
                       "TickWise\nANY month of ANY year \nFirst\n\n"
                       "TickWise\nANY month of ANY year \nSecond\n\n");
    EXPECT_EQ(twtest::readFile(dir.file("tickwise.dat")), whole);
    EXPECT_EQ(twtest::namesIn(dir.path()), std::vector<std::string>{"tickwise.dat"});
}

// Where no person could see a window (a display that is gone, a platform
// whose plugin is missing, a platform that draws into memory), check mode
// shows its boxes on the terminal and ends, and edit mode says why it
// cannot start. Nothing aborts or waits for an answer nobody can give.
TEST_F(CheckMode, DisplaysThatCannotShowAnythingFallBackToTheTerminal)
{
    twtest::TempDir dir;
    twtest::writeFile(dir.file("tickwise.dat"), "   *   *   *   *   *   *   259200   0  Look here\n");
    const std::map<std::string, std::string> files = {
        {"TICKWISE_SOUND", "none"}, {"TICKWISE_INI", "tickwise.ini"}, {"TICKWISE_DAT", "tickwise.dat"},
        {"XDG_RUNTIME_DIR", dir.path()}};
    struct Case {
        const char* why;
        std::map<std::string, std::string> display;
    } cases[] = {
        {"WAYLAND_DISPLAY names a socket that is gone", {{"WAYLAND_DISPLAY", "wayland-gone"}}},
        {"a Wayland session whose compositor is gone", {{"XDG_SESSION_TYPE", "wayland"}}},
        {"Wayland chosen, no compositor (or no plugin)", {{"QT_QPA_PLATFORM", "wayland"}}},
        {"X chosen, the X server is gone", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":97"}}},
        {"the X server is gone", {{"DISPLAY", ":97"}}},
        {"a platform that draws into memory", {{"QT_QPA_PLATFORM", "offscreen"}}},
        {"the minimal platform", {{"QT_QPA_PLATFORM", "minimal"}}},
        {"a list with nothing that shows", {{"QT_QPA_PLATFORM", "wayland;offscreen;xcb"}, {"DISPLAY", ":97"}}},
        {"a platform whose plugin is not there", {{"QT_QPA_PLATFORM", "nosuchplatform"}}},
    };
    for (const Case& c : cases) {
        auto variables = files;
        variables.insert(c.display.begin(), c.display.end());
        const twtest::ProgramRun check = twtest::runProgram(faketime, kClock, dir.path(), {"-c"}, variables);
        EXPECT_EQ(check.exitCode, 0) << c.why << "\n" << check.err;
        EXPECT_EQ(check.out, "TickWise\nANY month of ANY year \nLook here\n\n") << c.why;
        const twtest::ProgramRun edit = twtest::runProgram(faketime, kClock, dir.path(), {"-e"}, variables);
        EXPECT_EQ(edit.exitCode, 1) << c.why << "\n" << edit.err;
        EXPECT_NE(edit.err.find("edit mode needs a display"), std::string::npos) << c.why << "\n" << edit.err;
        EXPECT_EQ(edit.out, "") << c.why;
    }
}

// --help and --version answer and end without looking at any file.
TEST_F(CheckMode, HelpAndVersionReadNoFile)
{
    twtest::TempDir dir;
    twtest::writeFile(dir.file("tickwise.dat"), "   *   *   *   *   *   *   259200   0  Due\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string starts;
    } cases[] = {
        {{"--version"}, "tickwise 1.0\n"},
        {{"--help"}, "Usage: tickwise [-c | -e]\n"},
        {{"-e", "--help"}, "Usage: tickwise [-c | -e]\n"},
    };
    for (const Case& c : cases) {
        const twtest::ProgramRun run = twtest::runProgram(faketime, kClock, dir.path(), c.arguments, {});
        EXPECT_EQ(run.exitCode, 0) << c.arguments.back();
        EXPECT_EQ(run.out.rfind(c.starts, 0), 0u) << run.out;
        EXPECT_EQ(run.out.find("Error retrieving"), std::string::npos) << "no environment warning";
        EXPECT_EQ(run.err, "");
    }
    // Any other argument goes through the switch scan: the letter after
    // the "-" of "--helpme" is "-", no switch, so check mode runs.
    const twtest::ProgramRun run = twtest::runProgram(faketime, kClock, dir.path(), {"--helpme"},
                                                      {{"TICKWISE_SOUND", "none"}, {"TICKWISE_DAT", "tickwise.dat"},
                                                       {"TICKWISE_INI", "tickwise.ini"}});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "TickWise\nANY month of ANY year \nDue\n\n");
}

struct ClosedOutputRun {
    bool ended = false;
    int status = 0;
    std::string firstLine; // what the reader took before it left
    std::string err;
};

// Runs `tickwise -c` in `directory` with standard output a pipe whose
// reader leaves: at once, before anything is written, or after the first
// line, with the rest of the output still to come, as `| head -n 1` does.
ClosedOutputRun runIntoClosedPipe(const std::string& directory, bool readFirstLine,
                                  const std::map<std::string, std::string>& variables)
{
    ClosedOutputRun run;
    twtest::TempDir logs;
    int ends[2];
    if (pipe(ends) != 0)
        return run;
    if (!readFirstLine)
        close(ends[0]);
    twtest::ExecEnvironment envp(twtest::childEnvironment(variables));
    char program[] = TICKWISE_BINARY;
    char check[] = "-c";
    char* argv[] = {program, check, nullptr};
    const std::string errPath = logs.file("stderr");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The program must not depend on how its parent left SIGPIPE.
        std::signal(SIGPIPE, SIG_DFL);
        const int in = open("/dev/null", O_RDONLY);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (chdir(directory.c_str()) != 0 || in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(ends[1], 1) < 0 ||
            dup2(err, 2) < 0)
            _exit(125);
        if (readFirstLine)
            close(ends[0]);
        alarm(30);
        execve(program, argv, envp.data());
        _exit(126);
    }
    close(ends[1]);
    if (readFirstLine) {
        char ch = 0;
        while (read(ends[0], &ch, 1) == 1 && ch != '\n')
            run.firstLine += ch;
        close(ends[0]);
    }
    run.ended = waitpid(pid, &run.status, 0) == pid;
    run.err = twtest::readFile(errPath);
    return run;
}

TEST(CheckModeOutput, AReaderThatLeavesStopsNoAlertAndNoSong)
{
    // Three events with songs among many without, so that the output fills
    // the pipe and the program is still writing when the reader leaves.
    twtest::TempDir dir;
    std::string events = "   *   *   *   *   *   *   259200   1  First\n";
    for (int i = 0; i < 1500; ++i)
        events += "   *   *   *   *   *   *   259200   0  Filler " + std::to_string(i) + "\n";
    events += "   *   *   *   *   *   *   259200   3  Middle\n";
    for (int i = 0; i < 1500; ++i)
        events += "   *   *   *   *   *   *   259200   0  Filler " + std::to_string(i) + "\n";
    events += "   *   *   *   *   *   *   259200   2  Last\n";
    twtest::writeFile(dir.file("tickwise.dat"), events);
    twtest::writeFile(dir.file("tickwise.ini"), options(true));

    for (const bool readFirstLine : {false, true}) {
        const char* why = readFirstLine ? "the reader leaves after the first line" : "no reader from the start";
        const std::string wav = dir.file("tune.wav");
        ClosedOutputRun run = runIntoClosedPipe(dir.path(), readFirstLine, {{"TICKWISE_SOUND", "wav:" + wav}});
        ASSERT_TRUE(run.ended) << why;
        ASSERT_TRUE(WIFEXITED(run.status)) << why << ": ended by signal " << WTERMSIG(run.status);
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << why;
        EXPECT_EQ(run.firstLine, readFirstLine ? "TickWise" : "") << why;
        EXPECT_EQ(run.err, "") << why << ": a reader that leaves is not an error";
        expectRecording(wav, kAlarm + kDaTaDa + kBirthday, why);
    }
}

} // namespace
