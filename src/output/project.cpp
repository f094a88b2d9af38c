// The generated project of a project state: its generated texts, the diff preview, writing it
// with its catalogs into the output folder, and the backups taken before each write.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "app/i18n.hpp"
#include "app/names.hpp"
#include "catalogs/catalogs.hpp"
#include "model/project_state.hpp"
#include "output/files.hpp"
#include "output/output.hpp"
#include "platform/atomic_file.hpp"
#include "platform/links.hpp"
#include "scanner/scanner.hpp"
#include "text/format.hpp"
#include "text/unicode.hpp"

namespace fs = std::filesystem;

namespace lingwell::output {
namespace {

// Folders that a restore moves the replaced output into; never candidates for a restore.
constexpr std::string_view kReplacedOutputPrefix = ".replaced-output-";
// The backups of earlier versions, named by the local time: older than every UTC-named one.
constexpr std::string_view kBackupPrefix = "output-";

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

// A link in the output's place, or on the way to it from the project's folder below
// Documents/lingwell, would send every write of the copy to wherever it points. A link at
// Documents/lingwell itself is the user's (outputs kept on another disk) and is followed.
void check_output_not_a_link(const ProjectState& state, const fs::path& out) {
    const bool own = state.owns_output_dir(out);
    const auto link = first_link_from(own ? out.parent_path() : out, out);
    if (link)
        throw Error(text::format_named(_("The folder {path} is a symbolic link: nothing of the output is written "
                                         "through it. Remove the link and try again."),
                                       {{"path", path_text(*link)}}));
}

// The backups of a project live in backups/<key> of the application-data folder; a link there
// or below would take the previous output (and a restore's replaced output) elsewhere, or make a
// restore read a folder this program never wrote.
fs::path checked_backup_root(const ProjectState& state) {
    const fs::path root = state.backup_dir();
    const fs::path backups = root.parent_path();
    if (const auto link = first_link_from(backups, root))
        throw Error(text::format_named(_("The backup folder {path} is a symbolic link: no backup is written "
                                         "through it or restored from it. Remove the link and try again."),
                                       {{"path", path_text(*link)}}));
    return root;
}

bool is_skipped_folder_name(std::string_view name) {
    return std::find(scanner::SKIP_DIRS.begin(), scanner::SKIP_DIRS.end(), name) != scanner::SKIP_DIRS.end();
}

// The relative paths of the catalog files the export writes.
std::vector<fs::path> catalog_paths(const OrderedMap<Language>& languages) {
    std::vector<fs::path> paths{fs::path("locale") / "messages.pot"};
    for (const auto& [code, lang] : languages) {
        const std::string folder = catalogs::language_folder_name(lang.code);
        const fs::path dir = fs::path("locale") / path_from_text(folder) / "LC_MESSAGES";
        paths.push_back(dir / "messages.po");
        paths.push_back(dir / "messages.mo");
    }
    return paths;
}

bool is_restore_candidate(const fs::directory_entry& entry) {
    std::error_code ec;
    // A link among the backups is not a backup this program made: it is never read from.
    if (!entry.is_directory(ec) || entry.is_symlink(ec) || platform::is_link(entry.path())) return false;
    // Dot names are a backup still being made, a replaced output or a folder in transit.
    const std::string name = path_text(entry.path().filename());
    if (name.empty() || name[0] == '.') return false;
    // A copy of an output whose Apply was interrupted is neither the old nor the new output.
    const auto manifest = read_manifest(entry.path());
    return !manifest || manifest->complete;
}

// The order of the backups: by name as the platform compares paths, with the local-time names
// of earlier versions ("output-YYYYMMDD-HHMMSS") before every UTC name ("...Z"), whose order a
// change of time zone or daylight-saving time cannot upset.
std::string sort_key(const fs::path& p) {
    std::string name = path_text(p.filename());
    if (name.rfind(kBackupPrefix, 0) == 0 && !name.empty() && name.back() != 'Z')
        name.insert(kBackupPrefix.size(), "0-");
#ifdef _WIN32
    return text::lower(name);
#else
    return name;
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

void remove_quietly(const fs::path& p) { (void)platform::remove_tree(p); }

// Removes the folders below `parent` that an interrupted copy left: temporary names whose
// stem begins with `stem`.
void remove_unfinished_copies(const fs::path& parent, std::string_view stem, const fs::path& keep) {
    std::error_code ec;
    std::vector<fs::path> found;
    std::string base;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = path_text(it->path().filename());
        if (it->path() != keep && platform::is_temporary_name(name, &base) && base.rfind(stem, 0) == 0 &&
            it->is_directory(ec) && !it->is_symlink(ec) && !platform::is_link(it->path()))
            found.push_back(it->path());
    }
    for (const fs::path& p : found) remove_quietly(p);
}

// Copies the output into the backup root under a temporary name, makes the copy durable and
// only then gives it its name: a crash leaves no folder that looks like a backup.
fs::path backup_folder(const ProjectState& state, const fs::path& out) {
    const fs::path root = checked_backup_root(state);
    const std::string name = std::string(kBackupPrefix) + utc_timestamp();
    const fs::path backup = root / path_from_text(name);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(backup, ec)))
        throw Error("Could not create " + path_text(backup) + ": " + std::make_error_code(std::errc::file_exists).message());
    const fs::path partial = platform::temporary_sibling(root / path_from_text("." + name));
    try {
        copy_tree(out, partial);
    } catch (...) {
        remove_quietly(partial);
        throw;
    }
    ec = platform::flush_file_system(partial);
    if (!ec) ec = platform::rename_no_replace(partial, backup);
    if (ec) {
        remove_quietly(partial);
        throw Error("Could not create " + path_text(backup) + ": " + platform::error_text(ec));
    }
    remove_unfinished_copies(root, "." + std::string(kBackupPrefix), backup);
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

fs::path write_generated_project(ProjectState& state, const std::optional<fs::path>& output_dir,
                                 std::vector<catalogs::CatalogProblem>* left_out) {
    fs::path out = output_dir ? *output_dir : state.output_dir();
    // Everything that can refuse the write does so before the old output is touched.
    check_state_paths(state);
    check_output_apart_from_project(state, out);
    OrderedMap<std::string> generated = build_generated_files(state);
    const std::vector<fs::path> catalogs = catalog_paths(state.languages);

    check_output_not_a_link(state, out);

    std::error_code ec;
    if (fs::exists(out, ec)) backup_folder(state, out);
    fs::create_directories(out, ec);
    if (ec) throw Error("Could not create " + path_text(out) + ": " + ec.message());

    // Until the last file is in place the output is marked unfinished: the next load says so,
    // a backup of it is never restored, and the next Apply, which rewrites everything that
    // differs, repairs it. Each file is replaced whole, so every file is the old or the new one.
    const std::optional<OutputManifest> previous = read_manifest(out);
    OutputManifest manifest{previous ? previous->entries : std::set<fs::path>{}, false};
    write_manifest(out, manifest);
    std::vector<fs::path> overlay;
    overlay.reserve(generated.size() + catalogs.size());
    for (const auto& [rel, text] : generated) overlay.push_back(path_from_text(rel).lexically_normal());
    overlay.insert(overlay.end(), catalogs.begin(), catalogs.end());
    std::set<fs::path> written;
    // The whole project folder, so data files, icons and extension modules travel with the
    // rewritten modules. Files already in the output with the same size and modification time
    // are not copied again, which keeps a repeated apply of a large project quick.
    if (!state.single_file_mode && state.root_path && fs::is_directory(*state.root_path, ec))
        sync_tree(*state.root_path, out, is_skipped_folder_name, overlay, manifest.entries, &written);
    for (const auto& [rel, text] : generated) {
        const fs::path target = prepare_write_target(out, path_from_text(rel));
        write_text_file(target, text);
        // The mirror clears what a killed writer left in the folders it walks; without it, here.
        if (state.single_file_mode) platform::remove_stale_temporaries(target);
    }
    for (const fs::path& rel : catalogs) prepare_write_target(out, rel);
    catalogs::export_gettext_catalogs(out, state.languages, catalogs::unique_enabled_strings(state.findings),
                                      catalogs::unique_plural_pairs(state.findings), &state.findings, left_out);
    // The copies were not flushed one by one; one flush of the file system makes them all
    // durable before the output is marked complete.
    if ((ec = platform::flush_file_system(out))) throw Error("Could not write " + path_text(out) + ": " + ec.message());
    written.insert(overlay.begin(), overlay.end());
    for (const fs::path& rel : overlay)
        for (fs::path up = rel.parent_path(); !up.empty(); up = up.parent_path()) written.insert(up);
    write_manifest(out, OutputManifest{std::move(written), true});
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
    check_output_apart_from_project(state, out);
    check_output_not_a_link(state, out);
    fs::path root = checked_backup_root(state);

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
    const std::string stamp = utc_timestamp();
    const std::string incoming_stem = "." + path_text(out.filename()) + ".restoring-";
    fs::path incoming = platform::temporary_sibling(parent / path_from_text(incoming_stem + stamp));
    try {
        copy_tree(chosen, incoming);
    } catch (...) {
        remove_quietly(incoming);
        throw;
    }
    if ((ec = platform::flush_file_system(incoming))) {
        remove_quietly(incoming);
        throw Error("Could not write " + path_text(incoming) + ": " + ec.message());
    }

    std::optional<fs::path> aside;
    bool moved = false;
    if (fs::exists(fs::symlink_status(out, ec))) {
        // Where the system can, the two folders swap places in one step, so the output folder
        // is the old or the restored one at every moment; the old one then leaves for the
        // backup root under its own name.
        if (!platform::exchange_paths(incoming, out)) {
            const fs::path replaced = unused_name(parent, "." + path_text(out.filename()) + ".replaced-" + stamp);
            fs::rename(incoming, replaced, ec);
            const fs::path old = ec ? incoming : replaced;
            aside = unused_name(root, std::string(kReplacedOutputPrefix) + stamp);
            fs::rename(old, *aside, ec);
            if (ec) {
                try {
                    copy_tree(old, *aside);
                    remove_quietly(old);
                } catch (...) {
                    // The replaced output stays beside the output folder, under its dot name.
                    remove_quietly(*aside);
                }
            }
            remove_unfinished_copies(parent, incoming_stem, {});
            return chosen;
        }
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
            ec = platform::remove_tree(out);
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
    remove_unfinished_copies(parent, incoming_stem, {});
    return chosen;
}

void check_project_root(const fs::path& root) {
    const fs::path outputs = documents_dir() / path_from_text(DOCUMENTS_OUTPUT_FOLDER_NAME);
    if (path_within(root, outputs))
        throw Error(text::format_named(
            _("The folder {path} lies inside Lingwell's output folder {folder}: it is a generated copy, which the next "
              "Apply may replace or remove. Load the original project instead."),
            {{"path", path_text(root)}, {"folder", path_text(outputs)}}));
    const fs::path backups = app_data_dir() / "backups";
    if (path_within(root, backups))
        throw Error(text::format_named(
            _("The folder {path} lies inside Lingwell's backup folder {folder}: a backup is never edited or applied. "
              "Restore it, or copy it elsewhere and load the copy."),
            {{"path", path_text(root)}, {"folder", path_text(backups)}}));
}

std::optional<std::string> interrupted_apply_notice(const ProjectState& state) {
    if (!state.root_path) return std::nullopt;
    const fs::path out = state.output_dir();
    const auto manifest = read_manifest(out);
    if (!manifest || manifest->complete) return std::nullopt;
    return text::format_named(_("The last Apply into {path} did not finish (the program ended or the disk filled "
                                "up): each file there is either the old or the new version. Apply again to "
                                "complete it, or restore the latest backup."),
                              {{"path", path_text(out)}});
}

}  // namespace lingwell::output
