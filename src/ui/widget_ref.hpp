// A plain, copyable ticket for a control, which a background thread may carry and hand back in
// a posted call; only the user-interface thread turns it back into the control, and gets
// nullptr once the control has been destroyed (a gauge after Cancel, a cleared screen).
#pragma once

#include <cstdint>

namespace lingwell::ui {

template <class T>
struct WidgetRef {
    std::uint64_t ticket = 0;  // 0: no control
};

}  // namespace lingwell::ui
