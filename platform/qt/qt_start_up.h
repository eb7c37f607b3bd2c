// SPDX-License-Identifier: MIT
// What the toolkit's start does beside the toolkit, so that the first
// window comes up sooner: work the window needs is begun early on a thread
// of its own, and work it does not need waits for first use. Internal to
// the driver.
#pragma once

namespace platform::qt {

// Reads the font configuration (fontconfig's files and caches, the larger
// part of the first text's cost) on a thread of its own while the toolkit
// starts. Nothing when the thread cannot be started or the library is not
// loaded: the toolkit then reads it itself.
void beginFontConfigurationRead();

// Waits for that read to end; nothing when none was begun. Called before
// the toolkit's first text.
void endFontConfigurationRead();

// Makes the application's style one whose menu-bar overflow icons are
// drawn from their pictures at first use: every menu bar asks for them
// when it is made, and reading them loads each image-format plugin, which
// the first window does not need. Needs the application object.
void installStartUpStyle();

} // namespace platform::qt
