// SPDX-License-Identifier: MIT
// Check mode's one job: alert every due event, in list order.
#pragma once

#include "event_list.h"
#include "options.h"

#include "platform/pm_types.h"

#include <string>

namespace tw {

// For each due event, plays its song (with enableSound on) and then shows
// its alert box owned by `owner`, waiting for it to close before testing
// the next event. Changes neither the list nor any file.
void runCheckPass(HWND owner, const EventList& list, const Options& options);

// The alert's text: the deadline as stored, wildcards shown as such, a line
// feed and the message.
std::string alertText(const Event& event);

// Plays the event's song (1-11) note by note when enableSound is on; song 0
// and numbers outside the table play nothing.
void playSong(const Event& event, const Options& options);

} // namespace tw
