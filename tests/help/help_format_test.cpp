// SPDX-License-Identifier: MIT
// The help library file: reading good, damaged, cut and foreign files,
// writing, and the library the build made.
#include "platform/help/help_format.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using platform::help::Block;
using platform::help::Library;
using platform::help::Panel;
using platform::help::ReadStatus;

// Two panels in rising order, as the format demands, with each kind of block. The status test
// replaces pieces of the text this gives, such as "File Menu", "Check mode", "A reminder", "Then
// it" and the dash, so a change here has to be followed there.
Library sampleLibrary()
{
    Library library;
    library.panels.push_back(Panel{16, "File Menu", {{Block::Kind::Paragraph, "Clears, reloads and saves."}}});
    library.panels.push_back(Panel{2000,
                                   "TickWise Help",
                                   {{Block::Kind::Paragraph, "A reminder program."},
                                    {Block::Kind::Heading, "Check mode"},
                                    {Block::Kind::Item, "Due events – with their tunes."},
                                    {Block::Kind::Item, "Then it ends."}}});
    return library;
}

// The checksum line for the records above it, so that a test can damage a
// file's structure and still give it a checksum that fits.
std::string withChecksum(const std::string& records)
{
    // This is the 32-bit FNV-1a hash: each byte is mixed in by xor first and the multiplication
    // follows. The product wraps at 32 bits, which is well defined for an unsigned type.
    std::uint32_t hash = 2166136261u;
    // The bytes must be unsigned: as a negative char, a byte of the dash such as 0xE2 would be
    // widened with ones and change the upper 24 bits of the hash too.
    for (unsigned char c : records) {
        hash ^= c;
        hash *= 16777619u;
    }
    char line[32];
    // Padded with zeros to eight digits, so the line has a fixed length of 18 characters and fits
    // the buffer with its end mark.
    std::snprintf(line, sizeof line, "checksum %08x\n", hash);
    return records + line;
}

// Changes the first place where `from` stands and leaves the caller's text alone, as it works on a
// copy.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    // Text that is not there fails the test, or a case could go on with an undamaged file. ASSERT
    // cannot be used in a function that returns a value, hence the check below.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Looks for the last "checksum ", so the same word in a panel's text would not cut the file too
// early.
std::string withoutChecksum(const std::string& text)
{
    return text.substr(0, text.rfind("checksum "));
}

// Formats a library and parses it again, without a file in between.
TEST(HelpLibraryTest, WrittenLibraryReadsBackTheSame)
{
    const Library library = sampleLibrary();
    const std::string text = platform::help::formatLibrary(library);
    auto read = platform::help::parseLibrary(text);
    ASSERT_EQ(read.status, ReadStatus::Ok) << read.detail;
    EXPECT_EQ(read.library.panels, library.panels);
    ASSERT_NE(read.library.find(2000), nullptr);
    EXPECT_EQ(read.library.find(2000)->title, "TickWise Help");
    // 17 lies between the two numbers present, so a search that settles for the nearest panel
    // would be caught.
    EXPECT_EQ(read.library.find(17), nullptr);
}

// Damage is done in two ways. A change to `good` leaves the old checksum in place, which no longer
// fits; a change to `records` gets a new one that does, so the fault in the structure has to be
// noticed by itself.
TEST(HelpLibraryTest, StatusOfEachKindOfFile)
{
    const std::string good = platform::help::formatLibrary(sampleLibrary());
    const std::string records = withoutChecksum(good);
    struct Case {
        const char* name;
        std::string text;
        ReadStatus expected;
    };
    // Panel numbers must rise strictly: 15 after 16 fails, and so does a second 16. The binary
    // sample gives its length, 16, because it holds zero bytes that would end it early. "\xE2\x80"
    // is the dash without its last byte, a sequence broken off in the middle.
    const Case cases[] = {
        {"good", good, ReadStatus::Ok},
        {"crlf line ends (copied through a text-mode tool)",
         [&] {
             // The checksum was made before the carriage returns went in and is copied unchanged,
             // so Ok here means that they do not count towards it.
             std::string crlf;
             for (char c : good)
                 crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return crlf;
         }(),
         ReadStatus::Ok},
        {"empty file", "", ReadStatus::Truncated},
        {"plain text", "Dear diary,\ntoday I forgot.\n", ReadStatus::NotHelpLibrary},
        {"binary file", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), ReadStatus::NotHelpLibrary},
        {"the readable source instead of the library", ":panel 2000 TickWise Help\nText.\n",
         ReadStatus::NotHelpLibrary},
        {"signature with different case", replaced(good, "TickWise help library", "TICKWISE HELP LIBRARY"),
         ReadStatus::NotHelpLibrary},
        {"a later format", withChecksum(replaced(records, "format 1\n", "format 2\n")),
         ReadStatus::UnsupportedVersion},
        {"one character changed", replaced(good, "A reminder", "A remindor"), ReadStatus::Damaged},
        {"checksum missing", records, ReadStatus::Truncated},
        {"checksum not hex", records + "checksum zzzzzzzz\n", ReadStatus::Damaged},
        {"more panels counted than present", withChecksum(replaced(records, "panels 2\n", "panels 3\n")),
         ReadStatus::Damaged},
        {"fewer panels counted than present", withChecksum(replaced(records, "panels 2\n", "panels 1\n")),
         ReadStatus::Damaged},
        {"panels out of order", withChecksum(replaced(records, "panel 2000\n", "panel 15\n")),
         ReadStatus::Damaged},
        {"the same panel twice", withChecksum(replaced(records, "panel 2000\n", "panel 16\n")),
         ReadStatus::Damaged},
        {"panel number 0", withChecksum(replaced(records, "panel 16\n", "panel 0\n")), ReadStatus::Damaged},
        {"empty title", withChecksum(replaced(records, "title File Menu\n", "title \n")), ReadStatus::Damaged},
        {"unknown record", withChecksum(replaced(records, "heading Check mode\n", "bold Check mode\n")),
         ReadStatus::Damaged},
        {"record without text", withChecksum(replaced(records, "heading Check mode\n", "heading \n")),
         ReadStatus::Damaged},
        {"empty line", withChecksum(replaced(records, "end\n", "end\n\n")), ReadStatus::Damaged},
        {"invalid UTF-8", withChecksum(replaced(records, "–", "\xE2\x80")), ReadStatus::Damaged},
        {"control character", withChecksum(replaced(records, "Then it", "Then\tit")), ReadStatus::Damaged},
        {"text after the checksum", good + "panel 3000\n", ReadStatus::Damaged},
    };
    for (const Case& c : cases) {
        auto read = platform::help::parseLibrary(c.text);
        EXPECT_EQ(read.status, c.expected) << c.name << ": " << read.detail << " (line " << read.line << ")";
        // Checked for each kind of failure, so a caller cannot take up panels that were parsed
        // before the fault was met.
        if (read.status != ReadStatus::Ok) {
            EXPECT_TRUE(read.library.panels.empty()) << c.name << ": a failed read keeps no panels";
        }
    }
}

// Cuts after every length from 0 to one byte short of the whole. A piece of the signature must
// pass for a file cut short, not for a foreign one, and even a file that lacks just its last line
// end is incomplete.
TEST(HelpLibraryTest, EveryCutOfAGoodFileIsTruncated)
{
    const std::string good = platform::help::formatLibrary(sampleLibrary());
    for (std::size_t length = 0; length < good.size(); ++length) {
        auto read = platform::help::parseLibrary(std::string_view(good).substr(0, length));
        // Stops at the first wrong length, as the lengths after it would probably repeat the same
        // message.
        ASSERT_EQ(read.status, ReadStatus::Truncated) << "cut after " << length << " bytes: " << read.detail;
    }
}

TEST(HelpLibraryTest, ReadingFiles)
{
    twtest::TempDir dir;
    twtest::writeFile(dir.file("good.hlp"), platform::help::formatLibrary(sampleLibrary()));
    // On Linux a directory can be opened for reading and only the read fails, so a reader has to
    // tell this case apart to give CannotOpen.
    std::filesystem::create_directory(dir.file("folder.hlp"));
    EXPECT_EQ(platform::help::readLibrary(dir.file("good.hlp")).status, ReadStatus::Ok);
    EXPECT_EQ(platform::help::readLibrary(dir.file("missing.hlp")).status, ReadStatus::CannotOpen);
    EXPECT_EQ(platform::help::readLibrary(dir.file("folder.hlp")).status, ReadStatus::CannotOpen);
}

// The library the build put beside the program has every panel the program
// asks for, each with a title and text.
TEST(HelpLibraryTest, BuiltLibraryHasTheProgramsPanels)
{
    auto read = platform::help::readLibrary(TICKWISE_BUILT_HELP);
    ASSERT_EQ(read.status, ReadStatus::Ok) << read.detail << " (line " << read.line << ")";
    // The numbers are written out here: a panel the program newly asks for is checked once it is
    // added to this list.
    for (std::uint32_t number : {16u, 32u, 48u, 64u, 80u, 2000u, 3140u, 3200u, 3300u}) {
        const Panel* panel = read.library.find(number);
        // Ends the test on a missing panel, before the pointer is used; the lookup of 2000 below
        // relies on this loop having found it.
        ASSERT_NE(panel, nullptr) << "panel " << number;
        EXPECT_FALSE(panel->title.empty()) << "panel " << number;
        EXPECT_FALSE(panel->body.empty()) << "panel " << number;
    }
    // The blocks are joined with line ends between them, so a topic cannot be found across the
    // border of two blocks.
    std::string overview;
    for (const Block& block : read.library.find(2000)->body)
        overview += block.text + "\n";
    for (const char* topic : {"Check mode", "Edit mode", "-c", "-e", "TICKWISE_DAT", "TICKWISE_INI", "A *"})
        EXPECT_NE(overview.find(topic), std::string::npos) << "panel 2000 should tell of " << topic;
}

} // namespace
