// tovrel.exe with a Get that reads past the end of an empty array, so that the
// fatal report can be seen through the real window.
#include <windows.h>

#include "text/text.h"
#include "win32/application.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    tovrel::WindowActions actions;
    actions.get = [] {
        const tovrel::TextArray empty;
        (void)empty.member(1);
    };
    actions.enter = [] {};
    return tovrel::runApplication(instance, showCommand, actions);
}
