// <sys/wait.h> for the Windows build of the tests: the exit-status macros of popen and system
// come from support/posix.hpp, which the Windows build includes into every test source.
#pragma once
#include "support/posix.hpp"
