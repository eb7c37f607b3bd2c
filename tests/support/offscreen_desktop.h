// SPDX-License-Identifier: MIT
// The main of the test programs that run the real desktop driver.
#pragma once

#include "platform/resources.h"

namespace twtest {

enum class Font { Default, Pinned };

// Runs the program's tests on the Qt driver, headless (QT_QPA_PLATFORM=
// offscreen, a private 0700 XDG_RUNTIME_DIR when none is set), with
// `resources` as the program's own when not null. A pinned font (DejaVu
// Sans, 12 px) makes dialog units come out the same everywhere. Returns
// the tests' status, or 1 when the driver cannot start.
int runOffscreenTests(int argc, char** argv, const platform::ModuleResources* resources, Font font);

} // namespace twtest
