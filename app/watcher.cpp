// SPDX-License-Identifier: MIT
#include "watcher.h"

#include "client_window.h"

#include "events/check_pass.h"
#include "events/next_due.h"
#include "files/data_file.h"
#include "files/message_boxes.h"
#include "files/options_file.h"

#include "platform/pm_win.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tw {
namespace {

// How far ahead a pass looks for the next second at which an event turns
// due. An event whose year is a wildcard repeats within four years (the
// leap-year cycle); one due later than this is looked for again then.
constexpr std::time_t kHorizon = 5 * 366 * 86400;

// What the reader's filter needs to know of the pass it reads for. Set
// before each read and only read during it, from the reader's threads.
struct PassContext {
    std::time_t now = 0;      // this pass's clock reading
    std::time_t previous = 0; // the pass before's
    bool sinceLastPass = false; // keep what turned due in (previous, now], not only what is due now
    std::time_t horizon = 0;
    const LocalOffsets* offsets = nullptr;
    std::atomic<std::int64_t> nextTurn{INT64_MAX}; // the earliest second after now at which one turns due
};

PassContext& passContext()
{
    static PassContext context;
    return context;
}

void lowerTo(std::atomic<std::int64_t>& value, std::int64_t candidate)
{
    std::int64_t seen = value.load(std::memory_order_relaxed);
    while (candidate < seen && !value.compare_exchange_weak(seen, candidate, std::memory_order_relaxed)) {
    }
}

// The reader's filter: keeps the events a pass may alert (those due now,
// and those that turned due since the pass before), and notes for every
// event when it next turns due.
bool keepForPass(const Event& event)
{
    PassContext& c = passContext();
    bool keep = isDue(event);
    std::optional<std::time_t> next;
    if (c.sinceLastPass && c.previous < c.now) {
        next = nextDueSecond(event, c.previous, c.horizon, *c.offsets);
        if (next && *next <= c.now) {
            keep = true;
            next = nextDueSecond(event, c.now, c.horizon, *c.offsets);
        }
    } else {
        next = nextDueSecond(event, c.now, c.horizon, *c.offsets);
    }
    if (next)
        lowerTo(c.nextTurn, *next);
    return keep;
}

// An event's identity across reads: every field, the message included.
std::uint64_t fingerprint(const Event& event)
{
    std::uint64_t h = 14695981039346656037ull;
    auto mix = [&h](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            h ^= bytes[i];
            h *= 1099511628211ull;
        }
    };
    const DateTime& d = event.deadline;
    const std::int32_t fields[] = {d.sec, d.min, d.hour, d.day, d.month, d.year, event.song};
    mix(fields, sizeof fields);
    mix(&event.delay, sizeof event.delay);
    mix(event.message.data(), event.message.size());
    return h;
}

class Watcher {
public:
    Watcher(HWND owner, const std::string& iniPath, const std::string& dataPath, WatchWaiter& waiter)
        : owner_(owner), iniPath_(iniPath), dataPath_(dataPath), waiter_(waiter)
    {
    }

    void run()
    {
        // The first pass is check mode's: everything due now, every
        // message of the files.
        std::time_t now = waiter_.now();
        previous_ = now;
        bool shown = pass(now, false, true);
        while (true) {
            if (shown) {
                // Time spent in the boxes: what turned due meanwhile waits
                // for them and comes now, unless the clock jumped.
                const bool jumped = waiter_.clockJumped();
                now = waiter_.now();
                if (now != previous_ || jumped) {
                    shown = pass(now, !jumped, false);
                    continue;
                }
            }
            const WatchWaiter::Wake wake = waiter_.wait(nextWake_);
            if (wake == WatchWaiter::Wake::End)
                return;
            now = waiter_.now();
            shown = pass(now, wake != WatchWaiter::Wake::ClockSet, wake == WatchWaiter::Wake::DataFileChanged);
        }
    }

private:
    // One check pass at `now`, with a snapshot of its own. With
    // `sinceLastPass`, what turned due since the pass before is alerted
    // even when it is no longer due (the watcher was busy or woke late);
    // otherwise (the clock was set, the machine slept) only what is due
    // now, as check mode would. `loud`: the reader's messages are shown
    // (a first read, or one after the file changed). True when it alerted
    // something.
    bool pass(std::time_t now, bool sinceLastPass, bool loud)
    {
        tzset(); // a change of the machine's time zone counts from this pass on
        startPassSnapshot(now);
        Options options;
        readOptionsFile(iniPath_, options);

        const std::time_t earlier = std::min(previous_, now);
        const LocalOffsets offsets(earlier - 1, now + kHorizon);
        PassContext& c = passContext();
        c.now = now;
        c.previous = previous_;
        c.sinceLastPass = sinceLastPass;
        c.horizon = now + kHorizon;
        c.offsets = &offsets;
        c.nextTurn.store(INT64_MAX);

        DataFileRead read;
        EventList kept;
        {
            std::optional<QuietBoxes> quiet;
            if (!loud)
                quiet.emplace();
            kept = readDataFile(owner_, kCaption, dataPath_, options, &read, keepForPass);
        }
        nextWake_ = static_cast<std::time_t>(std::min<std::int64_t>(c.nextTurn.load(), now + kHorizon));
        if (!read.identity.exists) {
            // Gone: wait for it to come back, remembering what was due.
            previous_ = now;
            return false;
        }

        // An event due at the pass before that is due now is one that
        // stayed due, unless it turned due again in between; anything else
        // due now turned due since, or is new or changed in the file.
        std::unordered_map<std::uint64_t, int> wasDue;
        for (std::uint64_t f : dueAtPrevious_)
            ++wasDue[f];
        struct Alert {
            std::time_t turnedDue;
            std::int32_t index;
        };
        std::vector<Alert> alerts;
        std::vector<std::uint64_t> dueNow;
        for (std::int32_t i = 0; i < kept.count(); ++i) {
            const Event& event = kept.at(i);
            const std::uint64_t f = fingerprint(event);
            const bool due = isDue(event);
            if (due)
                dueNow.push_back(f);
            const std::optional<std::time_t> turned =
                nextDueSecond(event, std::min(previous_, now), std::max(previous_, now), offsets);
            auto it = wasDue.find(f);
            const bool stayed = due && it != wasDue.end() && it->second > 0 && !turned;
            if (due && it != wasDue.end() && it->second > 0)
                --it->second;
            if (!stayed)
                alerts.push_back({turned && *turned <= now ? *turned : now, i});
        }
        dueAtPrevious_ = std::move(dueNow);
        previous_ = now;

        // In the order they turned due; those of one second in list order.
        std::stable_sort(alerts.begin(), alerts.end(),
                         [](const Alert& a, const Alert& b) { return a.turnedDue < b.turnedDue; });
        for (const Alert& a : alerts) {
            const Event& event = kept.at(a.index);
            playSong(event, options);
            const std::string text = alertText(event);
            WinMessageBox(HWND_DESKTOP, owner_, text.c_str(), kCaption, 0, MB_OK | MB_ICONASTERISK);
        }
        return !alerts.empty();
    }

    HWND owner_;
    std::string iniPath_;
    std::string dataPath_;
    WatchWaiter& waiter_;
    std::time_t previous_ = 0;
    std::time_t nextWake_ = 0;
    std::vector<std::uint64_t> dueAtPrevious_; // fingerprints of the events due at the pass before
};

} // namespace

void runWatcher(HWND owner, const std::string& iniPath, const std::string& dataPath, WatchWaiter& waiter)
{
    Watcher(owner, iniPath, dataPath, waiter).run();
}

} // namespace tw
