// SPDX-License-Identifier: MIT
#include "data_file.h"

#include "data_file_reading.h"
#include "message_boxes.h"
#include "safe_file.h"
#include "stretch_reader.h"

#include "events/songs.h"

#include "platform/pm_win.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <vector>

namespace tw {
namespace {

void appendNumber(std::string& out, std::int64_t value, std::size_t width)
{
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    std::size_t length = static_cast<std::size_t>(end - digits);
    out.append("  ");
    if (length < width)
        out.append(width - length, ' ');
    out.append(digits, length);
}

void appendField(std::string& out, std::int64_t value)
{
    if (value == kWildcard)
        out.append("   *");
    else
        appendNumber(out, value, 2);
}

constexpr const char* kDosNotice = "Datafile appears to be from a DOS version.  Switching to DOS compatibility mode.  "
                                   "Change MODE from Options menu before saving.";
constexpr const char* kDosSongWarning =
    "WARNING:  An item contains a sound selection and DOS compatibility has been selected.  Sound data will be "
    "lost.  Select Options, change setting and save again.";

// The most events the reader makes room for before it has read any: a
// million, 8 MB of the list's own storage.
constexpr std::size_t kReservedEventsLimit = std::size_t{1} << 20;

} // namespace

EventList readDataFile(HWND owner, const std::string& caption, const std::string& path, Options& options,
                       DataFileRead* outcome)
{
    return readDataFile(owner, caption, path, options, outcome, nullptr);
}

namespace {

// Every event, each parsed straight into storage of its own in the list.
struct EveryEvent {
    EventList& list;
    std::unique_ptr<Event> event;

    Event& slot()
    {
        fsys::throwIfAllocationFaulted();
        event = std::make_unique<Event>();
        return *event;
    }
    bool take(std::string_view text, MessageStart message)
    {
        storeMessage(text, message, event->message);
        list.append(std::move(event));
        return true;
    }
};

} // namespace

bool takeLines(const LinesRead& lines, ReadingContext& reading)
{
    if (lines.switchedToDos) {
        reading.switchedToDos = true;
        reading.options.dosCompatibility = 1;
    }
    if (lines.outOfMemory) {
        reading.read.stoppedAtLine = reading.lineNumber + std::max(lines.dataLines, 1);
        reading.outOfMemory = reading.stopped = true;
    } else if (lines.badLine != 0) {
        const std::int32_t lineNumber = reading.lineNumber + lines.badLine;
        reading.read.stoppedAtLine = lineNumber;
        reading.stopped = true;
        showMessage(reading.owner, reading.caption,
                    formatText("Error in line %d of %s", lineNumber, reading.path.c_str()));
    }
    reading.lineNumber += lines.dataLines;
    return !reading.stopped;
}

void readInOrder(ReadingContext& reading)
{
    LinesRead lines;
    if (reading.keep == nullptr) {
        EveryEvent sink{reading.list, nullptr};
        lines = readLines(reading.reader, reading.options, sink);
    } else {
        auto add = [&reading](const Event& event) {
            fsys::throwIfAllocationFaulted();
            reading.list.append(std::make_unique<Event>(event));
            return true;
        };
        KeptEvents<decltype(add)> sink{reading.keep, add, Event{}};
        lines = readLines(reading.reader, reading.options, sink);
    }
    takeLines(lines, reading);
}

EventList readDataFile(HWND owner, const std::string& caption, const std::string& path, Options& options,
                       DataFileRead* outcome, EventFilter keep)
{
    DataFileRead ignored;
    DataFileRead& read = outcome != nullptr ? *outcome : ignored;
    read = DataFileRead{};
    TextReader reader;
    ReadingContext reading{owner, caption, path, options, keep, reader, read, {}};
    if (!reader.open(path)) {
        showError(owner, caption, "Error: unable to open %s", path);
        return std::move(reading.list);
    }
    read.identity = reader.identity();
    try {
        // Room for as many events as the file could hold (an event line
        // takes at least 15 bytes), up to a bound: the size is only a hint,
        // and a sparse or huge file must not ask for more than the list
        // will ever need. Room that is never used is never touched.
        if (keep == nullptr)
            reading.list.reserve(std::min<std::size_t>(reader.fileSize() / 15 + 1, kReservedEventsLimit));
    } catch (const std::bad_alloc&) {
        // Not even that: the list grows as lines come, as far as it can.
    }
    // A long file read for a few of its events goes faster on several cores.
    const unsigned threads = keep != nullptr ? stretchReadThreads(reader.fileSize()) : 1;
    if (threads < 2 || !readInStretches(reading, threads))
        if (!reading.stopped && reader.ok())
            readInOrder(reading);
    if (reading.outOfMemory) {
        showError(owner, caption, "Error: not enough memory to read all of %s", path);
    } else if (!reader.ok()) {
        // The file vanished or failed mid-read: keep what was read, but say so.
        read.stoppedAtLine = reading.lineNumber + 1;
        showError(owner, caption, "Error: unable to open %s", path);
    }
    if (reading.switchedToDos)
        showMessage(owner, caption, kDosNotice);
    return std::move(reading.list);
}

std::string dataFileHeader(bool dosCompatibility)
{
    std::string header = "# sec min hour day month year delay(sec) song message\n"
                         "#\n"
                         "# 1 day = 86400 seconds\n"
                         "#   default delay is 3 days or 259200 seconds\n"
                         "#\n"
                         "# sec:      0-59\n"
                         "# min:      0-59\n"
                         "# hour:     0-23\n"
                         "# day:      1-31 (maximum)\n"
                         "# month:    1-12\n"
                         "# year:     80-??  (Year is express as a 2 digit number since 1900)\n"
                         "#\n";
    if (!dosCompatibility) {
        header += "# Valid Songs:\n";
        for (int i = 0; i < kSongCount; ++i)
            header += formatText("#    %d - %s\n", i, songTable[i].name);
        header += "#\n";
    }
    header += "# A '*' in any field is substituted with the current day/time\n"
              "# The delay cannot be left out!\n"
              "# Fields can be separated by a space, comma, or tab\n"
              "#\n"
              "# Any line beginning with a '#' is interpreted as a comment\n"
              "#\n"
              "# sec min hour day mon year delay(sec) message\n";
    return header;
}

void appendEventLine(std::string& out, const Event& event, bool dosCompatibility)
{
    const DateTime& d = event.deadline;
    appendField(out, d.sec);
    appendField(out, d.min);
    appendField(out, d.hour);
    appendField(out, d.day);
    // Months are stored one less than written, wrapping in 32 bits as the
    // reader does, so every stored month reads back as it was.
    appendField(out, d.month == kWildcard ? kWildcard
                                          : static_cast<std::int32_t>(static_cast<std::uint32_t>(d.month) + 1u));
    appendField(out, d.year);
    if (event.delay == 0xFFFFFFFFu)
        out.append("         *");
    else
        appendNumber(out, static_cast<std::int32_t>(event.delay), 8);
    if (!dosCompatibility)
        appendNumber(out, event.song, 2);
    out.append("  ");
    // A line break inside a message would end its line early.
    std::string_view message = event.message;
    out.append(message.substr(0, message.find('\n')));
    out.push_back('\n');
}

int writeDataFile(HWND owner, const std::string& caption, const std::string& path, const EventList& list,
                  const Options& options)
{
    if (options.backupDataFile) {
        const std::string backup = path + ".bak";
        if (!makeBackup(path, backup))
            showError(owner, caption, "Error:  Unable to create backup file %s", backup);
    }

    SafeFile file(path);
    if (!file.open()) {
        showError(owner, caption, "Error: unable to open %s to write data file", path);
        return 1;
    }

    const bool dos = options.dosCompatibility != 0;
    std::string out = dataFileHeader(dos);
    out.reserve(out.size() + static_cast<std::size_t>(list.count()) * 64);
    for (std::int32_t i = 0; i < list.count(); ++i) {
        const Event& event = list.at(i);
        if (options.eliminateExpired && isExpired(event.deadline))
            continue;
        if (dos && event.song != 0)
            showMessage(owner, caption, kDosSongWarning);
        appendEventLine(out, event, dos);
    }

    if (!file.commit(out)) {
        showError(owner, caption, "Error: unable to write data file %s", path);
        return 1;
    }
    return 0;
}

} // namespace tw
