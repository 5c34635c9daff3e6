#pragma once

// What the process asks of the operating system before anything else runs; the program's
// main() calls it first, and so does every test that writes log files the way the panel does.
// One implementation per system beside this header (ProcessSetup_unix.cpp, ProcessSetup_win.cpp).

// A write that the system refuses (a pipe nobody reads, a file past the size limit) must come
// back as a failed write that the log's account can name, never end the process.
void setUpProcess();

// A request to end from outside (SIGTERM at shutdown, SIGHUP at logout, SIGINT from Ctrl+C)
// ends the panel the way closing its window does, through the event loop, so that the log file
// is left with whole records only. Call once the application object exists. On Windows the
// session's end reaches the application as its own quit, so there is nothing to set up.
void quitOnEndSignals();
