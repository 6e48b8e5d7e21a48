#include "platform/ProcessLauncherState.h"

namespace quenlo::platform {

ProcessLauncher::ProcessLauncher() : state_(std::make_shared<State>()) {}

ProcessLauncher::~ProcessLauncher() {
    wait();
    if (state_->watcher.joinable()) {
        state_->watcher.join();
    }
}

bool ProcessLauncher::running() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

ProcessLauncher::Result ProcessLauncher::lastResult() const {
    std::lock_guard lock(state_->mutex);
    return state_->last;
}

void ProcessLauncher::wait() {
    std::unique_lock lock(state_->mutex);
    state_->ended.wait(lock, [&] { return !state_->running && state_->settled; });
}

}  // namespace quenlo::platform
