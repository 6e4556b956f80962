#include "win32/application.h"

#include <ole2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "base/wide_win32.h"
#include "cli/console.h"
#include "links/exchange.h"
#include "win32/main_window.h"
#include "win32/win32_screen.h"
#include "window/command_line.h"

namespace tovrel {

namespace {

bool usable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Standard output and error lead somewhere: a pipe or file given by the
// parent, or the console of the parent, attached.
bool haveConsole() {
    if (usable(GetStdHandle(STD_OUTPUT_HANDLE))) return true;
    if (AttachConsole(ATTACH_PARENT_PROCESS) == FALSE) return false;
    std::FILE* ignored = nullptr;
    return freopen_s(&ignored, "CONOUT$", "w", stdout) == 0 &&
           freopen_s(&ignored, "CONOUT$", "w", stderr) == 0;
}

// Reads the command line with its output caught in a temporary file, which
// then fills a message box.
CommandLineOutcome readIntoMessageBox(const std::vector<const char*>& argv) {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t path[MAX_PATH + 1] = {};
    std::FILE* caught = nullptr;
    if (GetTempPathW(MAX_PATH + 1, folder) != 0 && GetTempFileNameW(folder, L"tvr", 0, path) != 0)
        caught = _wfopen(path, L"w+b");
    if (caught == nullptr)
        return readCommandLine(static_cast<int>(argv.size()), argv.data(), stdout, stderr);
    const CommandLineOutcome outcome =
        readCommandLine(static_cast<int>(argv.size()), argv.data(), caught, caught);
    std::string text;
    std::rewind(caught);
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, caught)) > 0;)
        text.append(block, got);
    std::fclose(caught);
    DeleteFileW(path);
    if (!text.empty())
        MessageBoxW(nullptr, utf8ToWide(text).c_str(), L"Tovrel",
                    MB_OK | (outcome.exitStatus == 0 ? MB_ICONINFORMATION : MB_ICONERROR));
    return outcome;
}

}  // namespace

bool readWindowCommandLine(int& exitStatus) {
    const std::vector<std::string> arguments = utf8Arguments(__argc, __wargv);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    // Only a program given arguments has anything to say.
    const bool console = arguments.size() > 1 && haveConsole();
    const CommandLineOutcome outcome =
        arguments.size() <= 1 || console
            ? readCommandLine(static_cast<int>(argv.size()), argv.data(), stdout, stderr)
            : readIntoMessageBox(argv);
    exitStatus = outcome.exitStatus;
    return outcome.openWindow;
}

int runApplication(HINSTANCE instance, int showCommand, WindowActions actions) {
    registerExitStep();
    // WIC's decoders are COM objects of this thread, and the pane's drop
    // target takes OLE drags: OLE in a single-threaded apartment.
    const bool com = SUCCEEDED(OleInitialize(nullptr));
    int status = 0;
    {
        MainWindow window(std::move(actions));
        Win32ScreenPort port(window);
        if (!window.create(instance, showCommand)) reportFatalError(kWindowFailed, 0);
        status = port.runMessageLoop();
    }
    if (com) OleUninitialize();
    return status;
}

}  // namespace tovrel
