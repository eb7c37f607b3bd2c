// SPDX-License-Identifier: MIT
#include "desktop.h"
#include "program_files.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <dlfcn.h>

namespace platform {
namespace {

// Settles which desktop driver the process uses: one loaded from a shared module, one handed over
// through installDesktopDriver, or the fallback that currentDesktop supplies when there is
// neither. The choice is kept in the one object behind loader(). openDesktop attempts a load at
// most once, while currentDesktop only reads the outcome and never starts a load.
struct Loader {
    bool tried = false;
    DesktopDriver* driver = nullptr;
};

Loader& loader()
{
    static Loader state;
    return state;
}

DesktopDriver* loadModule()
{
    // Collects a reason for each path that fails, printed only when no path yields an entry point.
    std::string errors;
    for (const std::string& path : programFilePaths("tickwise-qt.so")) {
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            errors += std::string("\n  ") + dlerror();
            continue;
        }
        auto entry = reinterpret_cast<DesktopDriver* (*)()>(dlsym(module, "tickwise_desktop_driver"));
        if (entry == nullptr) {
            errors += "\n  " + path + ": no driver entry point";
            continue;
        }
        // A null driver ends the search even if paths remain. The module stays open, since the
        // returned driver's code lives in it.
        if (DesktopDriver* driver = entry())
            return driver;
        std::fprintf(stderr, "tickwise: cannot use the display; using the terminal\n");
        return nullptr;
    }
    std::fprintf(stderr, "tickwise: cannot load the desktop driver; using the terminal:%s\n", errors.c_str());
    return nullptr;
}

} // namespace

bool displayNamedInEnvironment()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

DesktopDriver& currentDesktop()
{
    // Nothing overridden: every call answers as it does without a display.
    static DesktopDriver nullDesktop;
    DesktopDriver* driver = loader().driver;
    return driver != nullptr ? *driver : nullDesktop;
}

DesktopDriver& openDesktop()
{
    Loader& state = loader();
    if (!state.tried) {
        // Set before the attempt, so a failed load is not repeated.
        state.tried = true;
        if (state.driver == nullptr && displayNamedInEnvironment())
            state.driver = loadModule();
    }
    return currentDesktop();
}

bool hasDisplay()
{
    openDesktop();
    return loader().driver != nullptr;
}

void installDesktopDriver(DesktopDriver* driver)
{
    loader().driver = driver;
    // Keeps a later openDesktop from loading a module, even when `driver` is null.
    loader().tried = true;
}

} // namespace platform
