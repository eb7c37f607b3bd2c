// SPDX-License-Identifier: MIT
// The help request the dialogs share.
#pragma once

#include "platform/pm_types.h"

namespace tw {

// Asks the help instance for a panel by its resource number; does nothing,
// and shows nothing, when there is no help instance.
void requestHelpPanel(ULONG panel);

} // namespace tw
