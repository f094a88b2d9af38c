// <sys/resource.h> for the Windows build of the tests: Windows caps no address space per
// process, so setrlimit fails and a test that needs it is left out under Wine
// (tests/windows/wine-exclusions.txt).
#pragma once
#include <cerrno>

using rlim_t = unsigned long long;
struct rlimit {
    rlim_t rlim_cur;
    rlim_t rlim_max;
};
#define RLIMIT_AS 9
inline int setrlimit(int, const rlimit*) {
    errno = ENOSYS;
    return -1;
}
#ifndef _SC_PAGESIZE
#define _SC_PAGESIZE 30
inline long sysconf(int) { return 4096; }
#endif
