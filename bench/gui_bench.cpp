// SPDX-License-Identifier: MIT
// The main window on the Qt driver, headless: start-up to the first painted
// list, and one repaint of the list, for lists of 1k and 100k events. A
// program of its own, so that the other benchmarks need no toolkit.
#include "bench_data.h"

#include "app/client_window.h"
#include "app/list_view.h"
#include "app/run_mode.h"

#include "files/data_file.h"
#include "resources/program_resources.h"

#include "platform/desktop.h"
#include "platform/pm_win.h"
#include "platform/qt/qt_driver.h"

#include <QApplication>
#include <QFont>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

std::string& scratchDir()
{
    static std::string dir;
    return dir;
}

// A data file of `count` events, written once by the program's own writer.
const std::string& dataFile(int count)
{
    static std::map<int, std::string> paths;
    auto [it, added] = paths.try_emplace(count);
    if (added) {
        it->second = scratchDir() + "/events_" + std::to_string(count) + ".dat";
        const tw::EventList list = twbench::makeEvents(count, twbench::Mix::Everyday);
        tw::writeDataFile(NULLHANDLE, "TickWise", it->second, list, tw::Options{});
    }
    return it->second;
}

int& paintsSeen()
{
    static int paints = 0;
    return paints;
}

// The program's client procedure, counting the paints it has finished.
MRESULT countingClient(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    MRESULT result = tw::CLIENTWNDPROC(hwnd, msg, mp1, mp2);
    if ((msg & 0xFFFF) == WM_PAINT)
        ++paintsSeen();
    return result;
}

// The main window as edit mode's start-up makes it (no help instance).
struct MainWindow {
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND frame = NULLHANDLE;
    HWND client = NULLHANDLE;

    void open(const std::string& path)
    {
        setenv("TICKWISE_DAT", path.c_str(), 1);
        tw::listView() = tw::ListViewState{};
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, tw::kClientClass, countingClient, CS_SIZEREDRAW, 0);
        ULONG flags = 0xCC7F;
        frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, tw::kClientClass, tw::kCaption, 0, NULLHANDLE,
                                   tw::resources::kMainWindowResources, &client);
    }

    // Lets the desktop's events arrive until the client has painted.
    void waitForPaint()
    {
        const int before = paintsSeen();
        while (paintsSeen() == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }

    void close()
    {
        WinDestroyWindow(frame);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

// Creating the window reads the file into the list and measures the font;
// showing it lays the frame out and paints the first screen of lines.
void BM_StartUpToFirstPaint(benchmark::State& state)
{
    const std::string& path = dataFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        MainWindow window;
        window.open(path);
        window.waitForPaint();
        state.PauseTiming();
        if (tw::mainState().events.count() != state.range(0))
            state.SkipWithError("the list does not hold the file's events");
        window.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpToFirstPaint)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One repaint of the whole client: the lines from topLine that fit, however
// long the list.
void BM_Repaint(benchmark::State& state)
{
    MainWindow window;
    window.open(dataFile(static_cast<int>(state.range(0))));
    window.waitForPaint();
    QWidget* client = platform::qt::peerWidget(window.client);
    const tw::ListViewState& view = tw::listView();
    state.counters["lines"] = view.lineHeight ? view.clientHeight / view.lineHeight + 2 : 0;
    for (auto _ : state) {
        const int before = paintsSeen();
        client->repaint();
        if (paintsSeen() != before + 1)
            state.SkipWithError("repaint() did not paint the client");
    }
    window.close();
}
BENCHMARK(BM_Repaint)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TICKWISE_SOUND", "none", 1);
    std::string pattern = (std::filesystem::temp_directory_path() / "tickwise-gui-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("tickwise_gui_bench: cannot create a scratch directory");
        return 1;
    }
    scratchDir() = pattern;
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        const std::string runtime = pattern + "/runtime";
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    const std::string ini = pattern + "/tickwise.ini";
    std::FILE* options = std::fopen(ini.c_str(), "wb");
    if (options != nullptr) {
        std::fwrite("\0\0\0\0\0\0\0", 1, 7, options);
        std::fclose(options);
    }
    setenv("TICKWISE_INI", ini.c_str(), 1);

    twbench::quietPlatform();
    platform::DesktopDriver* driver = platform::qt::driver();
    if (driver == nullptr) {
        std::fprintf(stderr, "tickwise_gui_bench: the Qt driver could not start\n");
        return 1;
    }
    platform::installDesktopDriver(driver);
    platform::setModuleResources(&tw::resources::programResources());
    QFont pinned(QStringLiteral("DejaVu Sans")); // the tests' font, for figures that compare
    pinned.setPixelSize(12);
    QApplication::setFont(pinned);
    tw::setRunModeForTesting(tw::RunMode::Edit);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
    if (long boxes = twbench::messageBoxCount(); boxes != 0)
        std::fprintf(stderr, "message boxes raised: %ld\n", boxes);
    return 0;
}
