#include "list_view.h"

#include "platform/pm_ctl.h"
#include "platform/pm_win.h"

namespace tw {

ListViewState& listView()
{
    static ListViewState state;
    return state;
}

std::int16_t setScrollRange(std::int16_t topLine, std::uint16_t clientHeight, std::uint16_t lineHeight,
                            std::int32_t count)
{
    std::int32_t limit = lineHeight == 0 ? 0 : count - clientHeight / lineHeight;
    if (limit < 0)
        limit = 0;
    const auto limit16 = static_cast<std::int16_t>(limit);
    WinSendMsg(listView().verticalScrollBar, SBM_SETSCROLLBAR, MPFROMSHORT(static_cast<USHORT>(topLine)),
               MPFROM2SHORT(0, static_cast<USHORT>(limit16)));
    return limit16;
}

} // namespace tw
