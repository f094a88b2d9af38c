// The generated project of a project state: its generated texts, the diff preview, writing it
// with its catalogs into the output folder, and the backups taken before each write.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "app/i18n.hpp"
#include "catalogs/catalogs.hpp"
#include "model/project_state.hpp"
#include "output/files.hpp"
#include "output/output.hpp"
#include "scanner/scanner.hpp"
#include "text/unicode.hpp"

namespace fs = std::filesystem;

namespace lingwell::output {
namespace {

// Folders that a restore moves the replaced output into; never candidates for a restore.
constexpr std::string_view kReplacedOutputPrefix = ".replaced-output-";

fs::path path_from_text(std::string_view text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

// The project's own sources must never be written over or deleted: refuse an output folder
// that is the project folder, lies inside it or holds it.
void check_output_apart_from_project(const ProjectState& state, const fs::path& out) {
    if (!state.root_path) return;
    const fs::path& root = *state.root_path;
    if (path_within(out, root) || path_within(root, out)) {
        throw Error("The output folder " + path_text(out) + " overlaps the project at " + path_text(root) +
                    ": writing or restoring there would overwrite the project's own files. Load the "
                    "original project instead of a generated output.");
    }
}

void check_state_paths(const ProjectState& state) {
    for (const auto& [rel, text] : state.files) check_relative_path(rel);
    for (const auto& [code, lang] : state.languages) catalogs::language_folder_name(code);
}

// A link in the output's place would send every write of the copy to wherever it points.
void check_output_not_a_link(const fs::path& out) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(out, ec)))
        throw Error("The output folder " + path_text(out) +
                    " is a symbolic link: nothing is written through it. Remove the link and apply again.");
}

bool is_skipped_folder_name(std::string_view name) {
    return std::find(scanner::SKIP_DIRS.begin(), scanner::SKIP_DIRS.end(), name) != scanner::SKIP_DIRS.end();
}

// The catalog files the export writes, made safe to write: no link on the way or in place.
void prepare_catalog_targets(const fs::path& out, const OrderedMap<Language>& languages) {
    prepare_write_target(out, fs::path("locale") / "messages.pot");
    for (const auto& [code, lang] : languages) {
        const std::string folder = catalogs::language_folder_name(lang.code);
        const fs::path dir = fs::path("locale") / path_from_text(folder) / "LC_MESSAGES";
        prepare_write_target(out, dir / "messages.po");
        prepare_write_target(out, dir / "messages.mo");
    }
}

bool is_restore_candidate(const fs::directory_entry& entry) {
    std::error_code ec;
    // A link among the backups is not a backup this program made: it is never read from.
    if (!entry.is_directory(ec) || entry.is_symlink(ec)) return false;
    std::string name = path_text(entry.path().filename());
    return name.rfind(kReplacedOutputPrefix, 0) != 0;
}

std::string sort_key(const fs::path& p) {
#ifdef _WIN32
    std::string out;
    for (const auto& part : p) {
        out += text::lower(path_text(part));
        out += '\x01';  // component boundary, below every character of a name
    }
    return out;
#else
    return path_text(p);
#endif
}

// A free name below `parent` made of `stem` and, when taken, a counter.
fs::path unused_name(const fs::path& parent, const std::string& stem) {
    std::error_code ec;
    fs::path candidate = parent / path_from_text(stem);
    for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n)
        candidate = parent / path_from_text(stem + "-" + std::to_string(n));
    return candidate;
}

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

fs::path backup_folder(const ProjectState& state, const fs::path& out) {
    std::error_code ec;
    fs::path root = state.backup_dir();
    fs::create_directories(root, ec);
    if (ec) throw Error("Could not create " + path_text(root) + ": " + ec.message());
    fs::path backup = root / path_from_text("output-" + local_timestamp());
    copy_tree(out, backup);
    return backup;
}

}  // namespace

void check_relative_path(std::string_view rel_path) {
    auto refuse = [rel_path](const char* why) {
        throw Error("Cannot write the source \"" + std::string(rel_path) + "\": its path " + why +
                    ". Only paths relative to the project folder that stay inside it can be written.");
    };
    if (rel_path.empty()) refuse("is empty");
    if (rel_path.find('\0') != std::string_view::npos) refuse("holds a NUL character");
    fs::path p = path_from_text(rel_path);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) refuse("is absolute");
    for (const auto& part : p)
        if (part == "..") refuse("climbs out of the folder with \"..\"");
    fs::path normal = p.lexically_normal();
    if (normal.empty() || normal == "." || !normal.has_filename()) refuse("names no file");
}

OrderedMap<std::string> build_generated_files(const ProjectState& state) {
    std::unordered_map<std::string_view, std::vector<StringFinding>> by_file;
    for (const auto& f : state.findings)
        if (state.files.contains(f.file_path)) by_file[f.file_path].push_back(f);
    OrderedMap<std::string> generated;
    generated.reserve(state.files.size());
    static const std::vector<StringFinding> none;
    for (const auto& [rel, text] : state.files) {
        auto it = by_file.find(rel);
        generated.insert_or_assign(rel, apply_replacements_to_text(text, it == by_file.end() ? none : it->second));
    }
    return generated;
}

std::string build_full_diff(const ProjectState& state) {
    OrderedMap<std::string> generated = build_generated_files(state);
    std::string out;
    bool any = false;
    for (const auto& [rel, after] : generated) {
        std::string diff = unified_diff_for_file(rel, state.files.at(rel), after);
        if (diff.empty()) continue;
        if (any) out += '\n';
        out += diff;
        any = true;
    }
    return any ? out : _("No changes.");
}

fs::path write_generated_project(ProjectState& state, const std::optional<fs::path>& output_dir) {
    fs::path out = output_dir ? *output_dir : state.output_dir();
    // Everything that can refuse the write does so before the old output is touched.
    check_state_paths(state);
    check_output_apart_from_project(state, out);
    OrderedMap<std::string> generated = build_generated_files(state);

    check_output_not_a_link(out);

    std::error_code ec;
    if (fs::exists(out, ec)) backup_folder(state, out);
    fs::create_directories(out, ec);
    if (ec) throw Error("Could not create " + path_text(out) + ": " + ec.message());
    // The whole project folder, so data files, icons and extension modules travel with the
    // rewritten modules. Files already in the output with the same size and modification time
    // are not copied again, which keeps a repeated apply of a large project quick.
    if (!state.single_file_mode && state.root_path && fs::is_directory(*state.root_path, ec)) {
        std::vector<fs::path> overlay;
        overlay.reserve(generated.size());
        for (const auto& [rel, text] : generated) overlay.push_back(path_from_text(rel));
        sync_tree(*state.root_path, out, is_skipped_folder_name, overlay);
    }
    for (const auto& [rel, text] : generated) write_text_file(prepare_write_target(out, path_from_text(rel)), text);
    prepare_catalog_targets(out, state.languages);
    catalogs::export_gettext_catalogs(out, state.languages, catalogs::unique_enabled_strings(state.findings),
                                      catalogs::unique_plural_pairs(state.findings), &state.findings);
    state.last_output_dir = out;
    state.save();
    return out;
}

std::optional<fs::path> backup_existing_output(const ProjectState& state) {
    fs::path out = state.output_dir();
    std::error_code ec;
    if (!fs::exists(out, ec)) return std::nullopt;
    return backup_folder(state, out);
}

std::optional<fs::path> restore_latest_backup(const ProjectState& state) {
    fs::path out = state.output_dir();
    fs::path root = state.backup_dir();
    check_output_apart_from_project(state, out);

    std::vector<fs::path> backups;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (is_restore_candidate(*it)) backups.push_back(it->path());
    if (ec) throw Error("Could not read " + path_text(root) + ": " + ec.message());
    if (backups.empty()) return std::nullopt;
    const fs::path chosen = *std::max_element(backups.begin(), backups.end(), [](const fs::path& a, const fs::path& b) {
        return sort_key(a) < sort_key(b);
    });

    // The copy is made in full beside the output before the current output is moved aside, so
    // a failure at any step leaves a usable output folder.
    fs::path parent = out.parent_path();
    fs::create_directories(parent, ec);
    if (ec) throw Error("Could not create " + path_text(parent) + ": " + ec.message());
    std::string stamp = local_timestamp();
    fs::path incoming = unused_name(parent, "." + path_text(out.filename()) + ".restoring-" + stamp);
    try {
        copy_tree(chosen, incoming);
    } catch (...) {
        remove_quietly(incoming);
        throw;
    }

    std::optional<fs::path> aside;
    bool moved = false;
    if (fs::exists(fs::symlink_status(out, ec))) {
        aside = unused_name(root, std::string(kReplacedOutputPrefix) + stamp);
        fs::rename(out, *aside, ec);
        if (!ec) {
            moved = true;
        } else {
            // Another file system: keep a full copy first, then clear the old place.
            try {
                copy_tree(out, *aside);
            } catch (...) {
                remove_quietly(*aside);
                remove_quietly(incoming);
                throw;
            }
            fs::remove_all(out, ec);
            if (ec) {
                remove_quietly(incoming);
                throw Error("Could not remove the output folder " + path_text(out) + ": " + ec.message() +
                            ". Its previous contents are kept in " + path_text(*aside) + ".");
            }
        }
    }
    fs::rename(incoming, out, ec);
    if (ec) {
        std::error_code back;
        if (moved) fs::rename(*aside, out, back);
        remove_quietly(incoming);
        std::string kept = (!moved && aside) ? " Its previous contents are kept in " + path_text(*aside) + "." : "";
        throw Error("Could not restore the backup into " + path_text(out) + ": " + ec.message() + "." + kept);
    }
    return chosen;
}

}  // namespace lingwell::output
