// The review cache's own streaming writer and reader. The cache is the program's largest file
// (every source text of a project), so it is written straight from the state and read straight
// into records, without an intermediate JSON tree; the text is exactly what the generic JSON
// writer gives, and the reader accepts exactly what the generic JSON reader accepts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lingwell {

class ProjectState;

namespace cache_codec {

// The cache text ("\n" line breaks) as json.dumps(cache, indent=2, ensure_ascii=False) writes
// it, with lone surrogates as \uXXXX escapes. Throws lingwell::Error for text that is not UTF-8.
std::string write(const ProjectState& state);

// Fills files, findings, languages, current_language_code and last_output_dir of `state` from
// cache text, in that order. A JSON syntax error changes nothing; a member or record that does
// not fit fails after the members before it have been assigned. Throws lingwell::Error.
void read(std::string_view text, ProjectState& state);

// The member "root_path" of cache text as written (the first one found), read without the
// rest of the file; none when it is missing, not a string, or the text breaks off before it.
std::optional<std::string> stored_root_path(std::string_view text);

}  // namespace cache_codec
}  // namespace lingwell
