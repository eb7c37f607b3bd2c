// SPDX-License-Identifier: MIT
#include "data_file.h"

#include "data_file_reading.h"
#include "message_boxes.h"
#include "safe_file.h"
#include "save_lock.h"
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

namespace {

// The file's lines for `list`, and how many of its events lose their song
// in the DOS format.
std::string dataFileContents(const EventList& list, const Options& options, int& songsLost)
{
    const bool dos = options.dosCompatibility != 0;
    std::string out = dataFileHeader(dos);
    out.reserve(out.size() + static_cast<std::size_t>(list.count()) * 64);
    songsLost = 0;
    for (std::int32_t i = 0; i < list.count(); ++i) {
        const Event& event = list.at(i);
        if (options.eliminateExpired && isExpired(event.deadline))
            continue;
        if (dos && event.song != 0)
            ++songsLost;
        appendEventLine(out, event, dos);
    }
    return out;
}

// The texts of the boxes a save has to show, kept until its lock is let
// go: nobody waits on a save while its user reads.
class Boxes {
public:
    Boxes(HWND owner, const std::string& caption) : owner_(owner), caption_(caption) {}
    ~Boxes()
    {
        // Thrown out of a destructor, running out of memory would end the
        // program: a box that cannot be shown is lost instead.
        try {
            show();
        } catch (const std::bad_alloc&) {
        }
    }
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;

    void add(std::string text) { texts_.push_back(std::move(text)); }
    void show()
    {
        std::vector<std::string> texts;
        texts.swap(texts_);
        for (const std::string& text : texts)
            showMessage(owner_, caption_, text);
    }

private:
    HWND owner_;
    const std::string& caption_;
    std::vector<std::string> texts_;
};

// finishInterruptedSave for `path`, its box added to `boxes`. True when it
// finished a save.
bool finishInterruptedSaveOf(const std::string& path, Boxes& boxes)
{
    const InterruptedSave found = finishInterruptedSave(path);
    switch (found.outcome) {
    case InterruptedSave::Outcome::None:
        return false;
    case InterruptedSave::Outcome::Finished:
        boxes.add(formatText("An interrupted save of %s was finished.", path.c_str()));
        return true;
    case InterruptedSave::Outcome::Changed:
        boxes.add(formatText("An interrupted save of %s was not finished, because the file has changed since.  "
                             "The contents that save was writing are kept in %s.",
                             path.c_str(), found.copy.c_str()));
        return false;
    case InterruptedSave::Outcome::Failed:
        boxes.add(formatText("An interrupted save of %s could not be finished.  The contents that save was writing "
                             "are kept in %s.",
                             path.c_str(), found.copy.c_str()));
        return false;
    }
    return false;
}

// The file can be saved over without asking: it is the one expected, or
// there is none.
bool mayGoOn(const FileIdentity& now, const FileIdentity& accepted)
{
    return now == accepted || (!now.exists && !now.unknown);
}

} // namespace

void finishInterruptedDataFileSave(HWND owner, const std::string& caption, const std::string& path)
{
    Boxes boxes(owner, caption);
    SaveLock lock;
    if (lock.acquire(path))
        finishInterruptedSaveOf(path, boxes);
}

int writeDataFile(HWND owner, const std::string& caption, const std::string& path, const EventList& list,
                  const Options& options)
{
    return saveDataFile(owner, caption, path, list, options, nullptr);
}

int saveDataFile(HWND owner, const std::string& caption, const std::string& path, const EventList& list,
                 const Options& options, DataFileSave* save)
{
    Boxes boxes(owner, caption);
    SaveLock lock;
    // The file as this save may replace it: the one expected, or one the
    // user agreed to replace.
    FileIdentity accepted = save != nullptr ? save->expected : FileIdentity{};
    bool asExpected = true;
    while (true) {
        if (!lock.acquire(path)) {
            boxes.add(formatText("Error: unable to open %s to write data file", path.c_str()));
            return 1;
        }
        const FileIdentity before = identityOf(path);
        if (finishInterruptedSaveOf(path, boxes) && before == accepted) {
            // What an earlier save of ours was writing is no change made by
            // anybody else.
            accepted = identityOf(path);
            if (save != nullptr && asExpected)
                save->expected = accepted;
        }
        if (save == nullptr || !save->mayReplace)
            break;
        const FileIdentity now = identityOf(path);
        if (mayGoOn(now, accepted))
            break;
        lock.release();
        boxes.show();
        if (!save->mayReplace())
            return 2;
        accepted = now;
        asExpected = false;
    }

    if (save != nullptr && save->prepare)
        save->prepare();
    int songsLost = 0;
    std::string out;
    try {
        fsys::throwIfAllocationFaulted(); // the storage of the new contents
        out = dataFileContents(list, options, songsLost);
    } catch (const std::bad_alloc&) {
        // No room for the new contents: the file is left as it is.
        boxes.add(formatText("Error: unable to write data file %s", path.c_str()));
        return 1;
    }

    if (options.backupDataFile) {
        const std::string backup = path + ".bak";
        bool backedUp = false;
        try {
            backedUp = makeBackup(path, backup);
        } catch (const std::bad_alloc&) {
            // No room to copy the old contents: as any backup that fails.
        }
        if (!backedUp)
            boxes.add(formatText("Error:  Unable to create backup file %s", backup.c_str()));
    }

    SafeFile file(path);
    if (!file.open()) {
        boxes.add(formatText("Error: unable to open %s to write data file", path.c_str()));
        return 1;
    }
    for (int i = 0; i < songsLost; ++i)
        boxes.add(kDosSongWarning);

    const bool written = file.commit(out);
    if (save != nullptr && (written || file.targetChanged() || asExpected))
        save->expected = identityOf(path);
    if (!written) {
        if (file.keptCopy().empty())
            boxes.add(formatText("Error: unable to write data file %s", path.c_str()));
        else
            boxes.add(formatText("Error: unable to write data file %s.  Its new contents are kept in %s.",
                                 path.c_str(), file.keptCopy().c_str()));
        return 1;
    }
    return 0;
}

} // namespace tw
