// The dialogs through the real Qt driver, headless, with the program's own
// templates and a pinned font.
#include "platform/desktop.h"
#include "platform/qt/qt_driver.h"
#include "platform/resources.h"
#include "resources/program_resources.h"

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string runtimeDir;
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        runtimeDir = (std::filesystem::temp_directory_path() / "tickwise-xdg-XXXXXX").string();
        if (mkdtemp(runtimeDir.data()) != nullptr)
            setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    }
    platform::DesktopDriver* driver = platform::qt::driver();
    if (driver == nullptr) {
        std::fprintf(stderr, "the Qt driver could not start\n");
        return 1;
    }
    platform::installDesktopDriver(driver);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    platform::setModuleResources(&tw::resources::programResources());

    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (!runtimeDir.empty())
        std::filesystem::remove_all(runtimeDir);
    return status;
}
