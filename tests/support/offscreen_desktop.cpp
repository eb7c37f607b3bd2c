// SPDX-License-Identifier: MIT
#include "offscreen_desktop.h"

#include "platform/desktop.h"
#include "platform/qt/qt_driver.h"

#include <QApplication>
#include <QFont>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// The font library keeps its configuration until the process ends; the
// leak checker of sanitizer builds would count that as ours.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace twtest {

int runOffscreenTests(int argc, char** argv, const platform::ModuleResources* resources, Font font)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string runtimeDir;
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        // mkdtemp creates the folder with mode 0700, as the toolkit wants.
        runtimeDir = (std::filesystem::temp_directory_path() / "tickwise-xdg-XXXXXX").string();
        if (mkdtemp(runtimeDir.data()) != nullptr)
            setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        else
            runtimeDir.clear();
    }
    platform::DesktopDriver* driver = platform::qt::driver();
    if (driver == nullptr) {
        std::fprintf(stderr, "the Qt driver could not start\n");
        return 1;
    }
    platform::installDesktopDriver(driver);
    // The driver starts the toolkit's pool thread and lets it run; a thread
    // of the toolkit reads the environment as it starts, and the tests set
    // it (the data file's path, the sound) with nothing to keep the two
    // apart, so the tests begin once that thread has run.
    QThreadPool::globalInstance()->waitForDone();
    if (font == Font::Pinned) {
        QFont pinned(QStringLiteral("DejaVu Sans"));
        pinned.setPixelSize(12);
        QApplication::setFont(pinned);
    }
    if (resources != nullptr)
        platform::setModuleResources(resources);

    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (!runtimeDir.empty())
        std::filesystem::remove_all(runtimeDir);
    return status;
}

} // namespace twtest
