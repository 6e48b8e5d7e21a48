#pragma once

// What the process launcher of every system keeps while a command runs;
// shared by platform/ProcessLauncher.cpp and the system's own start().

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/Process.h"

namespace quenlo::platform {

struct ProcessLauncher::State {
    mutable std::mutex mutex;
    std::condition_variable ended;
    bool running = false;
    bool settled = true;  // false until the watcher, onEnded included, is done
    std::thread watcher;
    Result last;  // of the command that ended last

    // What a command writes is kept up to this size, for its caller to show.
    static constexpr std::size_t kOutputKept = 64 * 1024;

    // Called before a command starts: refuses while one runs, and lets the
    // watcher of the last one go. The lock is held until the start is done.
    std::unique_lock<std::mutex> claim() {
        std::unique_lock lock(mutex);
        if (running) {
            throw std::runtime_error("Cannot perform this operation when process is running");
        }
        if (watcher.joinable()) {
            watcher.join();
        }
        return lock;
    }

    // Called by the watcher once the command has ended and its output was
    // read: no longer running, then onEnded, then settled.
    void finish(const std::function<void()>& onEnded, Result result) {
        {
            std::lock_guard guard(mutex);
            running = false;
            last = std::move(result);
        }
        if (onEnded) {
            onEnded();
        }
        {
            std::lock_guard guard(mutex);
            settled = true;
        }
        ended.notify_all();
    }
};

}  // namespace quenlo::platform
