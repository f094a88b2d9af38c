// The main window's construction, screen switching, deferred calls and its one worker thread.
#include "ui/frame.hpp"

#include <chrono>
#include <iostream>
#include <vector>

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "ui/wx_text.hpp"

namespace lingwell::ui {

FindingKey finding_key(const StringFinding& finding) {
    return FindingKey{finding.file_path, finding.line, finding.col, finding.text};
}

void run_contained(const std::function<void()>& fn) noexcept {
    try {
        fn();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
    } catch (...) {
        std::cerr << "unknown failure" << std::endl;
    }
}

LingwellFrame::LingwellFrame()
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8("Lingwell"), wxDefaultPosition, wxSize(1100, 760)),
      state(std::make_shared<ProjectState>()) {
    panel = new wxPanel(this);
    CreateStatusBar(1);
    set_name(this, wxString::FromUTF8("Lingwell, by Ashgrove Labs"));
    sizer = new wxBoxSizer(wxVERTICAL);
    panel->SetSizer(sizer);
    Bind(wxEVT_CLOSE_WINDOW, &LingwellFrame::on_close, this);
    bind_workflow_commands();
    show_load_screen();
    Centre();
}

LingwellFrame::~LingwellFrame() {
    abandoned_->store(true);
    cancel_->store(true);
    join_worker();
}

namespace {

void collect_windows(wxSizer* sizer, std::vector<wxWindow*>& out) {
    for (wxSizerItem* item : sizer->GetChildren()) {
        if (wxWindow* window = item->GetWindow())
            out.push_back(window);
        else if (wxSizer* nested = item->GetSizer())
            collect_windows(nested, out);
    }
}

}  // namespace

void LingwellFrame::clear() {
    std::vector<wxWindow*> doomed;
    collect_windows(sizer, doomed);
    // Detaches every item and deletes the nested rows; the windows are only hidden here and
    // destroyed once the event loop is idle, since the handler that switches screens is often
    // running inside one of them (the Cancel button's click).
    sizer->Clear(false);
    for (wxWindow* window : doomed) {
        window->Hide();
        wxTheApp->ScheduleForDestruction(window);
    }
}

void LingwellFrame::focus_later(wxWindow* widget) {
    wxWeakRef<wxWindow> ref(widget);
    post([ref] {
        wxWindow* target = ref.get();
        if (target == nullptr || wxTheApp->IsScheduledForDestruction(target)) return;
        target->SetFocus();
    });
}

void LingwellFrame::lay_out_list_screen(wxWindow* title, wxWindow* filter, wxWindow* list,
                                        std::span<const CommandButton<LingwellFrame>> commands,
                                        void (LingwellFrame::*populate)(), void (LingwellFrame::*back)()) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    add_command_buttons(panel, row, this, commands);
    add_button(panel, row, wxID_ANY, "Back", [this, back](wxCommandEvent&) { (this->*back)(); });

    sizer->Add(title, 0, wxALL, 8);
    sizer->Add(filter, 0, wxALL | wxEXPAND, 8);
    sizer->Add(list, 1, wxALL | wxEXPAND, 8);
    sizer->Add(row, 0, wxALL, 2);
    (this->*populate)();
    panel->Layout();
    focus_later(filter);
}

void LingwellFrame::post(std::function<void()> fn) {
    auto abandoned = abandoned_;
    CallAfter([abandoned, fn = std::move(fn)] {
        if (abandoned->load()) return;
        run_contained(fn);
    });
}

bool LingwellFrame::refuse_while_busy() {
    if (operation_running_ && cancel_->load()) {
        // A cancelled operation stops at its next check, well within this wait, unless a call
        // that cannot be interrupted holds it (a file that does not answer).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!worker_done_->load() && std::chrono::steady_clock::now() < deadline) wxMilliSleep(10);
        if (worker_done_->load()) {
            join_worker();
            operation_running_ = false;
        }
    }
    if (!operation_running_) return false;
    wxMessageBox(tr("Another operation is still running. Try again when it has finished."), tr("Please wait"),
                 wxOK | wxICON_INFORMATION);
    return true;
}

bool LingwellFrame::start_operation(std::function<void(BackgroundOperation&)> work) {
    if (operation_running_ || abandoned_->load()) return false;
    // The previous worker has run its completion (or, cancelled, has ended); its thread is at
    // its very end.
    join_worker();
    const std::uint64_t serial = ++operation_serial_;
    operation_running_ = true;
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    worker_done_ = std::make_shared<std::atomic<bool>>(false);
    try {
        worker_ = std::thread([this, abandoned = abandoned_, cancel = cancel_, done = worker_done_, serial,
                               work = std::move(work)] {
            BackgroundOperation operation(*this, abandoned, cancel, serial);
            run_contained([&] { work(operation); });
            // Also when the worker never posted its completion (a failure it did not catch).
            post([this, serial] { finish_operation(serial); });
            done->store(true);
        });
    } catch (...) {
        operation_running_ = false;
        throw;
    }
    return true;
}

void LingwellFrame::finish_operation(std::uint64_t serial) {
    if (serial == operation_serial_) operation_running_ = false;
}

void LingwellFrame::cancel_operation() { cancel_->store(true); }

void LingwellFrame::join_worker() {
    if (worker_.joinable()) worker_.join();
}

void LingwellFrame::on_close(wxCloseEvent& event) {
    // A running operation is cancelled first, so the project stays still while the user
    // answers; the cancelled worker only finishes its current step.
    const bool was_running = operation_running_ && !cancel_->load();
    cancel_->store(true);
    if (event.CanVeto() && !confirm_unsaved_work()) {
        if (was_running) (this->*progress_back_)();
        event.Veto();
        return;
    }
    // Posted calls are dropped from now on; the worker is waited for, so no write it has begun
    // is cut off half-way. The window disappears at once all the same.
    abandoned_->store(true);
    if (worker_.joinable()) {
        Hide();
        join_worker();
    }
    event.Skip();
    // The toolkit deletes the last frame when it next runs idle processing, which only follows
    // an event; a close that arrives without one (a screen reader's click) would wait forever.
    wxWakeUpIdle();
}

std::uint64_t LingwellFrame::track_window(wxWindow* widget) {
    for (auto it = tracked_.begin(); it != tracked_.end();) {
        if (it->second.get() == nullptr)
            it = tracked_.erase(it);
        else
            ++it;
    }
    if (widget == nullptr) return 0;
    const std::uint64_t ticket = next_ticket_++;
    tracked_.emplace(ticket, wxWeakRef<wxWindow>(widget));
    return ticket;
}

wxWindow* LingwellFrame::resolve_window(std::uint64_t ticket) {
    auto it = tracked_.find(ticket);
    if (it == tracked_.end()) return nullptr;
    wxWindow* window = it->second.get();
    if (window == nullptr || wxTheApp->IsScheduledForDestruction(window)) return nullptr;
    return window;
}

// The cancel flag is read when a step runs, not when it is posted: a Cancel pressed while the
// step waits in the queue still drops it.
void BackgroundOperation::post(std::function<void()> step) {
    frame_.post([cancel = cancel_, step = std::move(step)] {
        if (!cancel->load()) step();
    });
}

void BackgroundOperation::set_gauge(WidgetRef<wxGauge> gauge, int value) {
    LingwellFrame* frame = &frame_;
    post([frame, gauge, value] {
        if (wxGauge* target = frame->resolve(gauge)) target->SetValue(value);
    });
}

void BackgroundOperation::complete(std::function<void()> steps) {
    LingwellFrame* frame = &frame_;
    const std::uint64_t serial = serial_;
    frame_.post([frame, serial, cancel = cancel_, steps = std::move(steps)] {
        frame->finish_operation(serial);
        if (!cancel->load()) steps();
    });
}

}  // namespace lingwell::ui
