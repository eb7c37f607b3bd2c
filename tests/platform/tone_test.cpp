// SPDX-License-Identifier: MIT
// Tones: the pitch check of DosBeep and the sinks that TICKWISE_SOUND
// chooses, read back through the WAV recording; the stream that the sound
// device gets, on a device that plays on a fake clock and on ALSA's own
// file plugin.
#include "support/in_child.h"
#include "wav_reader.h"

#include "platform/pm_dos.h"
#include "platform/test_hooks.h"
#include "platform/tone.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using twtest::readWav;
using twtest::signChanges;

class Tones : public ::testing::Test {
protected:
    // Every tone of the test goes to this WAV file.
    void record()
    {
        setenv("TICKWISE_SOUND", ("wav:" + wavPath).c_str(), 1);
        platform::openSoundSink();
    }
    void TearDown() override
    {
        // Let go of the recording before the directory goes.
        setenv("TICKWISE_SOUND", "none", 1);
        platform::openSoundSink();
        unsetenv("TICKWISE_SOUND");
    }

    twtest::TempDir dir;
    std::string wavPath = dir.file("tune.wav");
};

TEST_F(Tones, PitchesOutsideTheSpeakersRangeAreRefusedSilently)
{
    record();
    struct Case {
        ULONG frequency;
        APIRET result;
    } cases[] = {
        {0, ERROR_INVALID_FREQUENCY},     {1, ERROR_INVALID_FREQUENCY},
        {36, ERROR_INVALID_FREQUENCY},    {37, NO_ERROR},
        {32767, NO_ERROR},                {32768, ERROR_INVALID_FREQUENCY},
        {0xFFFFFFFF, ERROR_INVALID_FREQUENCY},
    };
    std::size_t expected = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(DosBeep(c.frequency, 10), c.result) << c.frequency;
        if (c.result == NO_ERROR)
            expected += 480;
        twtest::WavFile wav = readWav(wavPath);
        ASSERT_TRUE(wav.valid) << wav.problem;
        EXPECT_EQ(wav.samples.size(), expected) << "after " << c.frequency << " Hz";
    }
}

TEST_F(Tones, RecordingIsOneValidWavWithExactDurations)
{
    record();
    twtest::WavFile empty = readWav(wavPath);
    ASSERT_TRUE(empty.valid) << "the sink creates the file when it is chosen: " << empty.problem;
    EXPECT_TRUE(empty.samples.empty());

    struct Case {
        const char* why;
        ULONG frequency;
        ULONG duration;
        std::size_t samples;
    } cases[] = {
        {"a note of Alarm", 523, 200, 9600},
        {"a zero-length note adds nothing", 523, 0, 0},
        {"the shortest tone", 440, 1, 48},
        {"a long note", 294, 400, 19200},
        {"an odd length", 659, 250, 12000},
        {"a pitch too high to render keeps its length", 30000, 100, 4800},
    };
    std::size_t total = 0;
    for (const auto& c : cases) {
        ASSERT_EQ(DosBeep(c.frequency, c.duration), NO_ERROR) << c.why;
        total += c.samples;
        // The header is right after every tone, not only at the end.
        twtest::WavFile wav = readWav(wavPath);
        ASSERT_TRUE(wav.valid) << c.why << ": " << wav.problem;
        EXPECT_EQ(wav.format, 1) << "PCM";
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.sampleRate, 48000u);
        EXPECT_EQ(wav.byteRate, 96000u);
        EXPECT_EQ(wav.blockAlign, 2);
        EXPECT_EQ(wav.bitsPerSample, 16);
        EXPECT_EQ(wav.samples.size(), total) << c.why;
    }
}

TEST_F(Tones, RenderedPitchMatchesTheFrequency)
{
    record();
    struct Case {
        ULONG frequency;
        ULONG duration;
    } cases[] = {
        {440, 1000}, {37, 1000}, {262, 200}, {523, 200}, {698, 200}, {1000, 500}, {4000, 250}, {12000, 100},
    };
    std::size_t start = 0;
    for (const auto& c : cases) {
        ASSERT_EQ(DosBeep(c.frequency, c.duration), NO_ERROR);
        twtest::WavFile wav = readWav(wavPath);
        ASSERT_TRUE(wav.valid) << wav.problem;
        const std::size_t end = start + static_cast<std::size_t>(c.duration) * 48;
        ASSERT_EQ(wav.samples.size(), end);
        // Two sign changes per period, one fewer at most for the period cut
        // by the tone's end.
        const double expected = 2.0 * c.frequency * c.duration / 1000.0;
        EXPECT_NEAR(static_cast<double>(signChanges(wav.samples, start, end)), expected, 2.0)
            << c.frequency << " Hz for " << c.duration << " ms";
        start = end;
    }
}

TEST_F(Tones, ToneIsAudibleAndStartsAndEndsQuietly)
{
    record();
    ASSERT_EQ(DosBeep(440, 100), NO_ERROR);
    twtest::WavFile wav = readWav(wavPath);
    ASSERT_EQ(wav.samples.size(), 4800u);
    int peak = 0;
    for (std::int16_t s : wav.samples)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 3000) << "loud enough to hear";
    EXPECT_LT(peak, 32767) << "not clipped";
    // Consecutive notes must not click: each tone begins and ends near zero.
    EXPECT_LT(std::abs(static_cast<int>(wav.samples.front())), peak / 4);
    EXPECT_LT(std::abs(static_cast<int>(wav.samples.back())), peak / 4);
}

TEST_F(Tones, NoneIsSilentAndWritesNothing)
{
    record();
    ASSERT_EQ(DosBeep(440, 50), NO_ERROR);
    const std::string before = twtest::readFile(wavPath);

    setenv("TICKWISE_SOUND", "none", 1);
    platform::openSoundSink();
    EXPECT_EQ(DosBeep(440, 200), NO_ERROR);
    EXPECT_EQ(DosBeep(10, 200), ERROR_INVALID_FREQUENCY);
    EXPECT_EQ(twtest::readFile(wavPath), before) << "the earlier recording gets no more samples";
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1u) << "no other file appears";
}

TEST_F(Tones, ChoosingARecordingAgainStartsItAfresh)
{
    record();
    ASSERT_EQ(DosBeep(440, 100), NO_ERROR);
    record();
    twtest::WavFile wav = readWav(wavPath);
    ASSERT_TRUE(wav.valid) << wav.problem;
    EXPECT_TRUE(wav.samples.empty()) << "a run that sounds nothing leaves an empty recording, not an old one";
}

TEST(TonesToAFileThatCannotBeMade, DiagnosticThenSilence)
{
    twtest::TempDir dir;
    const std::string path = dir.file("no/such/folder/tune.wav");
    twtest::ChildResult r = twtest::runInChild([&] {
        setenv("TICKWISE_SOUND", ("wav:" + path).c_str(), 1);
        platform::openSoundSink();
        if (DosBeep(440, 50) != NO_ERROR || DosBeep(523, 0) != NO_ERROR)
            return 1;
        return DosBeep(20, 50) == ERROR_INVALID_FREQUENCY ? 0 : 2;
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find(path), std::string::npos) << "the diagnostic names the file: " << r.err;
    EXPECT_EQ(r.out, "") << "diagnostics never go to standard output";
    EXPECT_FALSE(twtest::fileExists(path));
}

TEST(TonesToAFileThatCannotBeMade, DirectoryInsteadOfAFile)
{
    twtest::TempDir dir;
    twtest::ChildResult r = twtest::runInChild([&] {
        setenv("TICKWISE_SOUND", ("wav:" + dir.path()).c_str(), 1);
        platform::openSoundSink();
        return DosBeep(440, 50) == NO_ERROR ? 0 : 1;
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err, "");
    EXPECT_EQ(r.out, "");
}

// A sound card on a fake clock: it plays one sample per tick from the
// first sample written, holds at most `capacity` samples (a write waits,
// and the clock runs, while it is full), and the clock runs only while the
// stream waits on it or the test says time passes. What it heard is kept.
struct FakeCard {
    std::size_t capacity = 4800; // 100 ms, as the ALSA device asks for
    std::int64_t now = 0;        // ticks, one a sample
    std::size_t queued = 0;      // written and not played yet
    bool open = false;
    bool failWrites = false;
    int opens = 0;
    int drains = 0;
    std::size_t gap = 0;         // silence heard between written samples
    std::size_t cutOff = 0;      // samples still queued when the stream closed
    std::size_t idle = 0;        // silence since the last sample played
    std::vector<std::int16_t> heard;

    void run(std::int64_t ticks)
    {
        now += ticks;
        const std::size_t played = std::min<std::size_t>(queued, static_cast<std::size_t>(ticks));
        queued -= played;
        idle += static_cast<std::size_t>(ticks) - played;
    }
};

class FakeDevice final : public platform::ToneDevice {
public:
    explicit FakeDevice(FakeCard& card) : card_(card)
    {
        card_.open = true;
        ++card_.opens;
        card_.idle = 0;
    }
    ~FakeDevice() override
    {
        card_.cutOff += card_.queued;
        card_.queued = 0;
        card_.open = false;
    }
    bool write(const std::int16_t* samples, std::size_t count) override
    {
        if (card_.failWrites)
            return false;
        while (count > 0) {
            const std::size_t room = card_.capacity - card_.queued;
            if (room == 0) {
                card_.run(static_cast<std::int64_t>(std::min(count, card_.capacity / 4 + 1)));
                continue;
            }
            const std::size_t n = std::min(room, count);
            if (!card_.heard.empty() || card_.queued > 0)
                card_.gap += card_.idle;
            card_.idle = 0;
            card_.heard.insert(card_.heard.end(), samples, samples + n);
            card_.queued += n;
            samples += n;
            count -= n;
        }
        return true;
    }
    std::size_t queued() override { return card_.queued; }
    void wait(std::chrono::microseconds time) override { card_.run((time.count() * 48 + 999) / 1000); }
    void drain() override
    {
        ++card_.drains;
        card_.run(static_cast<std::int64_t>(card_.queued));
    }

private:
    FakeCard& card_;
};

struct Note {
    ULONG frequency;
    ULONG duration;
};

// Taps, as the check pass plays it: 5.9 s, notes longer than the buffer.
const std::vector<Note> kTaps = {{196, 200}, {196, 200}, {262, 400}, {196, 200}, {262, 200}, {330, 400},
                                 {196, 200}, {262, 200}, {330, 200}, {196, 200}, {262, 200}, {330, 200},
                                 {330, 200}, {330, 100}, {330, 300}, {262, 200}, {330, 200}, {392, 300},
                                 {330, 300}, {262, 300}, {196, 400}, {196, 200}, {196, 200}, {262, 400}};

std::vector<std::int16_t> rendered(const std::vector<Note>& notes)
{
    std::vector<std::int16_t> all;
    for (const Note& n : notes) {
        const auto tone = platform::renderTone(n.frequency, n.duration);
        all.insert(all.end(), tone.begin(), tone.end());
    }
    return all;
}

class SoundDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setToneDeviceOpener([this](std::string&) { return std::make_unique<FakeDevice>(card); });
        unsetenv("TICKWISE_SOUND");
        platform::openSoundSink();
    }
    void TearDown() override
    {
        setenv("TICKWISE_SOUND", "none", 1);
        platform::openSoundSink();
        unsetenv("TICKWISE_SOUND");
        platform::setToneDeviceOpener({});
    }

    FakeCard card;
};

TEST_F(SoundDevice, TuneIsOneStreamWithoutGapsAndEndsWithItsLastNote)
{
    constexpr std::size_t tail = 1200; // 25 ms
    struct Case {
        const char* why;
        std::vector<Note> notes;
        std::size_t capacity;
        std::int64_t callerTicks; // the caller's own work before each note after the first
    } cases[] = {
        {"Taps", kTaps, 4800, 0},
        {"Taps with the caller busy 5 ms before each note", kTaps, 4800, 240},
        {"a device buffer smaller than the tail", kTaps, 480, 96},
        {"notes shorter than the tail, a zero-length one among them",
         {{523, 10}, {659, 0}, {784, 10}, {30000, 5}, {523, 30}, {440, 1}},
         4800,
         48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        card = FakeCard{};
        card.capacity = c.capacity;
        std::int64_t length = 0;
        {
            platform::Tune tune;
            for (std::size_t i = 0; i < c.notes.size(); ++i) {
                if (i > 0)
                    card.run(c.callerTicks);
                ASSERT_EQ(DosBeep(c.notes[i].frequency, c.notes[i].duration), NO_ERROR);
                length += c.notes[i].duration * 48;
                ASSERT_TRUE(card.open) << "note " << i;
                EXPECT_EQ(card.drains, 0) << "note " << i << ": a drain restarts the stream";
                // The tone has sounded as far as the caller can tell: all
                // of it but a tail that the next note follows.
                EXPECT_LE(card.queued, tail) << "note " << i << " returned early";
            }
        }
        EXPECT_FALSE(card.open) << "the tune's end closes the stream";
        EXPECT_EQ(card.opens, 1);
        EXPECT_EQ(card.drains, 1);
        EXPECT_EQ(card.cutOff, 0u) << "the last note is played out before the stream closes";
        EXPECT_EQ(card.gap, 0u) << "silence between notes";
        EXPECT_TRUE(card.heard == rendered(c.notes)) << "the device gets the notes' samples and nothing else";
        EXPECT_NEAR(static_cast<double>(card.now), static_cast<double>(length), 96.0)
            << "the tune ends within 2 ms of its last note";
    }
}

TEST_F(SoundDevice, ToneOutsideATuneSoundsAndClosesItsStream)
{
    ASSERT_EQ(DosBeep(523, 100), NO_ERROR);
    EXPECT_FALSE(card.open) << "a click leaves no stream open";
    EXPECT_EQ(card.opens, 1);
    EXPECT_EQ(card.drains, 1);
    EXPECT_EQ(card.now, 4800) << "returns once the click has sounded";
    EXPECT_EQ(card.heard.size(), 4800u);
    EXPECT_EQ(card.cutOff, 0u);

    ASSERT_EQ(DosBeep(523, 100), NO_ERROR);
    EXPECT_EQ(card.opens, 2) << "each click has a stream of its own";
    EXPECT_FALSE(card.open);

    {
        platform::Tune tune;
        EXPECT_EQ(DosBeep(523, 0), NO_ERROR);
        EXPECT_EQ(DosBeep(20, 100), ERROR_INVALID_FREQUENCY);
    }
    EXPECT_EQ(card.opens, 2) << "a tune that sounds nothing opens nothing";

    {
        platform::Tune outer;
        DosBeep(440, 50);
        {
            platform::Tune inner;
            DosBeep(523, 50);
        }
        EXPECT_TRUE(card.open) << "only the outermost tune ends the stream";
        DosBeep(659, 50);
    }
    EXPECT_EQ(card.opens, 3);
    EXPECT_FALSE(card.open);
    EXPECT_EQ(card.gap, 0u);
    EXPECT_EQ(card.cutOff, 0u);
}

TEST_F(SoundDevice, FailedWriteClosesTheStreamAndTheNextToneOpensAnother)
{
    {
        platform::Tune tune;
        DosBeep(440, 50);
        card.failWrites = true;
        EXPECT_EQ(DosBeep(523, 50), NO_ERROR);
        EXPECT_FALSE(card.open);
        card.failWrites = false;
        DosBeep(659, 50);
        EXPECT_TRUE(card.open);
    }
    EXPECT_EQ(card.opens, 2);
    EXPECT_FALSE(card.open);
    EXPECT_EQ(card.heard.size(), 4800u);
}

TEST(NoSoundDevice, SaidOnceARunAndNeverWithNone)
{
    struct Case {
        const char* sound; // null: unset
        std::string err;
        int opens;
    } cases[] = {
        {nullptr, "tickwise: no sound device: no card here\n", 2},
        {"auto", "tickwise: no sound device: no card here\n", 2},
        {"none", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sound ? c.sound : "unset");
        int opens = 0;
        twtest::ChildResult r = twtest::runInChild([&] {
            platform::setToneDeviceOpener([&](std::string& problem) -> std::unique_ptr<platform::ToneDevice> {
                ++opens;
                problem = "no card here";
                return nullptr;
            });
            if (c.sound)
                setenv("TICKWISE_SOUND", c.sound, 1);
            else
                unsetenv("TICKWISE_SOUND");
            // Two sinks in the run (the choice is made again), each with a
            // tune and clicks.
            for (int sink = 0; sink < 2; ++sink) {
                platform::openSoundSink();
                {
                    platform::Tune tune;
                    for (const Note& n : kTaps)
                        if (DosBeep(n.frequency, n.duration) != NO_ERROR)
                            return 1;
                }
                DosBeep(523, 100);
                DosBeep(523, 100);
            }
            return opens;
        });
        EXPECT_EQ(r.exitCode, c.opens) << "the device is tried once a sink, not at every tone";
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

// The sound library is loaded at the first tone for the device: without it,
// or with a library that lacks one of its calls, the sink is silent and
// says so in the one line a device that does not open gets.
TEST(SoundLibrary, MissingOrIncompleteGivesTheSilentSink)
{
    struct Case {
        const char* library;
        const char* line;
    } cases[] = {
        {"libtickwise-no-such-sound.so.2",
         "tickwise: no sound device: libtickwise-no-such-sound.so.2: cannot open shared object file: No such file "
         "or directory\n"},
        {"libc.so.6", "tickwise: no sound device: libc.so.6 lacks a call this program uses\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        twtest::ChildResult r = twtest::runInChild([&] {
            unsetenv("TICKWISE_SOUND");
            platform::setToneLibrary(c.library);
            platform::openSoundSink();
            for (int i = 0; i < 2; ++i) {
                platform::Tune tune;
                EXPECT_EQ(DosBeep(440, 100), NO_ERROR);
                DosBeep(523, 100);
            }
            return DosBeep(523, 100) == NO_ERROR ? 0 : 3;
        });
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(r.out, "");
    }
}

// The real ALSA device, through a configuration of the test's own.
class AlsaConfig : public ::testing::Test {
protected:
    // Runs `body` in a child whose ALSA reads only `config`.
    twtest::ChildResult run(const std::string& config, const std::function<void()>& body)
    {
        twtest::writeFile(dir.file("asound.conf"), config);
        return twtest::runInChild([&] {
            setenv("ALSA_CONFIG_PATH", dir.file("asound.conf").c_str(), 1);
            unsetenv("TICKWISE_SOUND");
            platform::openSoundSink();
            body();
            return 0;
        });
    }

    twtest::TempDir dir;
};

TEST_F(AlsaConfig, WithoutADefaultDeviceOneLineAndNoLibraryNoise)
{
    twtest::ChildResult r = run("# no devices at all\n", [] {
        for (int i = 0; i < 3; ++i) {
            platform::Tune tune;
            DosBeep(440, 100);
            DosBeep(523, 100);
        }
        DosBeep(523, 100);
    });
    EXPECT_EQ(r.exitCode, 0);
    const std::string prefix = "tickwise: no sound device: ";
    EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
    EXPECT_GT(r.err.size(), prefix.size() + 1) << "the reason is given";
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
}

TEST_F(AlsaConfig, FilePluginGetsEveryNoteInOrderAndEachStreamIsClosed)
{
    // The file plugin writes what the stream plays to a raw file, truncated
    // at every open; its null device plays at once.
    const std::string raw = dir.file("played.raw");
    const std::string config = "pcm.!default { type file slave.pcm { type null } format raw file \"" + raw + "\" }\n";
    const std::vector<Note> click = {{523, 100}};
    auto samplesIn = [](const std::string& path) {
        const std::string bytes = twtest::readFile(path);
        std::vector<std::int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    };

    twtest::ChildResult tune = run(config, [&] {
        platform::Tune tune;
        for (const Note& n : kTaps)
            DosBeep(n.frequency, n.duration);
    });
    EXPECT_EQ(tune.err, "");
    EXPECT_TRUE(samplesIn(raw) == rendered(kTaps)) << samplesIn(raw).size() << " samples played";

    twtest::ChildResult clicks = run(config, [&] {
        {
            platform::Tune tune;
            for (const Note& n : kTaps)
                DosBeep(n.frequency, n.duration);
        }
        DosBeep(523, 100);
        if (samplesIn(raw) != rendered(click))
            std::exit(3); // the click did not open a stream of its own, or it is not complete yet
        DosBeep(523, 100);
    });
    EXPECT_EQ(clicks.exitCode, 0);
    EXPECT_EQ(clicks.err, "");
    EXPECT_TRUE(samplesIn(raw) == rendered(click));
}

} // namespace
