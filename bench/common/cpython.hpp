// What the benchmarks need to measure CPython next to us: a shell command's output, and the
// CPython 3.8 interpreter (from PATH, else where pyenv keeps it on these machines).
#pragma once

#include <cstdio>
#include <string>

namespace bench {

inline std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The command that runs CPython 3.8, or "" when there is none.
inline std::string find_python38() {
    for (const char* c : {"python3.8", "/root/.pyenv/versions/3.8.18/bin/python3.8"}) {
        if (run(std::string(c) + " -c \"import sys; print(sys.version_info[:2] == (3, 8))\" 2>/dev/null")
                .rfind("True", 0) == 0)
            return c;
    }
    return {};
}

}  // namespace bench
