/*
 * Lowers the process-wide soft limit on file size for a scope, leaving the hard limit alone so
 * that the soft one can be raised again.
 */
#include "FileSizeLimit.h"

#include <csignal>
#include <sys/resource.h>

namespace ax::test {

ScopedFileSizeLimit::ScopedFileSizeLimit(uint64_t maxBytes)
{
    previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    previousSoftLimit = limit.rlim_cur;
    limit.rlim_cur = rlim_t(maxBytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(previousSoftLimit);
    setrlimit(RLIMIT_FSIZE, &limit);
    // Restored after the limit, so the signal stays ignored while the cap holds.
    std::signal(SIGXFSZ, previousHandler);
}

}
