// SPDX-License-Identifier: MIT
#include "calendar_tool.h"

#include "ics_export.h"
#include "ics_import.h"

#include "files/data_file.h"
#include "files/file_identity.h"
#include "files/options_file.h"
#include "files/safe_file.h"

#include "platform/desktop.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>

namespace tw::ics {
namespace {

constexpr const char* kCaption = "TickWise";

// A calendar run is a command in a terminal or a script: the data file's
// messages go to standard error, and a question is answered Cancel, so
// nothing goes on that nobody confirmed.
class TerminalDesktop : public platform::DesktopDriver {
public:
    ULONG messageBox(const platform::MessageBoxRequest& box) override
    {
        std::fprintf(stderr, "tickwise: %s\n", box.text.c_str());
        return (box.style & MB_OKCANCEL) != 0 ? MBID_CANCEL : MBID_OK;
    }
};

// Every message of the run goes to standard error from here on.
void useTerminal()
{
    static TerminalDesktop terminal;
    platform::installDesktopDriver(&terminal);
}

struct DataFile {
    EventList events;
    Options options;
    FileIdentity identity; // exists false: there was no data file
};

// Reads the options and the whole data file; false when the data file is
// there but could not be read, or not to its end (its messages said why).
// A data file that is not there yet reads as empty when `mayBeMissing`.
bool readData(const ToolFiles& files, DataFile& data, bool mayBeMissing)
{
    readOptionsFile(files.iniPath, data.options);
    struct stat st{};
    if (mayBeMissing && ::lstat(files.dataPath.c_str(), &st) != 0 && errno == ENOENT)
        return true;
    DataFileRead read;
    data.events = readDataFile(NULLHANDLE, kCaption, files.dataPath, data.options, &read);
    data.identity = read.identity;
    if (!read.identity.exists)
        return false;
    if (read.stoppedAtLine != 0) {
        std::fprintf(stderr, "tickwise: reading %s stopped at line %d; mend that line first\n",
                     files.dataPath.c_str(), read.stoppedAtLine);
        return false;
    }
    return true;
}

std::string lineOf(const Event& event, bool dos)
{
    std::string line;
    appendEventLine(line, event, dos);
    return line;
}

// A path from the environment, or the default name with a note.
std::string pathFrom(const char* variable, const char* defaultName)
{
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0')
        return value;
    std::fprintf(stderr, "tickwise: %s is not set; using %s\n", variable, defaultName);
    return defaultName;
}

int usage()
{
    std::fputs("usage: tickwise --export-ics [FILE]\n"
               "       tickwise --import-ics FILE\n",
               stderr);
    return 2;
}

} // namespace

int exportEvents(const ToolFiles& files, const std::string& calendarPath, std::time_t now)
{
    useTerminal();
    DataFile data;
    if (!readData(files, data, false)) {
        std::fprintf(stderr, "tickwise: nothing exported\n");
        return 1;
    }
    std::vector<LeftOut> leftOut;
    const std::string calendar = exportCalendar(data.events, now, leftOut);
    for (const LeftOut& event : leftOut) {
        std::string line = lineOf(data.events.at(event.line - 1), data.options.dosCompatibility != 0);
        line.pop_back();
        std::fprintf(stderr, "tickwise: line %d of %s left out (%s): %s\n", event.line, files.dataPath.c_str(),
                     line.c_str() + line.find_first_not_of(' '), event.reason.c_str());
    }
    if (calendarPath.empty()) {
        if (std::fwrite(calendar.data(), 1, calendar.size(), stdout) != calendar.size() || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "tickwise: cannot write the calendar: %s\n", std::strerror(errno));
            return 1;
        }
        return 0;
    }
    SafeFile file(calendarPath);
    if (!file.open() || !file.commit(calendar)) {
        std::fprintf(stderr, "tickwise: cannot write the calendar %s\n", calendarPath.c_str());
        return 1;
    }
    return 0;
}

int importEvents(const ToolFiles& files, const std::string& calendarPath, std::time_t now)
{
    useTerminal();
    std::string text;
    if (!readWholeFile(calendarPath, text)) {
        std::fprintf(stderr, "tickwise: cannot read the calendar %s\n", calendarPath.c_str());
        return 1;
    }
    CalendarEvents calendar;
    std::string error;
    if (!readCalendar(text, now, calendar, error)) {
        std::fprintf(stderr, "tickwise: %s is no calendar: %s\n", calendarPath.c_str(), error.c_str());
        return 1;
    }
    DataFile data;
    if (!readData(files, data, true)) {
        std::fprintf(stderr, "tickwise: nothing imported\n");
        return 1;
    }

    // Lines as the save writes them, so that an event already in the file
    // (as often as the calendar has it) is not added again.
    const bool dos = data.options.dosCompatibility != 0;
    std::map<std::string, int> present;
    for (std::int32_t i = 0; i < data.events.count(); ++i)
        ++present[lineOf(data.events.at(i), dos)];
    int added = 0, already = 0, expired = 0;
    for (auto& event : calendar.events) {
        int& copies = present[lineOf(*event, dos)];
        if (copies > 0) {
            --copies;
            ++already;
        } else if (data.options.eliminateExpired && isExpired(event->deadline)) {
            // The save would leave it out.
            ++expired;
        } else {
            data.events.append(std::move(event));
            ++added;
        }
    }
    for (const std::string& line : calendar.skipped)
        std::fprintf(stderr, "tickwise: skipped %s\n", line.c_str());
    for (const std::string& line : calendar.notes)
        std::fprintf(stderr, "tickwise: %s\n", line.c_str());
    if (expired > 0)
        std::fprintf(stderr, "tickwise: skipped %d past events (Eliminate Expired Events is on)\n", expired);

    if (added > 0) {
        // The file must still be the one read (or still not be there):
        // whatever somebody else saved meanwhile is never replaced.
        DataFileSave save;
        save.expected = data.identity;
        save.mayReplace = [] { return false; };
        const int status = saveDataFile(NULLHANDLE, kCaption, files.dataPath, data.events, data.options, &save);
        if (status == 2) {
            std::fprintf(stderr, "tickwise: %s changed while the calendar was read; nothing imported\n",
                         files.dataPath.c_str());
            return 1;
        }
        if (status != 0) {
            std::fprintf(stderr, "tickwise: nothing imported; %s is as it was\n", files.dataPath.c_str());
            return 1;
        }
    }
    const int skipped = static_cast<int>(calendar.skipped.size()) + already + expired;
    std::printf("Added %d %s to %s, skipped %d (%d already there).\n", added, added == 1 ? "event" : "events",
                files.dataPath.c_str(), skipped, already);
    return 0;
}

int runCalendarTool(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
        const bool exporting = arg == "--export-ics";
        if (!exporting && arg != "--import-ics")
            continue;
        const int rest = argc - i - 1;
        if (rest > 1 || (!exporting && rest != 1))
            return usage();
        std::string calendar = rest == 1 ? argv[i + 1] : "";
        if (calendar == "-" && exporting)
            calendar.clear();
        const ToolFiles files{pathFrom("TICKWISE_DAT", "tickwise.dat"), pathFrom("TICKWISE_INI", "tickwise.ini")};
        const std::time_t now = std::time(nullptr);
        return exporting ? exportEvents(files, calendar, now) : importEvents(files, calendar, now);
    }
    return usage();
}

} // namespace tw::ics
