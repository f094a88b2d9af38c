// libFuzzer entry for the Python parser: any bytes must give a tree or a parser failure, never
// a crash, hang or sanitizer report; a tree must survive every traversal the callers use.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pyast/pyast.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        lingwell::pyast::Module m = lingwell::pyast::parse_module(text);
        std::size_t bytes = 0;
        for (lingwell::pyast::Node* n : m.walk()) {
            if (n != &m.root() && n->parent == nullptr) __builtin_trap();
            if (auto seg = m.source_segment(*n)) bytes += seg->size();
            if (const auto* c = n->constant()) bytes += c->repr().size();
        }
        bytes += lingwell::pyast::to_json(m.root()).size();
        if (bytes == static_cast<std::size_t>(-1)) __builtin_trap();
    } catch (const lingwell::pyast::SyntaxError&) {
    } catch (const lingwell::pyast::ValueError&) {
    }
    return 0;
}
