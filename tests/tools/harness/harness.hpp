// Command registry of the test-only lingwell-harness: each cmd_*.cpp file registers its
// commands with a static Registration, so adding a command never touches main.cpp.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace harness {

using Args = std::vector<std::string>;
// A command returns the process exit status; it writes its result to stdout.
using Command = std::function<int(const Args&)>;

struct Registration {
    Registration(std::string name, std::string usage, Command run);
};

}  // namespace harness
