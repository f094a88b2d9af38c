// Times the catalog editor on a 20,000-entry catalog as a user meets it: opening it (parse,
// build, first fill, first paint), each keystroke of a filter, and the refill after an edit.
// The list is virtual, so each of these should stay well under a tenth of a second.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "ui/dialogs/po_editor_dialog.hpp"
#include "ui/widgets/virtual_list.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Starts wxWidgets by hand and drives the editor from code inside an event loop that it activates
// itself. Generated PO text goes into the dialog, then the filter box, the entries and value() are
// exercised in turn. An action is followed by a yield inside its timed span, so the events it
// causes are counted too. The loop must be active before the first yield, and the windows must be
// gone before the toolkit is cleaned up.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Lets the toolkit lay out and paint what is pending.
void pump() {
    // Repeated yields with short sleeps leave time for events that arrive late from the display.
    // The sleeps add at least 20 ms to whatever is timed around this call, which here is the show
    // and first paint.
    for (int i = 0; i < 20; ++i) {
        wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_ALL);
        wxMilliSleep(1);
    }
}

// Yields once and does not sleep, so short actions are not buried under a fixed delay as they
// would be with pump().
double time_pumped(const std::function<void()>& action) {
    const auto start = Clock::now();
    action();
    wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_ALL);
    return ms_since(start);
}

// A catalog shaped like a real one: references, some flags, contexts, plurals, placeholders,
// two thirds translated, some translations with a lost placeholder.
std::string big_catalog(int count) {
    // The entry with the empty msgid is the PO header, which declares the charset and language.
    std::string text =
        "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\"Language: de\\n\"\n\n";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        text += "#: src/module_" + std::to_string(i % 97) + ".py:" + n + "\n";
        if (i % 11 == 0) text += "#, python-brace-format\n";
        if (i % 13 == 0) text += "msgctxt \"menu\"\n";
        // Plural entries end with continue, so they skip the singular branch below. i = 17 gets
        // two filled forms, while i = 51 is also divisible by 3 and gets two empty ones.
        if (i % 17 == 0) {
            text += "msgid \"{n} item number " + n + "\"\nmsgid_plural \"{n} items number " + n + "\"\n";
            text += (i % 3 == 0) ? "msgstr[0] \"\"\nmsgstr[1] \"\"\n\n"
                                 : "msgstr[0] \"{n} Eintrag " + n + "\"\nmsgstr[1] \"{n} Eintraege " + n + "\"\n\n";
            continue;
        }
        text += "msgid \"Message number " + n + " for {name} with a longer explanation\"\n";
        // Divisibility by 3 is tested first and wins: i = 29 gets a translation without its
        // placeholder, but i = 87 stays untranslated.
        if (i % 3 == 0)
            text += "msgstr \"\"\n\n";
        else if (i % 29 == 0)
            text += "msgstr \"Nachricht " + n + " ohne Platzhalter\"\n\n";
        else
            text += "msgstr \"Nachricht Nummer " + n + " fuer {name} mit einer laengeren Erklaerung\"\n\n";
    }
    return text;
}

struct Stats {
    double median;
    double worst;
};

// Sorts its own copy. Ten times give index 5, the sixth smallest, as the median and the last as
// the worst. The input must not be empty, because back() needs an element.
Stats stats(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

}  // namespace

int main(int argc, char** argv) {
    // The app object is set before wxEntryStart so that the toolkit uses it instead of creating
    // its own.
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "bench_po_editor needs an X display (run it through scripts/test-session).\n");
        return 1;
    }
    // wxEntry would normally make this call; with a manual start it has to be made here.
    wxTheApp->CallOnInit();
    {
        // The inner scope ends the loop and its activator before wxEntryCleanup runs.
        wxEventLoop loop;
        wxEventLoopActivator activate(&loop);
        auto* parent = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8("bench"));
        parent->Show();

        constexpr int ENTRIES = 20000;
        const std::string text = big_catalog(ENTRIES);
        std::printf("catalog: %d entries, %.1f MB of PO text\n", ENTRIES, text.size() / 1e6);

        auto start = Clock::now();
        auto* editor = new lingwell::ui::POEditorDialog(parent, "bench/de/LC_MESSAGES/messages.po", text);
        const double built = ms_since(start);
        start = Clock::now();
        // Show is not modal and returns at once, so the painting happens in the pump that follows.
        editor->Show();
        pump();
        const double shown = ms_since(start);
        std::printf("open: parse + build + fill %.1f ms; show and first paint %.1f ms; %zu rows\n", built, shown,
                    editor->translation_list->row_count());

        struct Query {
            const char* label;
            std::string typed;
        };
        const Query queries[] = {
            {"text typed a key at a time", "message number 1999"},
            {"keyword untranslated", "untranslated"},
            {"keyword translated", "translated"},
            {"keyword warnings", "warnings"},
            {"placeholder text", "{name}"},
        };
        for (const Query& q : queries) {
            std::vector<double> times;
            std::size_t rows = 0;
            // Grows the prefix by one byte per step, as if typed: "untranslated" makes 12 filter
            // runs. Cutting by bytes works because the queries are ASCII; a split multi-byte
            // character would not convert from UTF-8.
            for (std::size_t i = 1; i <= q.typed.size(); ++i) {
                const wxString prefix = wxString::FromUTF8(q.typed.substr(0, i));
                times.push_back(time_pumped([&] { editor->filter_box->SetValue(prefix); }));
                // Read outside the timed span. After the last step it holds the row count for the
                // full query.
                rows = editor->translation_list->row_count();
            }
            const Stats s = stats(times);
            std::printf(
                "filter, %s (%zu keystrokes): median %.1f ms, worst %.1f ms per keystroke; %zu rows at the end\n",
                q.label, times.size(), s.median, s.worst, rows);
            times.clear();
            // Clearing is timed separately and also resets the list, so the next query starts from
            // all rows.
            times.push_back(time_pumped([&] { editor->filter_box->SetValue(wxString()); }));
            std::printf("  cleared back to all rows: %.1f ms\n", times.front());
        }

        std::vector<double> refills;
        for (int i = 0; i < 10; ++i) {
            // Touches indexes 1, 4, 7 up to 28, a different entry each time, so every refill
            // follows a real change.
            editor->entries[static_cast<std::size_t>(i * 3 + 1)].msgstr = "edited";
            refills.push_back(time_pumped([&] { editor->populate(); }));
        }
        const Stats r = stats(refills);
        std::printf("refill after an edit (all %zu rows): median %.1f ms, worst %.1f ms\n",
                    editor->translation_list->row_count(), r.median, r.worst);

        start = Clock::now();
        // The text is complete before ms_since is called in the next statement, so formatting the
        // line is not counted.
        const std::string saved = editor->value();
        std::printf("value() of the whole catalog: %.1f ms (%.1f MB)\n", ms_since(start), saved.size() / 1e6);

        // Destroying a top-level window only schedules its deletion, and the pump gives the
        // toolkit the chance to carry it out.
        editor->Destroy();
        parent->Destroy();
        pump();
    }
    wxEntryCleanup();
    return 0;
}
