// Starts tovrel.exe as a program started from the desktop is: without a
// console and without standard handles. What its command line says must then
// reach a message box. The probe waits for that box, writes its title, its
// text (UTF-8) and, after pressing OK, the program's exit status to standard
// output:
//
//     message_box_probe TOVREL_EXE ARGUMENT...
//
// A program of the GUI subsystem itself, so that no console of its own is
// there for tovrel.exe to attach to.
#include <windows.h>

#include <string>

#include "base/wide_win32.h"

namespace {

struct Found {
    DWORD process = 0;
    HWND box = nullptr;
};

BOOL CALLBACK findBox(HWND window, LPARAM lParam) {
    auto* found = reinterpret_cast<Found*>(lParam);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (process == found->process && std::wstring(className) == L"#32770" &&
        IsWindowVisible(window)) {
        found->box = window;
        return FALSE;
    }
    return TRUE;
}

std::wstring textOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

void say(const std::string& line) {
    const std::string out = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written,
              nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    if (__argc < 2) return 2;
    std::wstring commandLine = L"\"" + std::wstring(__wargv[1]) + L"\"";
    for (int i = 2; i < __argc; ++i) commandLine += L" " + std::wstring(__wargv[i]);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nullptr;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                        nullptr, nullptr, &startup, &started)) {
        say("no process: " + std::to_string(GetLastError()));
        return 1;
    }
    Found found{started.dwProcessId, nullptr};
    for (int tries = 0; tries < 300 && found.box == nullptr; ++tries) {
        if (WaitForSingleObject(started.hProcess, 0) == WAIT_OBJECT_0) break;
        EnumWindows(findBox, reinterpret_cast<LPARAM>(&found));
        if (found.box == nullptr) Sleep(50);
    }
    if (found.box != nullptr) {
        // The message box's text is its static control of id 0xFFFF.
        say("title: " + tovrel::wideToUtf8(textOf(found.box)));
        say("text: " + tovrel::wideToUtf8(textOf(GetDlgItem(found.box, 0xFFFF))));
        PostMessageW(found.box, WM_COMMAND, IDOK, 0);
    } else {
        say("no message box");
    }
    DWORD status = 259;
    if (WaitForSingleObject(started.hProcess, 15000) == WAIT_OBJECT_0)
        GetExitCodeProcess(started.hProcess, &status);
    say("status: " + std::to_string(status));
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return 0;
}
