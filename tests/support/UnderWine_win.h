#pragma once

// Whether this Windows program runs under Wine rather than on Windows: Wine's ntdll exports
// wine_get_version. A test of what Wine cannot show (a busy port, a failed write) skips there
// with its reason.

#include <windows.h>

inline bool underWine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}
