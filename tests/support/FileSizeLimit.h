#pragma once

// Lowers this process's file-size limit (RLIMIT_FSIZE) for as long as it lives: writes past it
// fail with EFBIG, a write that crosses it is cut short, as on a disk that fills up. No root
// and no mount needed. SIGXFSZ must be ignored (setUpProcess()), as in the program.

#include <sys/resource.h>

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool isValid() const { return m_ok; }
    // The limit as it was before; the space comes back.
    void lift()
    {
        if (m_ok)
            ::setrlimit(RLIMIT_FSIZE, &m_saved);
        m_ok = false;
    }

private:
    rlimit m_saved{};
    bool m_ok = false;
};
