/* Runs an uninstaller interactively as an operator would: waits for its confirm page, waits
 * until GO-FILE exists (the test starts the panel meanwhile), presses Uninstall, answers each
 * message box it then shows with its default button (printing the box's text, "box: ..."), and
 * waits for it to end.
 *
 *   drive-uninstaller.exe GO-FILE UNINSTALLER.exe [ARG]...
 *
 * GO-FILE is a Windows path; GO-FILE.page is made once the confirm page shows.
 * Exit status: the uninstaller's; 125 when it could not be started or driven. Every wait has a
 * generous bound and ends as soon as its condition holds. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "find-window.h"

/* A visible top-level window of PID other than EXCEPT, or NULL once the process ended or the
 * bound passed. */
static HWND waitForWindow(HANDLE process, DWORD pid, HWND except, DWORD boundMs)
{
    const ULONGLONG deadline = GetTickCount64() + boundMs;
    while (GetTickCount64() < deadline) {
        HWND found = findWindow(pid, except, FALSE);
        if (found)
            return found;
        if (WaitForSingleObject(process, 100) == WAIT_OBJECT_0)
            return NULL;
    }
    return NULL;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: drive-uninstaller GO-FILE UNINSTALLER.exe [ARG]...\n");
        return 125;
    }
    char commandLine[4096];
    int used = snprintf(commandLine, sizeof commandLine, "\"%s\"", argv[2]);
    for (int i = 3; i < argc && used < (int)sizeof commandLine; ++i)
        used += snprintf(commandLine + used, sizeof commandLine - (size_t)used, " %s", argv[i]);
    STARTUPINFOA startup = {.cb = sizeof startup};
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        printf("CreateProcess failed (Error: %lu)\n", GetLastError());
        return 125;
    }
    HWND page = waitForWindow(process.hProcess, process.dwProcessId, NULL, 120000);
    if (page == NULL) {
        printf("no confirm page within 120 s\n");
        TerminateProcess(process.hProcess, 125);
        return 125;
    }
    char title[256] = "";
    GetWindowTextA(page, title, sizeof title);
    printf("confirm page: %s\n", title);
    fflush(stdout);
    char pageMark[MAX_PATH * 2];
    snprintf(pageMark, sizeof pageMark, "%s.page", argv[1]);
    touch(pageMark);

    const ULONGLONG goDeadline = GetTickCount64() + 600000;
    while (GetFileAttributesA(argv[1]) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount64() > goDeadline || WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) {
            printf("the uninstaller ended, or no go within 600 s\n");
            TerminateProcess(process.hProcess, 125);
            return 125;
        }
    }
    /* The confirm page's Uninstall button is the wizard's Next button, control 1. */
    PostMessageA(page, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), (LPARAM)GetDlgItem(page, 1));
    printf("pressed: Uninstall\n");

    /* Each box it shows (over its own window) is answered with its default button; once the
     * uninstall is done, its page's Close (the same button 1) ends it. */
    const ULONGLONG endDeadline = GetTickCount64() + 300000;
    while (WaitForSingleObject(process.hProcess, 100) != WAIT_OBJECT_0) {
        if (GetTickCount64() > endDeadline) {
            printf("the uninstaller did not end within 300 s\n");
            TerminateProcess(process.hProcess, 125);
            return 125;
        }
        HWND box = findWindow(process.dwProcessId, page, FALSE);
        if (box) {
            GetWindowTextA(box, title, sizeof title);
            printf("box title: %s\n", title);
            printTexts(box, "box");
            fflush(stdout);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            const ULONGLONG boxDeadline = GetTickCount64() + 60000;
            while (IsWindow(box) && IsWindowVisible(box) && GetTickCount64() < boxDeadline)
                Sleep(100);
            continue;
        }
        HWND button = GetDlgItem(page, 1);
        char text[64] = "";
        if (button && IsWindowEnabled(button) && GetWindowTextA(button, text, sizeof text) > 0 &&
            strstr(text, "Close")) {
            printf("pressed: Close\n");
            PostMessageA(page, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), (LPARAM)button);
        }
    }
    DWORD status = 125;
    GetExitCodeProcess(process.hProcess, &status);
    printf("ended with status %lu\n", status);
    return (int)status;
}
