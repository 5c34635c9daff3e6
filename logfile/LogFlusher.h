#pragma once

// Puts what the log wrote on the disk on a thread of its own. A flush (fdatasync,
// FlushFileBuffers) waits for the disk: 0.2-2.4 ms on a quiet one, tens of milliseconds while
// another program writes a lot, and the window must go on drawing and reading meanwhile. The
// writes themselves stay on the window's thread, so the records keep their order; only the
// wait for the disk moves. Handles are flushed in the order they were handed over, each
// closed after its flush.

#include "LogFile.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class LogFlusher
{
public:
    // The system's code when the flush failed, or the close after it reported that the last
    // bytes did not get out; else 0. Called on the thread that made the flusher, from its
    // event loop (or from waitForAll()).
    using Done = std::function<void(int error)>;

    LogFlusher() = default;
    // Waits for every flush handed over; what they report is not told any more.
    ~LogFlusher();
    LogFlusher(const LogFlusher &) = delete;
    LogFlusher &operator=(const LogFlusher &) = delete;

    // Hands over a handle of a file that was written, to be put on the disk and closed.
    void flush(LogFile file, Done done);
    // Waits until every flush handed over is done and tells what each reported, now.
    void waitForAll();
    // A handle handed over is not closed yet.
    bool busy() const;

private:
    struct Job
    {
        LogFile file;
        Done done;
        int error = 0;
    };
    void run();
    // Tells what the finished flushes reported, on the thread that made the flusher.
    void tell();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake; // a job came, or the end
    std::condition_variable m_idle; // every job is done
    std::deque<Job> m_queue;        // to flush, in order
    std::deque<Job> m_told;         // flushed, to be told
    bool m_flushing = false;
    bool m_stop = false;
    // Where the outcomes are told: the thread that made the flusher.
    QObject m_context;
    std::thread m_thread; // started with the first flush
};
