#pragma once

// While alive, a file's mode refuses root as it refuses any user: the calling thread (the one
// the panel runs on) gives up, from its effective set only, the capabilities that let root
// open whatever it likes, and takes them back at the end. Without root it does nothing, the
// modes apply anyway. For "no permission" cases on a machine where the tests run as root.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class FileModesBindRoot
{
public:
    FileModesBindRoot()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[_LINUX_CAPABILITY_U32S_3];
        for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i)
            lowered[i] = m_saved[i];
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~FileModesBindRoot()
    {
        if (m_lowered)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    FileModesBindRoot(const FileModesBindRoot &) = delete;
    FileModesBindRoot &operator=(const FileModesBindRoot &) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[_LINUX_CAPABILITY_U32S_3]{};
    bool m_lowered = false;
};
