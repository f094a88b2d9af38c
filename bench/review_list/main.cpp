// Times the review screen's findings list on a real window: filling it, one keystroke in the
// filter box and each sort mode, at 5,000 and 50,000 findings. Each figure includes the
// toolkit's own work until the event loop is idle again. Run: scripts/test-session bench_review_list
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "ui/frame.hpp"
#include "ui/review_filter.hpp"
#include "ui/widgets/filter_box.hpp"
#include "ui/widgets/virtual_list.hpp"

namespace {

using lingwell::StringFinding;
using Clock = std::chrono::steady_clock;

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

void pump() {
    for (int i = 0; i < 3; ++i) {
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_ALL);
    }
}

// A project of `count` findings shaped like a real scan: a few hundred files, texts of a few
// words, a context and a reason each, some warnings, the three confidence levels.
std::vector<StringFinding> project(std::size_t count) {
    static const char* words[] = {"Open", "file", "Save", "changes", "project", "settings", "Cancel", "the",
                                  "current", "window", "Übersicht", "Export", "catalog", "language", "{count}"};
    static const char* levels[] = {"High", "Medium", "Low"};
    std::vector<StringFinding> out;
    out.reserve(count);
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (std::size_t i = 0; i < count; ++i) {
        std::string text;
        const int n = 2 + static_cast<int>(next() % 6);
        for (int w = 0; w < n; ++w) {
            if (w) text += ' ';
            text += words[next() % 15];
        }
        const std::string file = "pkg" + std::to_string(i % 37) + "/module_" + std::to_string((i / 7) % 300) + ".py";
        const auto line = static_cast<std::int64_t>(1 + (i * 13) % 2000);
        StringFinding f{static_cast<std::int64_t>(i + 1), file, text, line, 8, line, 8 + static_cast<std::int64_t>(text.size()),
                        "_(\"" + text + "\")"};
        f.context = "Button keyword label in function build_panel";
        f.confidence = levels[next() % 3];
        f.enabled = f.confidence != "Low";
        f.confidence_reason = "user-facing call: Button";
        if (i % 9 == 0) f.warnings = {"replacement may have lost placeholders"};
        out.push_back(std::move(f));
    }
    return out;
}

template <class F>
double millis(F&& run) {
    const auto start = Clock::now();
    run();
    pump();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
    double fill = 0, keystroke = 0, narrowing = 0, view_only = 0, rows_only = 0;
    std::vector<double> sorts;
};

Figures measure(std::size_t count) {
    auto* frame = new lingwell::ui::LingwellFrame();
    frame->Show();
    pump();
    frame->state->findings = project(count);
    Figures figures;
    figures.fill = millis([&] { frame->show_review_screen(); });
    // Select a few rows, as a user has, so the memory is taken and restored too.
    frame->findings_list->set_selected_rows({1, 5, 9});
    // One keystroke: "e" matches most rows, the worst case for the refill.
    figures.keystroke = millis([&] { frame->filter_box->AppendText(wxString::FromUTF8("e")); });
    frame->filter_box->ChangeValue(wxString());
    frame->populate_findings();
    // A keystroke that narrows the list to about one finding in 300.
    frame->filter_box->ChangeValue(wxString::FromUTF8("module_12"));
    figures.narrowing = millis([&] { frame->filter_box->AppendText(wxString::FromUTF8("3")); });
    frame->filter_box->ChangeValue(wxString());
    frame->populate_findings();
    // The two halves of a refill: computing the view, and handing the rows to the list.
    pump();
    {
        const auto start = Clock::now();  // the program's own work alone, no toolkit
        (void)frame->visible_findings();
        figures.view_only = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    figures.rows_only = millis([&] { frame->findings_list->set_row_count(count); });
    for (std::string_view mode : lingwell::ui::SORT_MODE_LABELS) {
        frame->finding_sort_mode = std::string(mode);
        figures.sorts.push_back(millis([&] { frame->populate_findings(); }));
    }
    frame->Destroy();
    pump();
    return figures;
}

// The best of a few runs, so a busy machine does not decide the figure.
Figures best_of(std::size_t count, int runs) {
    Figures best = measure(count);
    for (int r = 1; r < runs; ++r) {
        Figures next = measure(count);
        best.fill = std::min(best.fill, next.fill);
        best.keystroke = std::min(best.keystroke, next.keystroke);
        best.narrowing = std::min(best.narrowing, next.narrowing);
        best.view_only = std::min(best.view_only, next.view_only);
        best.rows_only = std::min(best.rows_only, next.rows_only);
        for (std::size_t i = 0; i < best.sorts.size(); ++i) best.sorts[i] = std::min(best.sorts[i], next.sorts[i]);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    wxApp::SetInstance(new BenchApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "needs an X display (run it through scripts/test-session)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    wxTheApp->CallAfter([&] {
        const Figures small = best_of(5000, 3);
        const Figures large = best_of(50000, 3);
        std::printf("%-28s %10s %10s %7s\n", "review list (ms)", "5,000", "50,000", "ratio");
        auto row = [](const char* what, double a, double b) {
            std::printf("%-28s %10.2f %10.2f %7.1f\n", what, a, b, b / a);
        };
        row("fill (show screen)", small.fill, large.fill);
        row("filter keystroke", small.keystroke, large.keystroke);
        row("narrowing keystroke", small.narrowing, large.narrowing);
        row("view alone, no toolkit", small.view_only, large.view_only);
        row("full rebuild of the rows", small.rows_only, large.rows_only);
        for (std::size_t i = 0; i < small.sorts.size(); ++i)
            row(("sort: " + std::string(lingwell::ui::SORT_MODE_LABELS[i])).c_str(), small.sorts[i], large.sorts[i]);
        wxTheApp->ExitMainLoop();
    });
    wxTheApp->OnRun();
    wxEntryCleanup();
    return 0;
}
