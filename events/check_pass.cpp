// SPDX-License-Identifier: MIT
#include "check_pass.h"

#include "songs.h"

#include "platform/pm_dos.h"
#include "platform/pm_win.h"
#include "platform/tone.h"

#include <cstdio>

namespace tw {

void runCheckPass(HWND owner, const EventList& list, const Options& options)
{
    for (std::int32_t i = 0; i < list.count(); ++i) {
        const Event& event = list.at(i);
        if (!isDue(event))
            continue;
        playSong(event, options);
        const std::string text = alertText(event);
        WinMessageBox(HWND_DESKTOP, owner, text.c_str(), "TickWise", 0, MB_OK | MB_ICONASTERISK);
    }
}

std::string alertText(const Event& event)
{
    const DateTime& d = event.deadline;
    std::string text;
    char piece[32];
    auto append = [&](const char* format, auto value) {
        std::snprintf(piece, sizeof piece, format, value);
        text += piece;
    };
    if (d.day != kWildcard)
        append("%02d ", d.day);
    if (d.month == kWildcard)
        text += "ANY month ";
    else if (d.month >= 0 && d.month < 12)
        append("%3s ", monthNames[d.month]);
    else
        text += "??? "; // a month the data file gave out of range has no name
    if (d.year == kWildcard)
        text += "of ANY year ";
    else
        append("%04lld ", 1900 + static_cast<long long>(d.year));
    if (d.hour != kWildcard || d.min != kWildcard || d.sec != kWildcard) {
        if (d.hour == kWildcard) text += "**:"; else append("%02d:", d.hour);
        if (d.min == kWildcard) text += "**:"; else append("%02d:", d.min);
        if (d.sec == kWildcard) text += "** "; else append("%02d ", d.sec);
    }
    text += '\n';
    text += event.message;
    return text;
}

void playSong(const Event& event, const Options& options)
{
    if (!options.enableSound || event.song < 1 || event.song >= kSongCount)
        return;
    // One stream for the whole song, so the notes follow each other without
    // a gap; the box comes once the last note has sounded.
    platform::Tune tune;
    for (const Note& note : songTable[event.song].notes) {
        if (note.frequency == 0)
            break;
        DosBeep(static_cast<ULONG>(note.frequency), static_cast<ULONG>(note.duration));
    }
}

} // namespace tw
