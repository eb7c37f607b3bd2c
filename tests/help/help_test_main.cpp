// SPDX-License-Identifier: MIT
// The help tests' main: the desktop driver runs offscreen, so the help
// window needs no display.
#include "support/offscreen_desktop.h"

int main(int argc, char** argv)
{
    return twtest::runOffscreenTests(argc, argv, nullptr, twtest::Font::Default);
}
