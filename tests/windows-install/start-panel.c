/* Starts a Windows GUI program, waits for its main window to show, closes that window as the
 * operator would (the close button's WM_CLOSE) and waits for the program to end. Prints the
 * window's title, the DLLs the program has loaded while its window was up, and how it ended.
 *
 * Also prints the items of the window's window menu (the one behind its icon, Alt+Space) where
 * the system lets another program read them (Windows; Wine keeps menus to their process), and
 * chooses the panel's "About Quarvel-Control" there: the about box's title and texts are
 * printed ("about: ...") and the box is answered with OK.
 *
 *   start-panel.exe PROGRAM.exe TITLE [HOLD-FILE]
 *
 * With HOLD-FILE (a Windows path), the window is kept open while that file exists, so that a
 * test can do what it wants with the program running; HOLD-FILE.up is made once the window is
 * up.
 *
 * Exit status 0 when the window with TITLE appeared and the program ended by itself with status
 * 0 after the close; 1 otherwise. Every wait has a generous bound, and each one ends as soon as
 * its condition holds. */
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <string.h>

#include "find-window.h"

static void listWindowMenu(HWND window)
{
    HMENU menu = GetSystemMenu(window, FALSE);
    const int count = menu ? GetMenuItemCount(menu) : -1;
    for (int i = 0; i < count; ++i) {
        char text[256] = "";
        if (GetMenuStringA(menu, (UINT)i, text, sizeof text, MF_BYPOSITION) > 0)
            printf("window menu: %s\n", text);
    }
}

/* The command the panel gives its "About Quarvel-Control" item (main/WindowMenu_win.cpp). */
#define ABOUT_COMMAND 0x0510

/* Chooses About in the window menu, prints what the box says and answers it. */
static int showAbout(HWND window, DWORD pid)
{
    PostMessageA(window, WM_SYSCOMMAND, ABOUT_COMMAND, 0);
    HWND box = NULL;
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (box == NULL && GetTickCount64() < deadline) {
        Sleep(100);
        box = findWindow(pid, window, FALSE);
    }
    if (box == NULL) {
        printf("about: no box within 60 s\n");
        return 0;
    }
    char title[256] = "";
    GetWindowTextA(box, title, sizeof title);
    printf("about box: %s\n", title);
    printTexts(box, "about");
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    while (IsWindow(box) && IsWindowVisible(box) && GetTickCount64() < deadline + 60000)
        Sleep(100);
    return 1;
}

static void listModules(HANDLE process)
{
    HMODULE modules[512];
    DWORD bytes = 0;
    if (!EnumProcessModulesEx(process, modules, sizeof modules, &bytes, LIST_MODULES_ALL)) {
        printf("modules: not readable (Error: %lu)\n", GetLastError());
        return;
    }
    for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < 512; ++i) {
        char path[MAX_PATH * 2];
        if (GetModuleFileNameExA(process, modules[i], path, sizeof path))
            printf("module: %s\n", path);
    }
}

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: start-panel PROGRAM.exe TITLE [HOLD-FILE]\n");
        return 2;
    }
    char commandLine[MAX_PATH * 2];
    snprintf(commandLine, sizeof commandLine, "\"%s\"", argv[1]);
    STARTUPINFOA startup = {.cb = sizeof startup};
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        printf("CreateProcess failed (Error: %lu)\n", GetLastError());
        return 1;
    }

    /* The window shows once the program is up; if the program ends first, it failed to start
     * (a missing DLL or plug-in ends it at once). */
    HWND window = NULL;
    const ULONGLONG deadline = GetTickCount64() + 120000;
    while (window == NULL) {
        DWORD exitCode = 0;
        if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process.hProcess, &exitCode);
            printf("the program ended before its window showed (exit status %lu)\n", exitCode);
            return 1;
        }
        if (GetTickCount64() > deadline) {
            printf("no window within 120 s\n");
            TerminateProcess(process.hProcess, 1);
            return 1;
        }
        window = findWindow(process.dwProcessId, NULL, TRUE);
    }
    char title[256] = "";
    GetWindowTextA(window, title, sizeof title);
    printf("window: %s\n", title);
    listWindowMenu(window);
    listModules(process.hProcess);
    const int answered = showAbout(window, process.dwProcessId);
    fflush(stdout);

    if (argc == 4) {
        char up[MAX_PATH * 2];
        snprintf(up, sizeof up, "%s.up", argv[3]);
        touch(up);
        const ULONGLONG holdDeadline = GetTickCount64() + 600000;
        while (GetFileAttributesA(argv[3]) != INVALID_FILE_ATTRIBUTES) {
            if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) {
                printf("the program ended while it was held\n");
                return 1;
            }
            if (GetTickCount64() > holdDeadline) {
                printf("held for more than 600 s: closing it\n");
                break;
            }
        }
    }

    PostMessageA(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
        printf("still running 120 s after its window was closed\n");
        TerminateProcess(process.hProcess, 1);
        return 1;
    }
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    printf("ended with status %lu after its window was closed\n", exitCode);
    return strcmp(title, argv[2]) == 0 && exitCode == 0 && answered ? 0 : 1;
}
