// Holds a file open without sharing it, as a spreadsheet holds the CSV it has open, until its
// standard input ends; says "held" once it holds the file. For tst_logfile_win.
//
//   hold_file PATH

#include <windows.h>

#include <cstdio>
#include <shellapi.h>

int main()
{
    int argc = 0;
    wchar_t **argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv || argc != 2)
        return 2;
    const HANDLE h = ::CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 1;
    std::printf("held\n");
    std::fflush(stdout);
    char c;
    while (std::fread(&c, 1, 1, stdin) == 1) {
    }
    ::CloseHandle(h);
    return 0;
}
