// Test tool: prints, for each file, one line "FILE<TAB>RESULT" where RESULT is the tree as JSON,
// "error CLASS LINE: MESSAGE" for a failure, or "skip: not UTF-8"; the same format as
// tests/tools/ast_dump.py prints from CPython.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <unicode/utf8.h>

#include "pyast/pyast.hpp"

namespace {

bool valid_utf8(const std::string& s) {
    std::int32_t i = 0;
    const auto n = static_cast<std::int32_t>(s.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(s.data(), i, n, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        std::cout << argv[i] << '\t';
        if (!valid_utf8(text)) {
            std::cout << "skip: not UTF-8\n";
            continue;
        }
        try {
            lingwell::pyast::Module m = lingwell::pyast::parse_module(text);
            std::cout << lingwell::pyast::to_json(m.root()) << '\n';
        } catch (const lingwell::pyast::SyntaxError& e) {
            std::cout << "error " << e.class_name() << ' ' << e.line() << ": " << e.message()
                      << '\n';
        } catch (const lingwell::pyast::ValueError& e) {
            std::cout << "error ValueError 0: " << e.what() << '\n';
        }
    }
    return 0;
}
