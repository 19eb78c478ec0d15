// The update checks of one window: the check at its start and every press
// of "检测更新". They share the word that keeps a check silent until the
// window's first check has ended; the holder and its running checks share
// it, and the window holds the holder, so that no such word lives as long
// as the process.
#pragma once

#include <atomic>
#include <memory>

#include "core/window_ops.h"

class UpdateChecks {
public:
    // One check on the window, silent while first is set, which it clears
    // when it ends (update_thread; a test's stand-in).
    using Body = void (*)(Window& window, std::atomic<int>& first);

    explicit UpdateChecks(Body body) : body_(body) {}
    UpdateChecks(const UpdateChecks&) = delete;
    UpdateChecks& operator=(const UpdateChecks&) = delete;

    // Starts a check on a detached worker; false (and none started) when the
    // system cannot make a thread. The worker uses the window.
    bool start(Window& window);
    // "检测更新" starts a check; false when id is another button.
    bool command(Window& window, int id);
    // True until the first check has ended.
    bool first_running() const { return first_->load() != 0; }

private:
    Body body_;
    std::shared_ptr<std::atomic<int>> first_ = std::make_shared<std::atomic<int>>(1);
};
