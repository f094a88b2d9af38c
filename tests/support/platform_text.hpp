// What the program writes on this platform where the Linux build writes a line feed or a "/":
// the Windows build writes text files with CR LF and names relative paths with backslashes.
// Tests state their expectations in the Linux form and pass them through these, so the Linux
// expectations stay as they are and the Windows ones are exact.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform_text {

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// `text` with each line feed written as this platform's line end.
inline std::string line_ends(std::string_view text) {
    std::string out;
    out.reserve(text.size() + (kWindows ? text.size() / 16 : 0));
    for (char c : text) {
        if (kWindows && c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A relative path given with "/" as the program names it here.
inline std::string separators(std::string_view generic) {
    std::string out(generic);
    if (kWindows)
        for (char& c : out)
            if (c == '/') c = '\\';
    return out;
}

// A list of them (named apart: a braced pair of texts would also make one string_view).
inline std::vector<std::string> relative_paths(const std::vector<std::string>& generic) {
    std::vector<std::string> out;
    out.reserve(generic.size());
    for (const std::string& g : generic) out.push_back(separators(g));
    return out;
}

}  // namespace platform_text
