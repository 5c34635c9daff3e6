#pragma once

// What the process asks of the operating system before anything else runs; the program's
// main() calls it first, and so does every test that writes log files the way the panel does.
// One implementation per system beside this header (ProcessSetup_unix.cpp, ProcessSetup_win.cpp).

// A write that the system refuses (a pipe nobody reads, a file past the size limit) must come
// back as a failed write that the log's account can name, never end the process.
void setUpProcess();
