// SPDX-License-Identifier: MIT
// The desktop driver tests run the real Qt driver headless, with a pinned
// font so that dialog units come out the same everywhere.
#include "test_dialogs.h"

#include "support/offscreen_desktop.h"

int main(int argc, char** argv)
{
    return twtest::runOffscreenTests(argc, argv, &twtest::testResources(), twtest::Font::Pinned);
}
