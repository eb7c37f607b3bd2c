// SPDX-License-Identifier: MIT
// What the toolkit's start leaves for later, so that the first window
// comes up sooner: work that the window does not need waits for first use.
// Internal to the driver.
#pragma once

namespace platform::qt {

// Makes the application's style one whose menu-bar overflow icons are
// drawn from their pictures at first use: every menu bar asks for them
// when it is made, and reading them loads each image-format plugin, which
// the first window does not need. Needs the application object.
void installStartUpStyle();

} // namespace platform::qt
