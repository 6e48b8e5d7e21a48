/*
 * FakeWindowThread runs queued steps one at a time on its own thread, and runAndWait blocks the
 * caller until its step has run there, passing back any exception it threw. RecordingWipeWindow
 * turns each window call into a text event under its mutex and counts calls that arrive off that
 * thread. It also lets a test wait for the end of a run, keeping measured rates apart from the
 * events.
 */
#include "tests/support/FakeWipeWindow.h"

#include <exception>

#include "freespace/DiskWiper.h"

namespace quenlo::test {

// thread_ is declared last, so the mutex, condition and queue already exist when the loop starts
// using them.
FakeWindowThread::FakeWindowThread() : thread_([this] { loop(); }) {}

FakeWindowThread::~FakeWindowThread() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void FakeWindowThread::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // After quit_ is set, steps still queued are run first, because the loop returns only once
        // the queue is empty.
        wake_.wait(lock, [this] { return quit_ || !steps_.empty(); });
        if (steps_.empty()) {
            return;
        }
        auto step = std::move(steps_.front());
        steps_.pop_front();
        // The lock is released while a step runs, so other threads can queue steps meanwhile.
        lock.unlock();
        step();
        lock.lock();
    }
}

void FakeWindowThread::runAndWait(const std::function<void()>& step) {
    // A call from the window thread itself runs inline. Queuing it would wait forever on a loop
    // that is busy running this very call.
    if (std::this_thread::get_id() == thread_.get_id()) {
        step();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    std::exception_ptr failure;
    {
        std::lock_guard lock(mutex_);
        // The step captures locals by reference. That holds because this call does not return
        // until the step has set done.
        steps_.push_back([&] {
            try {
                step();
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard doneLock(doneMutex);
            done = true;
            doneSignal.notify_one();
        });
    }
    wake_.notify_all();
    std::unique_lock doneLock(doneMutex);
    doneSignal.wait(doneLock, [&] { return done; });
    if (failure) {
        std::rethrow_exception(failure);
    }
}

std::vector<std::string> RecordingWipeWindow::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::string> RecordingWipeWindow::logLines() const {
    std::vector<std::string> lines;
    for (const std::string& event : events()) {
        if (event.rfind("log ", 0) == 0) {
            lines.push_back(event.substr(4));
        }
    }
    return lines;
}

void RecordingWipeWindow::record(const std::string& event) {
    // Still recorded when off the window thread; only the count tells the test.
    if (std::this_thread::get_id() != thread_.id()) {
        ++wrongThread_;
    }
    {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    if (onEvent) {
        onEvent(event);
    }
}

void RecordingWipeWindow::WipeThreadEnded() {
    record("ended");
    std::lock_guard lock(mutex_);
    endedFlag_ = true;
    ended_.notify_all();
}

bool RecordingWipeWindow::waitForEnd(std::chrono::seconds timeout) {
    {
        std::unique_lock lock(mutex_);
        // First the window must be told the run ended. Then the wiper gets up to ten more seconds
        // for its count of running threads to reach zero, checked every millisecond.
        if (!ended_.wait_for(lock, timeout, [this] { return endedFlag_; })) {
            return false;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (freespace::TDiskWiper::RunningThreads() > 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void RecordingWipeWindow::ShowMeasuredRate(double passBytesPerSecond) {
    std::lock_guard lock(mutex_);
    rates_.push_back(passBytesPerSecond);
}

std::vector<double> RecordingWipeWindow::rates() const {
    std::lock_guard lock(mutex_);
    return rates_;
}

}  // namespace quenlo::test
