#include "qt_driver.h"

namespace platform::qt {

void createFramePeer(HWND frame, ULONG, ULONG)
{
    addPeer(frame, new QWidget);
}

void attachClientPeer(HWND, HWND) {}

} // namespace platform::qt
