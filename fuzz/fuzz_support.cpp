// SPDX-License-Identifier: MIT
#include "fuzz_support.h"

#include "events/date_time.h"

#include "platform/test_hooks.h"

#include <ctime>

namespace twfuzz {
namespace {

std::string boxes;
long count = 0;

} // namespace

void quietPlatform()
{
    setenv("TZ", "UTC", 1);
    tzset();
    tw::setClockReadingForTesting(1718452800);
    platform::setMessageBoxHook([](const platform::MessageBoxRequest& box) -> ULONG {
        ++count;
        boxes += box.text;
        boxes += '\n';
        return MBID_OK;
    });
    platform::setToneHook([](ULONG, ULONG) {});
}

const std::string& lastBoxes()
{
    return boxes;
}

long boxCount()
{
    return count;
}

void clearBoxes()
{
    boxes.clear();
    count = 0;
}

} // namespace twfuzz
