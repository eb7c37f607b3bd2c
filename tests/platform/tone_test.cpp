// SPDX-License-Identifier: MIT
// Tones: the pitch check of DosBeep and the sinks that TICKWISE_SOUND
// chooses, read back through the WAV recording.
#include "support/in_child.h"
#include "wav_reader.h"

#include "platform/pm_dos.h"
#include "platform/tone.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

} // namespace
