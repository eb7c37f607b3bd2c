/*
 * Stubs for help instances: creating one yields NULLHANDLE, destroying or associating one reports
 * FALSE.
 */
#include "qt_driver.h"

namespace platform::qt {

HWND createHelpInstance(HAB, HELPINIT*)
{
    return NULLHANDLE;
}

BOOL destroyHelpInstance(HWND)
{
    return FALSE;
}

BOOL associateHelpInstance(HWND, HWND)
{
    return FALSE;
}

} // namespace platform::qt
