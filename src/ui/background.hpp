// What a background operation of the main window may do from its worker thread: post calls
// onto the user-interface thread, move its gauge, hand over its completion, and see whether it
// was cancelled or the window is closing. It never touches a control itself.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <wx/gauge.h>

#include "text/error.hpp"
#include "ui/widget_ref.hpp"

namespace lingwell::ui {

class LingwellFrame;

class BackgroundOperation {
public:
    // True once the main window is closing: the operation should finish what it must (never
    // leave a file half-written) and stop; what it posts from then on is dropped.
    bool abandoned() const { return abandoned_->load(); }

    // True once the user cancelled the operation or the window is closing. The operation stops
    // at its next check, saves nothing, and what it posts from then on is dropped.
    bool cancelled() const { return cancel_->load(); }
    // The same, for the long calls of the core (a scan, an HTTPS exchange) to poll.
    CancelFlag cancel_flag() const { return cancel_.get(); }

    // Runs `step` on the user-interface thread, after everything posted before it, unless the
    // operation has been cancelled by then. A failure it does not catch ends that step only.
    void post(std::function<void()> step);

    // Posts a gauge value; dropped when the gauge no longer exists.
    void set_gauge(WidgetRef<wxGauge> gauge, int value);

    // Posts the completion: the operation counts as finished from the moment it runs (the load
    // and restore commands work again), then `steps` run in order; after a cancel they do not.
    void complete(std::function<void()> steps);

private:
    friend class LingwellFrame;
    BackgroundOperation(LingwellFrame& frame, std::shared_ptr<std::atomic<bool>> abandoned,
                        std::shared_ptr<std::atomic<bool>> cancel, std::uint64_t serial)
        : frame_(frame), abandoned_(std::move(abandoned)), cancel_(std::move(cancel)), serial_(serial) {}

    LingwellFrame& frame_;
    std::shared_ptr<std::atomic<bool>> abandoned_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::uint64_t serial_;
};

}  // namespace lingwell::ui
