#pragma once

// A file layer in front of the real one that records what the engine does
// with it (every write, grouped into passes at each seek to the start; each
// flush; moves and deletes through folder handles) and can
// be told to fail chosen calls, to refuse every change, or to run a step of
// the test (a swap, say) just before a chosen call.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "wipe/ShredProgress.h"

namespace quenlo::test {

struct FileEvents {
    // The bytes written, one string per pass (a pass starts at seek(0)).
    std::vector<std::string> passes;
    // "seek", "write", "flush", "size", "close" in call order.
    std::vector<std::string> calls;
};

// One write or flush of a file opened through a folder, in the order they
// came across every file: the call ("pass" at the seek to its start,
// "write", "flush", "flushVolume") and, for a write, its first byte.
struct FileStep {
    std::filesystem::path file;
    std::string call;
    unsigned char first = 0;
};

// Told of every positional write that went through: offset, the bytes written.
using WriteAtObserver =
    std::function<void(std::uint64_t offset, const unsigned char* data, std::size_t size)>;

// Told of each call through a folder handle before it is made: the call
// ("openChild", "openFile", "entry", "setAttributes", "move", "deleteFile",
// "removeDirectory", "search") and the full path of the entry it names (the
// folder's path as the handle was reached, with the name appended).
using StepHook = std::function<void(std::string_view call, const std::filesystem::path& path)>;

class RecordingFileSystem : public platform::FileSystem {
public:
    explicit RecordingFileSystem(platform::FileSystem& real = platform::systemFileSystem())
        : real_(real) {}

    FileEvents events;
    std::vector<FileStep> fileSteps;
    // Paths in full: the folder handle's path joined to the name.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moves;
    std::vector<std::filesystem::path> deletes;
    std::vector<std::filesystem::path> removedDirectories;
    // Each journal step asked for (not the probes, which change nothing),
    // with how many moves, folder removals and deletes had been asked for
    // before it.
    struct Checkpoint {
        platform::JournalStep step;
        std::size_t movesBefore = 0;
        std::size_t removalsBefore = 0;
        std::size_t deletesBefore = 0;
    };
    std::vector<Checkpoint> checkpoints;
    // Every change asked for while refuseChanges is set, none carried out:
    // opens for writing, attribute changes, moves, deletes, creations.
    bool refuseChanges = false;
    std::vector<std::string> refused;
    StepHook beforeStep;

    bool failOpen = false;
    // What a file reads back past the cache differs from what was written.
    bool corruptReadBack = false;
    // What the device holds where the file's data lay differs.
    bool corruptDeviceRead = false;
    // Opening this one file for writing fails, as a file held open elsewhere without sharing would.
    std::filesystem::path failOpenOf;
    // Every write to this one file fails, as on a bad block under it.
    std::filesystem::path failWritesOf;
    bool failMove = false;
    bool failDelete = false;
    bool failCreate = false;
    std::vector<std::filesystem::path> created;
    // Writes fail from this write on (1-based count over each file); 0: never.
    int failWriteFrom = 0;
    // Files a folder made by createAlways or createNew report their positional writes here, and
    // each flush that reached the medium.
    WriteAtObserver onWriteAt;
    std::function<void()> onFlush;
    // Named data (streams, as Windows keeps them) the layer shows on files
    // and folders, by full path: name and value. Overwrites and removals
    // change them here and are told in fileSteps ("overwriteNamedData" with
    // the pattern's first byte, "removeNamedData"), in order with the files'
    // writes, and in events.calls.
    // They follow their entry through moves.
    std::map<std::filesystem::path, std::map<std::string, std::string>> namedData;
    // Overwriting the named data of this one entry fails, as a stream held
    // open elsewhere would.
    std::filesystem::path failNamedDataOf;
    // What a file or folder reached as `path` shows: the layer's named data
    // when the test gave it some, else the real one's.
    std::vector<platform::NamedData::Entry> namedDataOf(const std::filesystem::path& path,
                                                        platform::NamedData& real);
    bool overwriteNamedData(const std::filesystem::path& path, platform::NamedData& real,
                            const std::string& name, std::uint64_t size,
                            std::span<const std::uint8_t> pattern);
    bool removeNamedData(const std::filesystem::path& path, platform::NamedData& real,
                         const std::string& name);
    // The entry `from` (and whatever lies beneath it) is now `to`.
    void moved(const std::filesystem::path& from, const std::filesystem::path& to);

    // The error an injected write failure reports.
    std::error_code writeError = std::make_error_code(std::errc::io_error);

    std::uint32_t getAttributes(const std::filesystem::path& path) override {
        return real_.getAttributes(path);
    }
    std::unique_ptr<platform::DirectorySearch> findFirst(
        const std::filesystem::path& folder) override {
        return real_.findFirst(folder);
    }
    std::optional<platform::FindData> findEntry(const std::filesystem::path& path) override {
        return real_.findEntry(path);
    }
    std::unique_ptr<platform::Folder> openFolder(const std::filesystem::path& folder) override;
    std::unique_ptr<platform::Folder> openContainingFolder(const std::filesystem::path& folder,
                                                           std::error_code& error) override;

    // Records a change asked for while changes are refused; true when it
    // must not be made (`error` then says so).
    bool refuse(std::string_view call, const std::filesystem::path& path, std::error_code& error);
    // Puts a recording folder in front of a real one reached as `path`.
    std::unique_ptr<platform::Folder> wrap(std::unique_ptr<platform::Folder> real,
                                           const std::filesystem::path& path);
    std::unique_ptr<platform::File> wrap(std::unique_ptr<platform::File> real,
                                         const std::filesystem::path& path);
    // A file made by createAlways or createNew, which reports its positional writes.
    std::unique_ptr<platform::File> wrapCreated(std::unique_ptr<platform::File> real);

private:
    platform::FileSystem& real_;
};

// A clock that stands still at chosen values.
class FixedClock : public platform::Clock {
public:
    std::uint32_t tick = 5'000'000;
    std::int64_t counter = 0x1234'5678'9ABCLL;
    bool hasCounter = true;

    std::uint32_t tickCount() override { return tick; }
    bool performanceCounter(std::int64_t& value) override {
        value = counter;
        return hasCounter;
    }
};

// A progress window that writes down everything it is told.
class RecordingProgress : public wipe::ShredProgress {
public:
    std::vector<std::string> texts;
    std::vector<std::int64_t> maxima;
    // Positions since the last startPassBar, one list per pass.
    std::vector<std::vector<std::int64_t>> positions;
    int messageRuns = 0;
    // Called at each processPendingMessages, as a user's click would arrive.
    std::function<void()> onMessages;

    // The job's part: a file's passes are what is recorded here.
    void showWindow() override {}
    void closeWindow() override {}
    void startJobBar(std::int64_t) override {}
    void setJobPosition(std::int64_t) override {}
    void resetPassPosition() override {}
    void setFolderText(const std::string&) override {}
    void setTitleText(const std::string&) override {}
    void setProcessedText(const std::string&) override {}

    void setPassText(std::string_view text) override { texts.emplace_back(text); }
    void startPassBar(std::int64_t maximum) override {
        maxima.push_back(maximum);
        positions.emplace_back();
    }
    void setPassPosition(std::int64_t position) override { positions.back().push_back(position); }
    void processPendingMessages() override {
        ++messageRuns;
        if (onMessages) {
            onMessages();
        }
    }
};

}  // namespace quenlo::test
