// The generated output of a project: the gettext bootstrap block and its insertion, applying
// the accepted findings to the source texts, the unified diff preview, writing the generated
// project with its catalogs, and the backups of earlier output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogs/catalogs.hpp"
#include "model/records.hpp"
#include "text/error.hpp"
#include "text/ordered_map.hpp"

namespace lingwell {
class ProjectState;
namespace pyast {
class Module;
}
}  // namespace lingwell

namespace lingwell::output {

// ---------------------------------------------------------------------------------------------
// Bootstrap block
// ---------------------------------------------------------------------------------------------

// The block text for one module, built from its source before any replacement: the imports
// always, and each other piece only when the module does not provide it (or when an emitted
// piece reads it). `package_depth` is the number of folders between the output's top folder
// and the module, so the catalog folder line finds the output's top `locale` folder. A source
// that does not parse gets the full block. Never empty; ends in "\n\n".
std::string gettext_bootstrap_for_text(std::string_view source_text, bool needs_plural = false,
                                       std::size_t package_depth = 0);

// The full block, every piece emitted.
std::string gettext_bootstrap(bool needs_plural = false, std::size_t package_depth = 0);

// The catalog folder line of the block for a module `package_depth` folders below the top.
std::string locale_dir_line(std::size_t package_depth);

// Presence checks over every node of a parsed module, at any depth.
bool has_function_def(const pyast::Module& tree, std::string_view name);
bool has_name_assignment(const pyast::Module& tree, std::string_view name);
bool has_gettext_underscore_binding(const pyast::Module& tree);

// ---------------------------------------------------------------------------------------------
// Bootstrap insertion (positions are byte offsets of the UTF-8 text)
// ---------------------------------------------------------------------------------------------

inline constexpr std::string_view BOOTSTRAP_BEGIN_MARKER = "# lingwellation insertion begins";
inline constexpr std::string_view BOOTSTRAP_END_MARKER = "# lingwellation translation ends";

// The block framed by the begin and end marker lines, followed by one empty line.
std::string marked_gettext_bootstrap(std::string_view bootstrap);
// Whether the text holds a begin-marker line and, further down, an end-marker line.
bool has_existing_bootstrap_block(std::string_view source_text);
// Where the marked block goes: after the last `from __future__` import, else after a leading
// docstring, else after a shebang line and coding comments; a statement that continues past
// that line is kept whole.
std::size_t bootstrap_insert_offset(std::string_view source_text);
// The text with the marked block inserted. A text that already holds a marked block keeps it;
// only the `_n` binding is added to it when `bootstrap` binds `_n` and the block lacks it.
std::string insert_gettext_bootstrap(std::string_view source_text, std::string_view bootstrap);

// ---------------------------------------------------------------------------------------------
// Applying replacements
// ---------------------------------------------------------------------------------------------

// A finding's span that cannot be spliced (inverted, outside the text, or overlapping another
// enabled finding). what() names the file and the finding ids.
class SpanError : public Error {
public:
    SpanError(std::string file_path, std::vector<std::int64_t> ids, std::string message)
        : Error(std::move(message)), file_path_(std::move(file_path)), ids_(std::move(ids)) {}
    const std::string& file_path() const { return file_path_; }
    const std::vector<std::int64_t>& finding_ids() const { return ids_; }

private:
    std::string file_path_;
    std::vector<std::int64_t> ids_;
};

// Byte offset of (line from 1, column in UTF-8 bytes) in `text`, clamped into the text: a line
// past the last gives the end, a column past its line gives the next line's start, a column
// inside a character gives that character's start.
std::size_t line_col_to_offset(std::string_view text, std::int64_t line, std::int64_t col);

// The generated text of one module: the replacement code of every enabled finding spliced over
// its literal, and the marked bootstrap block inserted when at least one finding is enabled.
// A module without enabled findings comes back unchanged. Throws SpanError when an enabled
// finding's span cannot be spliced.
std::string apply_replacements_to_text(std::string_view source_text,
                                       const std::vector<StringFinding>& findings);

// ---------------------------------------------------------------------------------------------
// Generated project, diff and backups
// ---------------------------------------------------------------------------------------------

// Relative path of each scanned source to its generated text, in the order of the state's
// files. Throws SpanError for the first file whose findings cannot be spliced.
OrderedMap<std::string> build_generated_files(const ProjectState& state);

// The unified diff of one file ("--- original/REL", "+++ generated/REL", three lines of
// context), applicable with `patch -p1`; empty when the texts are equal.
std::string unified_diff_for_file(std::string_view rel_path, std::string_view before,
                                  std::string_view after);

// The diffs of every changed source joined by a line feed, or the translated "No changes.".
std::string build_full_diff(const ProjectState& state);

// Writes the generated project into `output_dir`, by default the state's output folder
// (backing up an existing one into the state's backup folder first): in folder mode a copy of
// the whole project folder (the folders discovery skips left out, symbolic links copied as
// links, unchanged files not copied again), then every generated source and the catalogs over
// it; in single-file mode the one generated source and the catalogs. Every file is replaced
// whole (a new file renamed over the old one), so after a crash or a failure each file is the
// old or the new one, and the output's record (see files.hpp) says the Apply did not finish
// until it did. Only what an earlier Apply wrote is removed. No write goes through a symbolic
// link inside the output folder or on the way to it below Documents/lingwell; such a link is
// refused. Records the folder as `last_output_dir`, saves the review cache and returns the
// folder. Nothing is written when a relative path is unsafe, a span cannot be spliced, or the
// output folder overlaps the project folder. Catalog entries written untranslated because
// msgfmt would refuse them are added to `left_out` when given.
std::filesystem::path write_generated_project(ProjectState& state,
                                              const std::optional<std::filesystem::path>& output_dir = std::nullopt,
                                              std::vector<catalogs::CatalogProblem>* left_out = nullptr);

// Copies the output folder into a new folder "output-<UTC stamp>" of the backup root and returns
// it; none when there is no output folder. The copy is made under a temporary dot name and only
// renamed once complete; a link at the backup root or on the way to it is refused.
std::optional<std::filesystem::path> backup_existing_output(const ProjectState& state);

// Replaces the output folder with the newest backup and returns the backup used; none when
// there is no backup. Backups still being made, replaced outputs and copies of an interrupted
// output are never taken. The current output is only moved aside once the copy is complete.
std::optional<std::filesystem::path> restore_latest_backup(const ProjectState& state);

// Fails (lingwell::Error saying why) when `root`, a project file or folder about to be loaded,
// lies inside a folder the tool writes: the generated outputs (Documents/lingwell) or the
// backups. An Apply of such a project would overwrite or remove generated files or backups.
void check_project_root(const std::filesystem::path& root);

// The text telling that the last Apply into the state's output folder did not finish; none when
// it finished or there is no output.
std::optional<std::string> interrupted_apply_notice(const ProjectState& state);

// Fails (lingwell::Error) when a relative path from the project state is unusable below a base
// folder: empty, absolute, with a drive or root, or with a ".." component.
void check_relative_path(std::string_view rel_path);

}  // namespace lingwell::output
