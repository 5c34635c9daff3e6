#pragma once

// The one owner of a file descriptor: closed when its owner goes, unless handed on. POSIX
// only, as everything in fd/: a header that the window or SendCommand includes must not
// include it, not even through another header.

#include <unistd.h>

#include <utility>

class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    ~UniqueFd() { reset(); }

    UniqueFd(UniqueFd &&other) noexcept : m_fd(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const noexcept { return m_fd; }
    bool valid() const noexcept { return m_fd >= 0; }
    // Hands the descriptor on; this owner no longer closes it.
    int release() noexcept { return std::exchange(m_fd, -1); }
    // Closes the held descriptor (if any) and owns fd from now on. A failed close is not
    // reported: the descriptor is gone either way.
    void reset(int fd = -1) noexcept
    {
        const int old = std::exchange(m_fd, fd);
        if (old >= 0)
            ::close(old);
    }
    // Closes now and returns close()'s result, for the caller who wants to know whether the
    // last bytes got out.
    int close() noexcept
    {
        const int fd = release();
        return fd >= 0 ? ::close(fd) : 0;
    }

private:
    int m_fd = -1;
};
