// The window's console, held on the window side for as long as the window
// lives: the rates and the firmware image of the next open and download, the
// console opened last, and the one-at-a-time flags of its threads, which
// each thread keeps until its end. The Qt dialog keeps one, and so does a
// test's fixture.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "terminal/console_session.h"

struct WindowConsole {
    ConsoleFront front;
    // The image chosen last ("选择固件" or a drop on the window); a download
    // takes it when "启动升级" is pressed.
    std::string firmware;
    // Set from a press of "打开串口" until its monitor thread has ended, so
    // that a second press before the thread has disabled the button starts
    // no second one.
    const std::shared_ptr<std::atomic<bool>> monitor_thread_alive = std::make_shared<std::atomic<bool>>(false);
    // Set from a press of a configuration button until its chain's worker
    // has made its last window call: one chain at a time.
    const std::shared_ptr<std::atomic<bool>> conf_chain_alive = std::make_shared<std::atomic<bool>>(false);
};
