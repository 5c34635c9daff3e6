/* Starts a Windows GUI program, waits for its main window to show, closes that window as the
 * operator would (the close button's WM_CLOSE) and waits for the program to end. Prints the
 * window's title, the DLLs the program has loaded while its window was up, and how it ended.
 *
 *   start-panel.exe PROGRAM.exe TITLE
 *
 * Exit status 0 when the window with TITLE appeared and the program ended by itself with status
 * 0 after the close; 1 otherwise. Every wait has a generous bound, and each one ends as soon as
 * its condition holds. */
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <string.h>

struct search {
    DWORD pid;
    HWND window;
};

static BOOL CALLBACK visit(HWND window, LPARAM data)
{
    struct search *search = (struct search *)data;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == search->pid && IsWindowVisible(window) && GetWindow(window, GW_OWNER) == NULL) {
        search->window = window;
        return FALSE;
    }
    return TRUE;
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
    if (argc != 3) {
        fprintf(stderr, "usage: start-panel PROGRAM.exe TITLE\n");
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
    struct search search = {process.dwProcessId, NULL};
    const ULONGLONG deadline = GetTickCount64() + 120000;
    while (search.window == NULL) {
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
        EnumWindows(visit, (LPARAM)&search);
    }
    char title[256] = "";
    GetWindowTextA(search.window, title, sizeof title);
    printf("window: %s\n", title);
    listModules(process.hProcess);

    PostMessageA(search.window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
        printf("still running 120 s after its window was closed\n");
        TerminateProcess(process.hProcess, 1);
        return 1;
    }
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    printf("ended with status %lu after its window was closed\n", exitCode);
    return strcmp(title, argv[2]) == 0 && exitCode == 0 ? 0 : 1;
}
