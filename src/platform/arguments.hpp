// The program's command line in UTF-8. On Windows `main`'s argv is in the ANSI code page, which
// cannot hold every file name, so the arguments are read again from the wide command line.
#pragma once

#include <string>
#include <vector>

namespace lingwell::platform {

class Utf8Arguments {
public:
    Utf8Arguments(int argc, char** argv);
    Utf8Arguments(const Utf8Arguments&) = delete;
    Utf8Arguments& operator=(const Utf8Arguments&) = delete;

    int argc() const { return static_cast<int>(args_.size()); }
    // Null-terminated, as main's argv; valid while this object lives.
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> args_;
    std::vector<char*> pointers_;
};

}  // namespace lingwell::platform
