// libFuzzer entry for the scanner's rules and the rewrite that Apply performs: a module that
// parses is scanned as a one-file project with every rule, all its findings are enabled (the
// plural form where one is proposed), and the generated module is built, as the diff preview
// and Apply do. The scanner's spans never overlap, the generated module still parses, holds one
// marked block, and a second Apply without findings leaves it as it is. Whether CPython still
// compiles it is checked outside the fuzz loop, over this corpus (tests/output/corpus_test.cpp).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "output/output.hpp"
#include "pyast/pyast.hpp"
#include "scanner/scanner.hpp"

namespace fs = std::filesystem;
using namespace lingwell;

namespace {

const fs::path& module_path() {
    static const fs::path path = [] {
        const fs::path dir = fuzz::temp_home().parent_path() / "project";
        fs::create_directories(dir);
        return dir / "module.py";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Only modules that parse reach the rewrite; the parser has a target of its own.
    try {
        (void)pyast::parse_module(text);
    } catch (const pyast::SyntaxError&) {
        return 0;
    } catch (const pyast::ValueError&) {
        return 0;
    }
    std::ofstream(module_path(), std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(size));
    scanner::ProjectScanResult scan;
    try {
        scan = scanner::scan_project_with_threads(1, module_path(), true);
    } catch (const Error&) {
        return 0;  // not UTF-8: the scan names the file and stops
    }
    if (scan.files.size() != 1) return 0;
    const std::string& source = scan.files.begin()->second;
    for (StringFinding& f : scan.findings) {
        f.enabled = true;
        f.is_plural = !f.plural_replacement.empty();
    }
    std::string generated;
    try {
        generated = output::apply_replacements_to_text(source, scan.findings);
    } catch (const output::SpanError& e) {
        fuzz::fail(std::string("the scanner's spans cannot be spliced: ") + e.what());
    }
    if (scan.findings.empty()) {
        fuzz::check(generated == source, "a module without findings was changed");
        return 0;
    }
    try {
        (void)pyast::parse_module(generated);
    } catch (const pyast::SyntaxError& e) {
        fuzz::fail("the generated module does not parse: " + e.message() + " at line " + std::to_string(e.line()) +
                   "\n" + generated);
    }
    fuzz::check(output::has_existing_bootstrap_block(generated), "the generated module holds no marked block");
    fuzz::check(output::apply_replacements_to_text(generated, {}) == generated, "a second Apply changed the module");
    (void)output::unified_diff_for_file("module.py", source, generated);
    return 0;
}
