// The one base of the program's failures: its what() is the text shown to the user.
#pragma once

#include <atomic>
#include <stdexcept>
#include <string>

namespace lingwell {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A long operation (a scan, an HTTPS exchange, an AI run) polls this flag and stops soon after
// it turns true; nullptr means the operation cannot be cancelled.
using CancelFlag = const std::atomic<bool>*;

inline bool cancel_requested(CancelFlag flag) { return flag != nullptr && flag->load(std::memory_order_relaxed); }

// Thrown by an operation that stopped because its cancel flag was set. Nothing it was writing is
// left half-done; callers drop it silently.
class Cancelled : public Error {
public:
    Cancelled() : Error("Cancelled.") {}
};

}  // namespace lingwell
