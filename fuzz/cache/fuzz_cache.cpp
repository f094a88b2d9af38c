// libFuzzer entry for the review cache: the streaming reader and the generic JSON reader with
// load_cache_json must agree on every text (the same records, or the same failure having
// assigned the same fields), and a cache that was read is written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "model/cache_codec.hpp"
#include "model/project_state.hpp"
#include "text/utf8.hpp"

using namespace lingwell;

namespace {

bool same_records(const ProjectState& a, const ProjectState& b) {
    return a.files == b.files && a.findings == b.findings && a.languages == b.languages &&
           a.current_language_code == b.current_language_code && a.last_output_dir == b.last_output_dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!text::is_valid_utf8(text)) {
        // Such a file is refused before either reader sees it; the streaming reader must still
        // survive it.
        ProjectState state;
        try {
            cache_codec::read(text, state);
        } catch (const Error&) {
        }
        return 0;
    }
    ProjectState streamed, generic;
    std::string streamed_error, generic_error;
    bool streamed_ok = true;
    try {
        cache_codec::read(text, streamed);
    } catch (const Error& e) {
        streamed_ok = false;
        streamed_error = e.what();
    }
    try {
        generic.load_cache_json(json::parse(text));
    } catch (const json::ParseError& e) {
        // The streaming reader says which file it was reading; the JSON reader's words follow.
        generic_error = std::string("The review cache cannot be read: it is not valid JSON (") + e.what() + ")";
    } catch (const Error& e) {
        generic_error = e.what();
    }
    fuzz::check(streamed_error == generic_error, "the readers fail differently: \"" + streamed_error + "\" / \"" +
                                                     generic_error + "\"");
    fuzz::check(same_records(streamed, generic), "the readers assigned different records");
    if (!streamed_ok) return 0;

    std::string written;
    try {
        written = cache_codec::write(streamed);
    } catch (const Error&) {
        return 0;  // text that is not UTF-8 cannot be written; load_for_root refuses such a file
    }
    ProjectState back;
    cache_codec::read(written, back);
    fuzz::check(same_records(streamed, back), "a written cache reads back differently");
    fuzz::check(cache_codec::write(back) == written, "a second write differs from the first");
    return 0;
}
