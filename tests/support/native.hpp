// What the program does differently on each platform, for the tests' expectations: the bytes of
// a text file it writes (each "\n" as CR LF on Windows) and the variable that names the user's
// home folder. An expectation goes through these, so each platform is held to exactly its own.
#pragma once

#include <string>
#include <string_view>

namespace lingwell_native {

// What a text file the program writes holds for `text` with "\n" line breaks.
inline std::string line_ends(std::string_view text) {
#ifdef _WIN32
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
#else
    return std::string(text);
#endif
}

// The environment variable the program takes the home folder (and so the Documents folder) from.
#ifdef _WIN32
inline constexpr const char* home_variable = "USERPROFILE";
#else
inline constexpr const char* home_variable = "HOME";
#endif

}  // namespace lingwell_native
