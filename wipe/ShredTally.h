#pragma once

// A Shred job added up from what its shredding reports (ShredProgress): the
// files begun and the bytes written over all passes, against what the job
// was looked over to do. Small files go in groups, and a group names each
// of its files again before every pass; a pass bar is drawn only every few
// blocks, so a small file's pass may never move it. Counted here once, the
// same for the console and the progress window.

#include <algorithm>
#include <cstdint>

namespace quenlo::wipe {

// What the job is about to do, counted beforehand.
struct ShredWorkload {
    std::int64_t files = 0;
    std::uint64_t bytes = 0;  // the files' sizes added up
    int passes = 1;           // per file
};

class ShredTally {
public:
    void setWorkload(const ShredWorkload& workload) { workload_ = workload; }
    const ShredWorkload& workload() const { return workload_; }

    // A file begins: counted once, however often a group names it again.
    void fileBegun() {
        ++fileNumber_;
        pass_ = 0;
        passPosition_ = 0;
    }
    // A pass's bar starts over.
    void passStarted() { passPosition_ = 0; }
    // The pass bar's position, in KB of this pass.
    void passPosition(std::int64_t kilobytes) {
        if (kilobytes > passPosition_) {
            done_ += static_cast<std::uint64_t>(kilobytes - passPosition_) * 1024;
            passPosition_ = kilobytes;
        }
    }
    // A pass ended with `bytes` written: what its bar did not count yet.
    void passWritten(int pass, std::uint64_t bytes) {
        const auto counted = static_cast<std::uint64_t>(passPosition_) * 1024;
        done_ += bytes > counted ? bytes - counted : 0;
        passPosition_ = 0;
        pass_ = std::max(pass_, pass);
    }

    std::int64_t fileNumber() const { return fileNumber_; }
    int pass() const { return std::max(pass_, 1); }
    std::uint64_t done() const { return done_; }
    // Every byte of every file, for every pass.
    std::uint64_t total() const {
        return workload_.bytes * static_cast<std::uint64_t>(std::max(workload_.passes, 1));
    }
    double fraction() const {
        return total() > 0
                   ? std::min(1.0, static_cast<double>(done_) / static_cast<double>(total()))
                   : 0.0;
    }

private:
    ShredWorkload workload_;
    std::int64_t fileNumber_ = 0;
    int pass_ = 0;
    std::int64_t passPosition_ = 0;  // KB
    std::uint64_t done_ = 0;
};

}  // namespace quenlo::wipe
