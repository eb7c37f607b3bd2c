// SPDX-License-Identifier: MIT
#include "app/run_mode.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tw::RunMode;

// The scan starts from Check and goes through the arguments in order, the program name too. A dash
// followed by e or c in either case sets the mode, and anything else leaves it alone. So "-e",
// "-x" stays Edit, and "-e", "-Check" goes to Edit and back to Check.
TEST(ScanSwitches, LastSwitchWinsAndOnlyTheLetterCounts)
{
    struct Case {
        const char* why;
        // No null pointer ends this vector, unlike the argv of main, so the scan must stop at the
        // count it is given. With the empty vector the count is 0 and not even a program name may
        // be read.
        std::vector<const char*> argv; // the program name included
        RunMode mode;
    } cases[] = {
        {"no arguments", {"tickwise"}, RunMode::Check},
        {"no argument vector at all", {}, RunMode::Check},
        {"-e", {"tickwise", "-e"}, RunMode::Edit},
        {"upper case E", {"tickwise", "-E"}, RunMode::Edit},
        {"only the letter after the dash counts", {"tickwise", "-edit"}, RunMode::Edit},
        {"-c", {"tickwise", "-c"}, RunMode::Check},
        {"-e then -c", {"tickwise", "-e", "-c"}, RunMode::Check},
        {"-c then -e", {"tickwise", "-c", "-e"}, RunMode::Edit},
        {"-Check after -e", {"tickwise", "-e", "-Check"}, RunMode::Check},
        {"a later unknown switch changes nothing", {"tickwise", "-e", "-x"}, RunMode::Edit},
        {"a later plain word changes nothing", {"tickwise", "-e", "c"}, RunMode::Edit},
        {"e without a dash", {"tickwise", "e"}, RunMode::Check},
        {"a slash is not a dash", {"tickwise", "/e"}, RunMode::Check},
        {"unknown letter", {"tickwise", "-x"}, RunMode::Check},
        {"a dash alone", {"tickwise", "-"}, RunMode::Check},
        {"a second dash is not a letter", {"tickwise", "--edit"}, RunMode::Check},
        {"an empty argument", {"tickwise", ""}, RunMode::Check},
        {"a dash inside an argument", {"tickwise", "x-e"}, RunMode::Check},
        {"the program name is examined", {"-edit"}, RunMode::Edit},
        {"the program name comes first, so a later -c wins", {"-e", "-c"}, RunMode::Check},
        {"a program name starting with a dash and another letter", {"-tickwise"}, RunMode::Check},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tw::scanSwitches(static_cast<int>(c.argv.size()), c.argv.data()), c.mode) << c.why;
}

// Unlike the switches, this option must match as a whole and in lower case, and its place among
// them does not matter. Without a match the result is that of scanSwitches.
TEST(ChooseRunMode, OnlyTheWholeArgumentWatchSelectsTheWatcher)
{
    struct Case {
        const char* why;
        std::vector<const char*> argv;
        // For "--watch" as the program name this is Check: the name is not searched for the
        // option, and the switch scan finds a second dash where it wants a letter.
        RunMode mode;
    } cases[] = {
        {"--watch", {"tickwise", "--watch"}, RunMode::Watch},
        {"over a switch before it", {"tickwise", "-e", "--watch"}, RunMode::Watch},
        {"over a switch after it", {"tickwise", "--watch", "-e"}, RunMode::Watch},
        {"a single dash is the switch scan's: w changes nothing", {"tickwise", "-watch"}, RunMode::Check},
        {"a longer word is not it", {"tickwise", "--watcher"}, RunMode::Check},
        {"nor is another case", {"tickwise", "--Watch"}, RunMode::Check},
        {"the program name is not an option", {"--watch"}, RunMode::Check},
        {"without it, the switch scan", {"tickwise", "-e"}, RunMode::Edit},
    };
    // The count includes the program name, as in main, so the options start at index 1.
    for (const auto& c : cases)
        EXPECT_EQ(tw::chooseRunMode(static_cast<int>(c.argv.size()), c.argv.data()), c.mode) << c.why;
}

} // namespace
