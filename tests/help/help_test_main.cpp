// The help tests' main: the desktop driver runs offscreen, so the help
// window needs no display.
#include "platform/desktop.h"
#include "platform/qt/qt_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>

// The font library keeps its configuration until the process ends; the
// leak checker of sanitizer builds would count that as ours.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        static std::string runtime = (std::filesystem::temp_directory_path() / "tickwise-help-runtime-XXXXXX").string();
        if (mkdtemp(runtime.data()) != nullptr) {
            chmod(runtime.c_str(), 0700);
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        }
    }
    testing::InitGoogleTest(&argc, argv);
    platform::installDesktopDriver(platform::qt::driver());
    return RUN_ALL_TESTS();
}
