// The command line in UTF-8: as given on POSIX systems, from the wide command line on Windows.
#include "platform/arguments.hpp"

#include "platform/windows_text.hpp"

#ifdef _WIN32
#include <shellapi.h>
#endif

namespace lingwell::platform {

Utf8Arguments::Utf8Arguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) args_.push_back(detail::narrow(wide[i]));
        LocalFree(wide);
    }
    if (args_.empty())
#endif
        args_.assign(argv, argv + argc);
    for (auto& a : args_) pointers_.push_back(a.data());
    pointers_.push_back(nullptr);
}

}  // namespace lingwell::platform
