// SPDX-License-Identifier: MIT
// The readable help source and its compiler: what the markup means, every
// fault it reports, and the tool that stops the build on them.
#include "platform/help/help_compiler.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

using platform::help::Block;
using platform::help::Panel;

// One source mixes the markup so that the rules are tried where they meet, and the result is
// compared as whole panels: a block too many, a wrong kind or a stray space fails the test.
TEST(HelpSourceTest, MarkupBecomesPanels)
{
    // The title loses its outer spaces but keeps the two inside it, while the tab in
    // "Plays\ttunes" becomes one space. An indented line goes on with the list item above it;
    // "After the list." is not indented, so it ends the item and starts a paragraph. The blank
    // line ends that paragraph, a backslash makes a leading "-" or ":" plain text, and the
    // carriage return before one of the line ends is dropped.
    const std::string source = "# The first line is a comment.\n"
                               ":panel 2000   TickWise  Help  \n"
                               "TickWise reminds you\n"
                               "  of events.\n"
                               "\n"
                               ":heading Check mode\n"
                               "- Plays\ttunes\n"
                               "  and shows boxes.\n"
                               "- Ends.\n"
                               "After the list.\n"
                               "# A comment inside a paragraph leaves it open.\n"
                               "Still after the list.\n"
                               "\\- not an item\n"
                               "\n"
                               "\\:panel 5 not a panel\r\n"
                               ":panel 16 File\n"
                               "Text.\n";
    auto result = platform::help::compileSource(source);
    // The message is built only when the assertion fails, that is when there is an error, so
    // front() never meets an empty list.
    ASSERT_TRUE(result.errors.empty()) << result.errors.front().line << ": " << result.errors.front().message;
    // Panels come out by rising number, not in source order: 2000 stands first in the source, 16
    // first here.
    const std::vector<Panel> expected = {
        {16, "File", {{Block::Kind::Paragraph, "Text."}}},
        {2000,
         "TickWise  Help",
         {{Block::Kind::Paragraph, "TickWise reminds you of events."},
          {Block::Kind::Heading, "Check mode"},
          {Block::Kind::Item, "Plays tunes and shows boxes."},
          {Block::Kind::Item, "Ends."},
          {Block::Kind::Paragraph, "After the list. Still after the list. - not an item"},
          {Block::Kind::Paragraph, ":panel 5 not a panel"}}},
    };
    EXPECT_EQ(result.library.panels, expected);
}

// A table of small sources, each with the full list of errors it must give: number, order, lines
// and texts all have to match.
TEST(HelpSourceTest, EveryFaultIsReportedWithItsLine)
{
    struct Expected {
        int line;
        std::string message;
    };
    struct Case {
        const char* name;
        std::string source;
        // Panel numbers that must be defined; when empty, no panel is reported as missing.
        std::vector<std::uint32_t> required;
        // Empty for a source that must compile.
        std::vector<Expected> errors;
    };
    const Case cases[] = {
        {"good", ":panel 1 One\nText.\n", {1}, {}},
        {"the same number twice",
         ":panel 5 Five\nText.\n:panel 5 Again\nMore.\n",
         {},
         {{3, "panel 5 is defined twice (first on line 1)"}}},
        {"no title", ":panel 5\nText.\n", {}, {{1, "panel 5 has no title"}}},
        {"no title, only spaces", ":panel 5   \nText.\n", {}, {{1, "panel 5 has no title"}}},
        {"no number", ":panel\nText.\n", {}, {{1, "\":panel\" needs a panel number and a title"}}},
        {"number zero", ":panel 0 Zero\nText.\n", {}, {{1, "bad panel number \"0\" (1 to 65535)"}}},
        {"number too large", ":panel 65536 Big\nText.\n", {}, {{1, "bad panel number \"65536\" (1 to 65535)"}}},
        {"number with letters", ":panel 12a Odd\nText.\n", {}, {{1, "bad panel number \"12a\" (1 to 65535)"}}},
        {"text before the first panel",
         "Stray text\nover two lines.\n:panel 1 One\nText.\n",
         {},
         {{1, "text outside a panel (start one with \":panel NUMBER TITLE\")"}}},
        {"a panel without text", ":panel 1 One\n\n# only a comment\n:panel 2 Two\nText.\n", {},
         {{1, "panel 1 has no text"}}},
        {"a panel with only a heading", ":panel 1 One\n:heading Alone\n", {}, {{1, "panel 1 has no text"}}},
        {"unknown directive", ":panel 1 One\n:pannel 2 Two\nText.\n", {}, {{2, "unknown directive \":pannel\""}}},
        {"heading without text", ":panel 1 One\n:heading\nText.\n", {}, {{2, "\":heading\" needs a text"}}},
        {"empty list item", ":panel 1 One\n-\nText.\n", {}, {{2, "an empty list item"}}},
        {"invalid UTF-8", ":panel 1 One\nCaf\xC3\nText.\n", {}, {{2, "the line is not valid UTF-8"}}},
        {"control character", ":panel 1 One\nBell\a\nText.\n", {}, {{2, "the line holds a control character"}}},
        {"a required panel missing",
         ":panel 16 File\nText.\n",
         {16, 2000},
         {{0, "panel 2000 is missing: the program asks for it"}}},
        {"empty source", "", {}, {{0, "the source holds no panels"}}},
        {"only comments", "# nothing\n", {}, {{0, "the source holds no panels"}}},
        {"several faults, in line order",
         ":panel 3 Three\n:panel 3 Again\nText.\n:panel 4\nText.\n:bogus\n",
         {9},
         {{1, "panel 3 has no text"},
          {2, "panel 3 is defined twice (first on line 1)"},
          {4, "panel 4 has no title"},
          {6, "unknown directive \":bogus\""},
          {0, "panel 9 is missing: the program asks for it"}}},
    };
    for (const Case& c : cases) {
        auto result = platform::help::compileSource(c.source, c.required);
        // Must be an ASSERT: the loop below indexes both lists up to the expected size and would
        // run past the end of a shorter result. It ends the whole test, so the cases after a
        // mismatch are not tried.
        ASSERT_EQ(result.errors.size(), c.errors.size()) << c.name << ": first error "
                                                         << (result.errors.empty() ? "none" : result.errors[0].message);
        for (std::size_t i = 0; i < c.errors.size(); ++i) {
            EXPECT_EQ(result.errors[i].line, c.errors[i].line) << c.name << ", error " << i;
            EXPECT_EQ(result.errors[i].message, c.errors[i].message) << c.name << ", error " << i;
        }
        // One fault empties the library even if other panels are good: with 16 and 2000 required
        // and only 16 defined, panel 16 is not handed out either.
        if (!c.errors.empty()) {
            EXPECT_TRUE(result.library.panels.empty()) << c.name << ": a faulty source gives no library";
        }
    }
}

// What one run of the compiler program gave: its exit status, or -1 if it did not end by exiting,
// and what it wrote to standard error.
struct ToolRun {
    int status = -1;
    std::string errors;
};

// Runs the tool through the shell and waits for it. The arguments go in as they are, so callers
// put single quotes around paths themselves.
ToolRun runCompiler(const twtest::TempDir& dir, const std::string& arguments)
{
    // Standard error goes to a file in the test's directory, which each run overwrites; source and
    // output must not be named stderr.txt.
    const std::string command =
        std::string("'") + TICKWISE_HLPC + "' " + arguments + " 2> '" + dir.file("stderr.txt") + "'";
    const int raw = std::system(command.c_str());
    ToolRun run;
    // system() gives a wait status, not an exit code: an exit with 1 has to be unpacked by
    // WEXITSTATUS. A tool the shell cannot find gives 127, which none of the expected statuses
    // matches.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.errors = twtest::readFile(dir.file("stderr.txt"));
    return run;
}

// The runs build on each other and must stay in this order: the good one leaves the library that
// the failing one must not touch, and the failing one leaves the source used by the misuse cases.
// The statuses are 0 for success, 1 for faults in the source and 2 for misuse.
TEST(HelpCompilerToolTest, WritesTheLibraryOrFailsWithTheFaults)
{
    twtest::TempDir dir;
    const std::string source = dir.file("help.txt");
    const std::string output = dir.file("OUT.HLP");

    twtest::writeFile(source, ":panel 16 File\nText.\n:panel 2000 Help\nMore.\n");
    ToolRun good = runCompiler(dir, "--require 16,2000 '" + source + "' '" + output + "'");
    EXPECT_EQ(good.status, 0) << good.errors;
    EXPECT_EQ(good.errors, "");
    // The file is read back with the library's own reader, so the tool and the reader are held to
    // the same format.
    auto read = platform::help::readLibrary(output);
    ASSERT_EQ(read.status, platform::help::ReadStatus::Ok);
    EXPECT_EQ(read.library.panels.size(), 2u);
    const std::string before = twtest::readFile(output);

    twtest::writeFile(source, ":panel 16 File\nText.\n:panel 16\n");
    ToolRun bad = runCompiler(dir, "--require 16,3300 '" + source + "' '" + output + "'");
    EXPECT_EQ(bad.status, 1);
    // Faults read "file:line: error: text". Those of the whole source leave the line number out,
    // as the next check expects, rather than printing 0.
    EXPECT_NE(bad.errors.find(source + ":3: error: panel 16 is defined twice (first on line 1)\n"), std::string::npos)
        << bad.errors;
    EXPECT_NE(bad.errors.find(source + ": error: panel 3300 is missing: the program asks for it\n"), std::string::npos)
        << bad.errors;
    EXPECT_EQ(twtest::readFile(output), before) << "a failed compile leaves the old library alone";

    struct Case {
        const char* why;
        std::string arguments;
    };
    const std::string missing = dir.file("none.txt");
    // The source still holds the faulty text, which by itself gives status 1. A status of 2
    // therefore shows that wrong arguments count before the faults in the source.
    const Case misuse[] = {
        {"no output named", "'" + source + "'"},
        {"bad required panel", "--require 16,x '" + source + "' '" + output + "'"},
        {"required list missing", "'" + source + "' '" + output + "' --require"},
        {"source missing", "'" + missing + "' '" + output + "'"},
    };
    for (const Case& c : misuse)
        EXPECT_EQ(runCompiler(dir, c.arguments).status, 2) << c.why;
}

} // namespace
