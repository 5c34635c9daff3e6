/*
 * Syncs and closes log files on one worker thread, started by the first flush. Jobs move from
 * m_queue through run() to m_told, and tell() then runs their callbacks on m_context's thread. One
 * mutex guards both queues and the flags.
 */
#include "LogFlusher.h"

#include <utility>

LogFlusher::~LogFlusher()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join(); // flushes what is queued first: the records must reach the disk
}

void LogFlusher::flush(LogFile file, Done done)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(Job{std::move(file), std::move(done)});
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void LogFlusher::waitForAll()
{
    {
        std::unique_lock lock(m_mutex);
        // The queue is already empty while its last job is syncing, so m_flushing must be checked
        // too.
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_flushing; });
    }
    tell();
}

bool LogFlusher::busy() const
{
    std::lock_guard lock(m_mutex);
    return !m_queue.empty() || m_flushing;
}

void LogFlusher::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty())
            return; // m_stop, with nothing left to flush
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        m_flushing = true;
        // Unlocked during the disk wait, so flush() and busy() need not wait for it.
        lock.unlock();
        job.error = job.file.sync();
        // Closes even after a failed sync, whose error takes precedence.
        if (const int closed = job.file.close(); !job.error)
            job.error = closed;
        lock.lock();
        m_flushing = false;
        m_told.push_back(std::move(job));
        if (m_queue.empty())
            m_idle.notify_all();
        QMetaObject::invokeMethod(&m_context, [this] { tell(); }, Qt::QueuedConnection);
    }
}

void LogFlusher::tell()
{
    std::deque<Job> told;
    {
        std::lock_guard lock(m_mutex);
        // Swapped out so callbacks run unlocked and may call flush(); a later queued tell() finds
        // nothing left.
        told.swap(m_told);
    }
    for (Job &job : told)
        if (job.done)
            job.done(job.error);
}
