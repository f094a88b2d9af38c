// Runs a blocking call on a helper thread and gives up after a time-out, so a credential store
// that waits on a prompt or a dead D-Bus peer cannot freeze its caller.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace lingwell::platform::detail {

// Calls `work()` on a new thread and returns its result, rethrowing what it throws. When it has
// not finished after `timeout`, `cancel()` is called and the caller waits `grace` more; a call
// that still hangs is abandoned (its thread is left to finish on its own, holding only shared
// state) and nullopt is returned.
template <class R>
std::optional<R> call_bounded(std::function<R()> work, std::function<void()> cancel,
                              std::chrono::milliseconds timeout,
                              std::chrono::milliseconds grace = std::chrono::milliseconds(1000)) {
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::optional<R> result;
        std::exception_ptr error;
    };
    auto shared = std::make_shared<Shared>();
    std::thread t([shared, work = std::move(work)] {
        std::optional<R> r;
        std::exception_ptr e;
        try {
            r.emplace(work());
        } catch (...) {
            e = std::current_exception();
        }
        std::lock_guard lock(shared->m);
        shared->result = std::move(r);
        shared->error = e;
        shared->done = true;
        shared->cv.notify_all();
    });
    std::unique_lock lock(shared->m);
    bool finished = shared->cv.wait_for(lock, timeout, [&] { return shared->done; });
    if (!finished) {
        lock.unlock();
        cancel();
        lock.lock();
        finished = shared->cv.wait_for(lock, grace, [&] { return shared->done; });
    }
    if (!finished) {
        lock.unlock();
        t.detach();
        return std::nullopt;
    }
    lock.unlock();
    t.join();
    if (shared->error) std::rethrow_exception(shared->error);
    return std::move(shared->result);
}

}  // namespace lingwell::platform::detail
