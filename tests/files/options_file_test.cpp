// SPDX-License-Identifier: MIT
// The initialization file: the seven option bytes, read and written as
// they are.

#include "files/options_file.h"

#include "files_test_support.h"
#include "support/recorder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

using filestest::kCaption;
using filestest::kOwner;

// Works on real files in a temporary folder and compares whole records byte by byte. Two
// converters turn a record into a string and back, so that each expectation can be a literal of
// seven bytes. A path that cannot be read or opened gives status 1: the failed read is silent and
// clears the record, while the failed write puts one message on the recorder.
std::string bytesOf(const tw::Options& options)
{
    return std::string(reinterpret_cast<const char*>(&options), sizeof options);
}

// `bytes` must hold at least as many bytes as the record, since memcpy takes that many whatever
// the string's length.
tw::Options optionsOf(const std::string& bytes)
{
    tw::Options options;
    std::memcpy(&options, bytes.data(), sizeof options);
    return options;
}

// Built from a count, because a literal of zeros would end at its first one.
const std::string kAllOff(7, '\0');

class OptionsFile : public ::testing::Test {
protected:
    twtest::TempDir dir;
    twtest::Recorder recorder;
    const std::string path = dir.file("tickwise.ini");
};

TEST_F(OptionsFile, MissingOrUnreadableFileLeavesEverythingOff)
{
    // A folder plays the unreadable file, which works for root too, whom permission bits would not
    // stop.
    std::filesystem::create_directory(dir.file("folder"));
    for (const std::string& target : {path, dir.file("folder")}) {
        // Starts with every byte at 1, so a read that leaves the record untouched fails the check.
        tw::Options options = optionsOf(std::string(7, '\1'));
        EXPECT_EQ(tw::readOptionsFile(target, options), 1) << target;
        EXPECT_EQ(bytesOf(options), kAllOff) << target;
    }
    EXPECT_TRUE(recorder.texts().empty());
    EXPECT_FALSE(twtest::fileExists(path));
}

TEST_F(OptionsFile, ReadTakesUpToSevenBytesAsTheyAre)
{
    // Strings with zero bytes inside carry an explicit length, or they would stop at the first
    // zero.
    struct Case {
        const char* why;
        std::string file;
        std::string record;
    } cases[] = {
        {"empty file", "", kAllOff},
        {"three bytes set the first three options only", std::string("\1\1\1", 3), std::string("\1\1\1\0\0\0\0", 7)},
        {"seven bytes", std::string("\0\1\0\1\0\1\1", 7), std::string("\0\1\0\1\0\1\1", 7)},
        {"bytes after the seventh do not count", std::string("\1\0\1\0\1\0\1\1\1\1", 10),
         std::string("\1\0\1\0\1\0\1", 7)},
        {"bytes other than 0 and 1 are kept", std::string("\x05\xff\x02\x0d\x0a\x1a\x80", 7),
         std::string("\x05\xff\x02\x0d\x0a\x1a\x80", 7)},
    };
    for (const auto& c : cases) {
        twtest::writeFile(path, c.file);
        tw::Options options;
        EXPECT_EQ(tw::readOptionsFile(path, options), 0) << c.why;
        EXPECT_EQ(bytesOf(options), c.record) << c.why;
    }
    EXPECT_TRUE(recorder.texts().empty());
}

TEST_F(OptionsFile, WriteGivesExactlyTheSevenBytes)
{
    // Longer than the record, so that bytes left over from the old contents would show.
    twtest::writeFile(path, "a longer file than seven bytes\n");
    const std::string record("\x05\1\0\1\0\1\xff", 7);

    EXPECT_EQ(tw::writeOptionsFile(kOwner, kCaption, path, optionsOf(record)), 0);

    EXPECT_EQ(twtest::readFile(path), record);
    tw::Options back;
    EXPECT_EQ(tw::readOptionsFile(path, back), 0);
    EXPECT_EQ(bytesOf(back), record);
    EXPECT_TRUE(recorder.texts().empty());
}

TEST_F(OptionsFile, UnwritablePathIsReported)
{
    std::filesystem::create_directory(dir.file("folder"));
    for (const std::string& target : {dir.file("none/tickwise.ini"), dir.file("folder")}) {
        recorder.clear();
        EXPECT_EQ(tw::writeOptionsFile(kOwner, kCaption, target, tw::Options{}), 1) << target;
        EXPECT_EQ(recorder.texts(),
                  std::vector<std::string>{"Error: unable to open " + target + " to write initialization file"});
        filestest::expectErrorFrame(recorder.boxes());
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder")));
}

} // namespace
