// SPDX-License-Identifier: MIT
// The dialogs through the real Qt driver, headless, with the program's own
// templates and a pinned font.
#include "resources/program_resources.h"

#include "support/offscreen_desktop.h"

int main(int argc, char** argv)
{
    return twtest::runOffscreenTests(argc, argv, &tw::resources::programResources(), twtest::Font::Pinned);
}
