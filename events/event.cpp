#include "event.h"

namespace tw {

bool isDue(const Event& event)
{
    const std::int64_t d = resolve(event.deadline).seconds() - currentSeconds();
    return d >= 0 && d <= static_cast<std::int64_t>(event.delay);
}

bool isExpired(const DateTime& deadline)
{
    if (deadline.year == kWildcard)
        return false;
    return resolve(deadline).seconds() - currentSeconds() < 0;
}

std::string_view cutToLimit(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t cut = limit;
    // Step back over continuation bytes to the start of the cut character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

} // namespace tw
