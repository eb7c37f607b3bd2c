#include "qt_driver.h"

namespace platform::qt {

ULONG dialogBox(HWND, HWND, PFNWP, HMODULE, ULONG, void*)
{
    return DID_ERROR;
}

BOOL dismissDialog(HWND, ULONG)
{
    return FALSE;
}

} // namespace platform::qt
