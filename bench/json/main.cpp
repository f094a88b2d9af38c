// Times parse + dump of a synthetic review cache (about 30 MB: 5,000 source files, 20,000
// findings, 3 languages of 20,000 translations) against CPython's json.load + json.dump of the
// same file, and again at twice the size to show the growth.
// Usage: bench_json [scale]   (needs python3 on PATH for the comparison)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "text/json.hpp"

namespace json = lingwell::json;
using Clock = std::chrono::steady_clock;

namespace {

// Dumps a generated document to cache.json, lets our code and then CPython load it and write it
// back, and compares both outputs byte for byte with the original text. The whole sequence runs at
// the base scale and at twice that, and the first total is kept to compute the growth. Our timing
// covers reading and writing the file as well as parse and dump, because the Python script is
// timed over the same work. The scratch folder has a fixed name and is removed at the end.
std::string source_text(int i) {
    std::string s = "# -*- coding: utf-8 -*-\n\"\"\"Module " + std::to_string(i) + ".\"\"\"\nimport wx\n\n";
    // The text mixes what a JSON string must escape (quotes, backslashes, tabs, CR and LF) with
    // two-byte UTF-8 that passes through. A backslash followed by a quote in the source becomes
    // four characters in the JSON.
    for (int k = 0; k < 40; ++k) {
        s += "    label_" + std::to_string(k) + " = wx.StaticText(self, label=\"Caf\xC3\xA9 \\\"" +
             std::to_string(k) + "\\\" r\xC3\xA9sum\xC3\xA9\")\n\tself.SetTitle('Title')\r\n";
    }
    return s;
}

// All three counts grow with scale, so the proportions hold: 20,000 findings over 5,000 files is
// four findings per file at any scale, spread by i % files.
json::Value make_document(int scale) {
    const int files = 5000 * scale;
    const int findings = 20000 * scale;
    const int translations = 20000 * scale;
    json::Object root;
    root["root_path"] = json::Value("/home/user/projects/big-app");
    root["single_file_mode"] = json::Value(false);
    json::Object file_map;
    file_map.reserve(static_cast<std::size_t>(files));
    for (int i = 0; i < files; ++i)
        file_map["pkg/module_" + std::to_string(i) + ".py"] = json::Value(source_text(i));
    root["files"] = json::Value(std::move(file_map));
    json::Array list;
    list.reserve(static_cast<std::size_t>(findings));
    for (int i = 0; i < findings; ++i) {
        json::Object f;
        std::string text = "Open the file number " + std::to_string(i) + " \xE2\x80\x94 now";
        f["id"] = json::Value(i + 1);
        f["file_path"] = json::Value("pkg/module_" + std::to_string(i % files) + ".py");
        f["text"] = json::Value(text);
        f["line"] = json::Value(i % 400 + 1);
        f["col"] = json::Value(8);
        f["end_line"] = json::Value(i % 400 + 1);
        f["end_col"] = json::Value(40);
        f["replacement"] = json::Value("_(" + json::quote(text) + ")");
        f["enabled"] = json::Value(i % 3 != 0);
        f["context"] = json::Value("StaticText(label=...)");
        f["note"] = json::Value("");
        f["is_plural"] = json::Value(false);
        f["plural_text"] = json::Value("");
        f["plural_replacement"] = json::Value("");
        // Empty containers are included because CPython prints them as [] and {} even with an
        // indent, and the byte comparison checks that ours does too.
        f["warnings"] = json::Value(json::Array{});
        f["confidence"] = json::Value("High");
        f["confidence_reason"] = json::Value("user-facing keyword: label");
        list.emplace_back(std::move(f));
    }
    root["findings"] = json::Value(std::move(list));
    json::Object languages;
    for (const char* code : {"de", "fr", "ja"}) {
        json::Object lang;
        lang["code"] = json::Value(code);
        lang["name"] = json::Value(std::string("Language ") + code);
        json::Object tr;
        tr.reserve(static_cast<std::size_t>(translations));
        // The value's first literal is split after \x96 because a hex escape takes in all hex
        // digits that follow, and the f of "ffne" would be read as one.
        for (int i = 0; i < translations; ++i)
            tr["Open the file number " + std::to_string(i) + " \xE2\x80\x94 now"] =
                json::Value("\xC3\x96" "ffne die Datei Nummer " + std::to_string(i) + "\n\xE6\x97\xA5\xE6\x9C\xAC");
        lang["translations"] = json::Value(std::move(tr));
        lang["plural_translations"] = json::Value(json::Object{});
        languages[code] = json::Value(std::move(lang));
    }
    root["languages"] = json::Value(std::move(languages));
    root["current_language_code"] = json::Value("de");
    // A null pointer gives the document a JSON null, next to its strings, numbers, booleans,
    // arrays and objects.
    root["last_output_dir"] = json::Value(nullptr);
    return json::Value(std::move(root));
}

// Sizes the string from the file size and fills it with one read. A missing file makes file_size
// throw, so callers must know that the file exists.
std::string read_file(const std::filesystem::path& p) {
    std::string data(std::filesystem::file_size(p), '\0');
    std::ifstream(p, std::ios::binary).read(data.data(), static_cast<std::streamsize>(data.size()));
    return data;
}

struct Timing {
    // The huge starting total lets the first round replace it.
    double total = 1e30, parse = 0, dump = 0;
};

// Best of three: read the file, parse, dump with indent 2, write it back.
Timing time_ours(const std::filesystem::path& in, const std::filesystem::path& out) {
    Timing best;
    for (int round = 0; round < 3; ++round) {
        auto t0 = Clock::now();
        std::string input = read_file(in);
        auto t1 = Clock::now();
        json::Value v = json::parse(input);
        auto t2 = Clock::now();
        // Indent 2 and unescaped non-ASCII are what the Python script asks of json.dump. If the
        // two settings drift apart, the byte comparison fails.
        std::string text = json::dump(v, {2, false});
        auto t3 = Clock::now();
        // The temporary stream is flushed and closed at the end of this statement, so t4 includes
        // the write.
        std::ofstream(out, std::ios::binary) << text;
        auto t4 = Clock::now();
        double total = std::chrono::duration<double>(t4 - t0).count();
        // Parse and dump come from the round with the best total, not from their own best rounds.
        // Their sum stays below the total, since reading and writing belong to neither.
        if (total < best.total)
            best = {total, std::chrono::duration<double>(t2 - t1).count(), std::chrono::duration<double>(t3 - t2).count()};
    }
    return best;
}

// The script times itself and prints its best of three, so interpreter start and imports do not
// count. The result is -1 if the pipe cannot be opened, nothing is printed or the exit status is
// not zero.
double time_python(const std::filesystem::path& in, const std::filesystem::path& out) {
    std::string script =
        "import json,sys,time\n"
        "best=1e30\n"
        "for _ in range(3):\n"
        "    t=time.perf_counter()\n"
        "    with open(sys.argv[1],encoding='utf-8') as f: v=json.load(f)\n"
        "    with open(sys.argv[2],'w',encoding='utf-8') as f: json.dump(v,f,indent=2,ensure_ascii=False)\n"
        "    best=min(best,time.perf_counter()-t)\n"
        "print(best)\n";
    auto script_path = in.parent_path() / "bench_json.py";
    std::ofstream(script_path) << script;
    std::string cmd = "python3 '" + script_path.string() + "' '" + in.string() + "' '" + out.string() + "'";
    // popen runs a shell, so a missing python3 shows up as no output and a failing status, not as
    // a null pipe.
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[64] = {};
    bool got = std::fgets(buf, sizeof buf, p) != nullptr;
    int rc = pclose(p);
    return got && rc == 0 ? std::atof(buf) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int base = argc > 1 ? std::atoi(argv[1]) : 1;
    auto dir = std::filesystem::temp_directory_path() / "lingwell-bench-json";
    std::filesystem::create_directories(dir);
    double first = 0;
    for (int scale : {base, 2 * base}) {
        auto in = dir / "cache.json";
        // This text stays in memory as the reference for both comparisons below.
        std::string text = json::dump(make_document(scale), {2, false});
        std::ofstream(in, std::ios::binary) << text;
        Timing ours = time_ours(in, dir / "ours.json");
        bool same = read_file(dir / "ours.json") == text;
        double python = time_python(in, dir / "python.json");
        // The check on python comes first because python.json may not exist after a failed run,
        // and read_file would throw.
        bool python_same = python > 0 && read_file(dir / "python.json") == text;
        std::printf("size %.1f MB: ours %.3f s (parse %.3f, dump %.3f), CPython %.3f s, CPython/ours %.1fx%s%s\n",
                    static_cast<double>(text.size()) / 1e6, ours.total, ours.parse, ours.dump, python,
                    python > 0 ? python / ours.total : 0.0, same ? "" : " (OUR OUTPUT DIFFERS)",
                    python < 0 ? " (python3 missing)" : python_same ? ", same bytes" : " (CPYTHON BYTES DIFFER)");
        if (scale == base) {
            first = ours.total;
        } else {
            // About 2.00x means the time grows linearly with the size.
            std::printf("growth at double size: %.2fx\n", ours.total / first);
        }
    }
    std::filesystem::remove_all(dir);
    return 0;
}
