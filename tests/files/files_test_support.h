// SPDX-License-Identifier: MIT
// Shared helpers of the data-file and initialization-file tests.
#pragma once

#include "events/event_list.h"
#include "events/options.h"
#include "files/data_file.h"

#include "platform/test_hooks.h"
#include "support/in_child.h"
#include "support/recorder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace filestest {

inline constexpr HWND kOwner = 0x4711;
inline constexpr const char* kCaption = "TickWise";

// `count` events on the 1st to the 28th of January 1995 at nine, an hour's
// warning each, their messages `message` and their index.
inline tw::EventList someEvents(int count, const std::string& message)
{
    tw::EventList list;
    for (int i = 0; i < count; ++i) {
        auto event = std::make_unique<tw::Event>();
        event->deadline = tw::DateTime(0, 0, 9, 1 + i % 28, 0, 95);
        event->delay = 3600;
        event->message = message + " " + std::to_string(i);
        list.append(std::move(event));
    }
    return list;
}

// The bytes a save of `list` writes, with the default options.
inline std::string contentsOf(const tw::EventList& list)
{
    twtest::TempDir scratch;
    tw::writeDataFile(kOwner, kCaption, scratch.file("new.dat"), list, tw::Options{});
    return twtest::readFile(scratch.file("new.dat"));
}

// The user "nobody", for the tests that need a file of somebody else's;
// all zero where the system has no such user.
inline const passwd& nobody()
{
    static const passwd user = [] {
        const passwd* p = getpwnam("nobody");
        return p != nullptr ? *p : passwd{};
    }();
    return user;
}

// Runs `body` in a child process as an ordinary user (nobody, when the
// tests run as root, who may write anything); the message boxes that
// `recorder` took in the child come back as its output, one a line.
inline twtest::ChildResult asOrdinaryUser(const twtest::Recorder& recorder, const std::function<int()>& body)
{
    return twtest::runInChild([&] {
        if (geteuid() == 0 && (setgid(nobody().pw_gid) != 0 || setuid(nobody().pw_uid) != 0))
            return 99;
        const int status = body();
        for (const std::string& text : recorder.texts())
            std::printf("%s\n", text.c_str());
        return status;
    });
}

// The folder of the golden files.
inline std::string dataDir()
{
    return TICKWISE_TEST_DATA;
}

// A message as it is written in the .expected files: "\t", "\r", "\n",
// "\\" and "\xHH" for bytes that would not show.
inline std::string escape(std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (ch == '\\')
            out += "\\\\";
        else if (ch == '\t')
            out += "\\t";
        else if (ch == '\r')
            out += "\\r";
        else if (ch == '\n')
            out += "\\n";
        else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else
            out += ch;
    }
    return out;
}

// One event as a line of an .expected file: the fields as stored ("*" for
// a wildcard deadline field, month 0-11), the delay unsigned, the message
// between bars.
inline std::string describe(const tw::Event& e)
{
    auto field = [](std::int32_t v) { return v == tw::kWildcard ? std::string("*") : std::to_string(v); };
    const tw::DateTime& d = e.deadline;
    return "event " + field(d.sec) + " " + field(d.min) + " " + field(d.hour) + " " + field(d.day) + " " +
           field(d.month) + " " + field(d.year) + " " + std::to_string(e.delay) + " " + std::to_string(e.song) +
           " |" + escape(e.message) + "|";
}

inline std::vector<std::string> describe(const tw::EventList& list)
{
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < list.count(); ++i)
        out.push_back(describe(list.at(i)));
    return out;
}

// Every box the files show has the same frame: desktop parent, the owner
// and caption passed in, id 0, MB_OK | MB_ICONEXCLAMATION.
inline void expectErrorFrame(const std::vector<platform::MessageBoxRequest>& boxes)
{
    for (const auto& box : boxes) {
        EXPECT_EQ(box.parent, HWND_DESKTOP) << box.text;
        EXPECT_EQ(box.owner, kOwner) << box.text;
        EXPECT_EQ(box.caption, kCaption) << box.text;
        EXPECT_EQ(box.id, 0u) << box.text;
        EXPECT_EQ(box.style, 0x0020u) << box.text;
    }
}

} // namespace filestest
