#include "tests/support/RecordingFileSystem.h"

#include <algorithm>

namespace quenlo::test {
namespace {

// A file handle that records and can fail writes, passing every other call to the real file it
// owns.
class RecordingFile : public platform::File {
public:
    // `onWriteAt` and `onFlush` point at the layer's members, so a test may set or change them
    // after the file is open; `failWriteFrom` and `writeError` are copied, so later changes to the
    // layer do not reach files already open.
    RecordingFile(std::unique_ptr<platform::File> real, FileEvents& events, int failWriteFrom,
                  std::error_code writeError = std::make_error_code(std::errc::io_error),
                  const WriteAtObserver* onWriteAt = nullptr,
                  const std::function<void()>* onFlush = nullptr)
        : real_(std::move(real)),
          events_(events),
          failWriteFrom_(failWriteFrom),
          writeError_(writeError),
          onWriteAt_(onWriteAt),
          onFlush_(onFlush) {}

    // The call and its step are recorded before any injected failure, so a failed write still
    // appears in `calls` and `fileSteps` but its bytes never reach `passes`.
    bool write(const void* data, std::size_t size) override {
        events_.calls.push_back("write");
        Step("write", size > 0 ? static_cast<const unsigned char*>(data)[0] : 0);
        // The path check needs `path_`, which only `wrap` sets, so files made by createAlways or
        // createNew never fail this way.
        if (failWritesOf_ != nullptr && !path_.empty() && *failWritesOf_ == path_) {
            failure_ = writeError_;
            return false;
        }
        // The counter only advances while a limit is set and is never reset, so with
        // `failWriteFrom_` = 3 writes 1 and 2 go through and write 3 and every later one fails.
        if (failWriteFrom_ > 0 && ++writes_ >= failWriteFrom_) {
            failure_ = writeError_;
            return false;
        }
        // A write before any seek to 0 opens a first pass, so its bytes are not lost.
        if (events_.passes.empty()) {
            events_.passes.emplace_back();
        }
        // Bytes are recorded before the real write, so they appear even if the real file then
        // fails.
        events_.passes.back().append(static_cast<const char*>(data), size);
        return real_->write(data, size);
    }
    // Positional writes share the failure counter with `write` but are neither added to `passes`
    // nor to the step list.
    std::size_t writeAt(std::uint64_t offset, const void* data, std::size_t size,
                        std::error_code& error) override {
        events_.calls.push_back("writeAt");
        if (failWriteFrom_ > 0 && ++writes_ >= failWriteFrom_) {
            error = writeError_;
            return 0;
        }
        const std::size_t written = real_->writeAt(offset, data, size, error);
        // The observer is told of the bytes the real file reports as written, which may be fewer
        // than `size` when `error` is set.
        if (onWriteAt_ != nullptr && *onWriteAt_) {
            (*onWriteAt_)(offset, static_cast<const unsigned char*>(data), written);
        }
        return written;
    }
    // Only a seek to offset 0 starts a new pass; seeks elsewhere are recorded as calls and nothing
    // more.
    bool seek(std::uint64_t offset) override {
        events_.calls.push_back("seek");
        if (offset == 0) {
            events_.passes.emplace_back();
            Step("pass");
        }
        return real_->seek(offset);
    }
    std::optional<std::uint64_t> size() override { return real_->size(); }
    std::optional<std::vector<Range>> dataRanges(std::uint64_t size) override {
        return real_->dataRanges(size);
    }
    void startWriteBack(std::uint64_t offset, std::uint64_t length) override {
        real_->startWriteBack(offset, length);
    }
    std::optional<std::vector<Extent>> extents() override { return real_->extents(); }
    // The flag is read through a pointer at each call, so a test can switch corruption on after
    // the file is open; with 4096 bytes read, byte 2048 is changed, with 1 byte, byte 0.
    std::size_t readBack(std::uint64_t offset, void* buffer, std::size_t size,
                         std::error_code& error) override {
        const std::size_t read = real_->readBack(offset, buffer, size, error);
        if (corruptReadBack_ != nullptr && *corruptReadBack_ && read > 0) {
            static_cast<unsigned char*>(buffer)[read / 2] ^= 0x5A;  // the medium lied
        }
        return read;
    }
    // The flag is read through a pointer at each call; only the first byte of a non-empty read is
    // changed.
    std::size_t readDevice(std::uint64_t physical, void* buffer, std::size_t size,
                           std::error_code& error) override {
        const std::size_t read = real_->readDevice(physical, buffer, size, error);
        if (corruptDeviceRead_ != nullptr && *corruptDeviceRead_ && read > 0) {
            static_cast<unsigned char*>(buffer)[0] ^= 0x5A;  // the old blocks still differ
        }
        return read;
    }
    bool onVolumeThatWritesElsewhere() override { return real_->onVolumeThatWritesElsewhere(); }
    std::optional<Times> times() override { return real_->times(); }
    bool setTimes(const Times& times) override { return real_->setTimes(times); }
    std::optional<std::uint64_t> clusterBytes() override { return real_->clusterBytes(); }
    std::optional<std::uint64_t> allocatedBytes() override { return real_->allocatedBytes(); }
    // Files opened through a folder have `layer_` set and so show the test's named data; files
    // made by createAlways or createNew have none and go straight to the real file.
    std::vector<Entry> namedData() override {
        return layer_ ? layer_->namedDataOf(path_, *real_) : real_->namedData();
    }
    bool overwriteNamedData(const std::string& name, std::uint64_t size,
                            std::span<const std::uint8_t> pattern) override {
        return layer_ ? layer_->overwriteNamedData(path_, *real_, name, size, pattern)
                      : real_->overwriteNamedData(name, size, pattern);
    }
    bool removeNamedData(const std::string& name) override {
        return layer_ ? layer_->removeNamedData(path_, *real_, name) : real_->removeNamedData(name);
    }
    // Both flush kinds share `Flushed`, so each is recorded as a call and a step under its own
    // name.
    bool flushVolume() override { return Flushed("flushVolume", &platform::File::flushVolume); }
    bool flush() override { return Flushed("flush", &platform::File::flush); }
    bool setSize(std::uint64_t size) override {
        events_.calls.push_back("setSize");
        return real_->setSize(size);
    }
    bool close() override {
        events_.calls.push_back("close");
        return real_->close();
    }
    // A failure this layer injected takes precedence over the real file's and stays, as `failure_`
    // is never cleared.
    std::error_code failure() const override { return failure_ ? failure_ : real_->failure(); }

private:
    std::unique_ptr<platform::File> real_;
    FileEvents& events_;
    int failWriteFrom_;
    std::error_code writeError_;
    std::error_code failure_;  // of a write this layer failed
    const WriteAtObserver* onWriteAt_;
    const std::function<void()>* onFlush_;

public:
    // These public pointers are filled in by `RecordingFileSystem::wrap` after construction; on
    // files from `wrapCreated` they stay null, so those files record no steps and never alter
    // reads.
    const bool* corruptReadBack_ = nullptr;
    const bool* corruptDeviceRead_ = nullptr;
    // Where this file's writes and flushes are told in order with every
    // other file's, and the file's path there.
    std::vector<FileStep>* steps_ = nullptr;
    // Empty on files from `wrapCreated`, which turns the `failWritesOf_` check off.
    std::filesystem::path path_;
    RecordingFileSystem* layer_ = nullptr;
    const std::filesystem::path* failWritesOf_ = nullptr;

private:
    // A flush recorded, made by `call` on the real file, and told when it
    // reached the medium.
    bool Flushed(const char* name, bool (platform::File::*call)()) {
        events_.calls.push_back(name);
        Step(name);
        const bool flushed = (real_.get()->*call)();
        if (flushed && onFlush_ != nullptr && *onFlush_) {
            (*onFlush_)();
        }
        return flushed;
    }
    // Records nothing unless the file was given a step list.
    void Step(const char* call, unsigned char first = 0) {
        if (steps_ != nullptr) {
            steps_->push_back({path_, call, first});
        }
    }

private:
    // Counts both `write` and `writeAt` calls, and only while `failWriteFrom_` is above 0.
    int writes_ = 0;
};

// A folder handle that tells `beforeStep` of each call, records changes into the layer, consults
// it for refusals and failures, and wraps each handle it returns.
class RecordingFolder : public platform::Folder {
public:
    RecordingFolder(std::unique_ptr<platform::Folder> real, std::filesystem::path path,
                    RecordingFileSystem& layer)
        : real_(std::move(real)), path_(std::move(path)), layer_(layer) {}

    // The child's path is built even when the real open fails; `wrap` then returns null and leaves
    // `error` as the real folder set it.
    std::unique_ptr<platform::Folder> openChild(const std::filesystem::path& name,
                                                std::error_code& error) override {
        step("openChild", name);
        return layer_.wrap(real_->openChild(name, error), path_ / name);
    }
    // The parent's path comes from the path this handle was reached by, not from the real folder:
    // "/a/b" gives "/a".
    std::unique_ptr<platform::Folder> openParent() override {
        return layer_.wrap(real_->openParent(), path_.parent_path());
    }
    // The search itself is returned unwrapped.
    std::unique_ptr<platform::DirectorySearch> search() override {
        step("search", {});
        return real_->search();
    }
    platform::EntryIdentity identity() const override { return real_->identity(); }
    std::vector<Entry> namedData() override { return layer_.namedDataOf(path_, *real_); }
    bool overwriteNamedData(const std::string& name, std::uint64_t size,
                            std::span<const std::uint8_t> pattern) override {
        return layer_.overwriteNamedData(path_, *real_, name, size, pattern);
    }
    bool removeNamedData(const std::string& name) override {
        return layer_.removeNamedData(path_, *real_, name);
    }
    std::error_code failure() const override { return real_->failure(); }
    std::optional<platform::FindData> entry(const std::filesystem::path& name,
                                            std::error_code& error) override {
        step("entry", name);
        return real_->entry(name, error);
    }
    std::unique_ptr<platform::File> openFile(const std::filesystem::path& name,
                                             const std::optional<platform::EntryIdentity>& expected,
                                             std::error_code& error) override {
        step("openFile", name);
        if (layer_.refuse("openFile", path_ / name, error)) {
            return nullptr;
        }
        // A refusal is checked first, so with `refuseChanges` set the refusal is what is recorded
        // and reported; `failOpen` and `failOpenOf` affect only openFile, not openFileAlone.
        if (layer_.failOpen || layer_.failOpenOf == path_ / name) {
            error = std::make_error_code(std::errc::text_file_busy);
            return nullptr;
        }
        return layer_.wrap(real_->openFile(name, expected, error), path_ / name);
    }
    // A path the test gave named data counts only the layer's streams, even when that map is empty
    // and the real file has some.
    std::size_t namedDataCount(const std::filesystem::path& name) override {
        const auto found = layer_.namedData.find(path_ / name);
        return found != layer_.namedData.end() ? found->second.size() : real_->namedDataCount(name);
    }
    std::unique_ptr<platform::File> openFileAlone(
        const std::filesystem::path& name, const std::optional<platform::EntryIdentity>& expected,
        std::error_code& error) override {
        step("openFileAlone", name);
        if (layer_.refuse("openFileAlone", path_ / name, error)) {
            return nullptr;
        }
        return layer_.wrap(real_->openFileAlone(name, expected, error), path_ / name);
    }
    bool setAttributes(const std::filesystem::path& name, std::uint32_t attributes,
                       const std::optional<platform::EntryIdentity>& expected) override {
        step("setAttributes", name);
        // The refusal's error is dropped, as this call only reports success or failure.
        std::error_code ignored;
        return !layer_.refuse("setAttributes", path_ / name, ignored) &&
               real_->setAttributes(name, attributes, expected);
    }
    platform::Change move(const std::filesystem::path& from,
                          const std::filesystem::path& to) override {
        step("move", from);
        // The move is recorded before any refusal or injected failure, so tests see moves that
        // were never made.
        layer_.moves.emplace_back(path_ / from, path_ / to);
        std::error_code refused;
        if (layer_.refuse("move", path_ / from, refused)) {
            return refused;
        }
        if (layer_.failMove) {
            return std::make_error_code(std::errc::io_error);
        }
        const platform::Change moved = real_->move(from, to);
        // Named data follows the entry only when the real move was carried out.
        if (moved.done()) {
            layer_.moved(path_ / from, path_ / to);
        }
        return moved;
    }
    platform::Change deleteFile(const std::filesystem::path& name) override {
        step("deleteFile", name);
        // Recorded before any refusal or injected failure, like moves.
        layer_.deletes.push_back(path_ / name);
        std::error_code refused;
        if (layer_.refuse("deleteFile", path_ / name, refused)) {
            return refused;
        }
        if (layer_.failDelete) {
            return std::make_error_code(std::errc::io_error);
        }
        return real_->deleteFile(name);
    }
    std::optional<std::string> readFile(const std::filesystem::path& name, std::size_t limit,
                                        platform::EntryIdentity& read,
                                        std::error_code& error) override {
        step("readFile", name);
        return real_->readFile(name, limit, read, error);
    }
    bool flushVolume() override { return real_->flushVolume(); }
    // The counts taken include changes that were refused or failed, since those are recorded
    // before the check.
    platform::JournalClearing checkpointJournal(platform::JournalStep step) override {
        if (step != platform::JournalStep::Probe) {  // a probe changes nothing
            layer_.checkpoints.push_back({step, layer_.moves.size(),
                                          layer_.removedDirectories.size(), layer_.deletes.size()});
        }
        return real_->checkpointJournal(step);
    }
    std::optional<std::filesystem::path> lowerLayerCopy(
        const std::filesystem::path& name) override {
        return real_->lowerLayerCopy(name);
    }
    platform::Change replace(const std::filesystem::path& from,
                             const std::filesystem::path& to) override {
        step("replace", from);
        // Recorded in `moves` like a move, also when refused.
        layer_.moves.emplace_back(path_ / from, path_ / to);
        std::error_code refused;
        if (layer_.refuse("replace", path_ / from, refused)) {
            return refused;
        }
        return real_->replace(from, to);
    }
    std::unique_ptr<platform::File> createAlways(const std::filesystem::path& name,
                                                 std::error_code& error) override {
        return create("createAlways", name, error, &platform::Folder::createAlways);
    }
    std::unique_ptr<platform::File> createNew(const std::filesystem::path& name,
                                              std::error_code& error) override {
        return create("createNew", name, error, &platform::Folder::createNew);
    }
    bool createDirectory(const std::filesystem::path& name, std::error_code& error) override {
        step("createDirectory", name);
        return !layer_.refuse("createDirectory", path_ / name, error) &&
               real_->createDirectory(name, error);
    }
    bool ownedByCurrentUser() const override { return real_->ownedByCurrentUser(); }
    platform::Change removeDirectory(const std::filesystem::path& name) override {
        step("removeDirectory", name);
        // Recorded before any refusal, like moves and deletes.
        layer_.removedDirectories.push_back(path_ / name);
        std::error_code refused;
        if (layer_.refuse("removeDirectory", path_ / name, refused)) {
            return refused;
        }
        return real_->removeDirectory(name);
    }

private:
    // A creation recorded, refused or failed as the layer is told, else
    // carried out by `make` on the real folder.
    using Create = std::unique_ptr<platform::File> (platform::Folder::*)(
        const std::filesystem::path&, std::error_code&);
    // The name is added to `created` even when the creation is then refused or fails; `failCreate`
    // reports a read-only file system, and a made file is wrapped by `wrapCreated`, so it has no
    // path and records no steps.
    std::unique_ptr<platform::File> create(std::string_view call, const std::filesystem::path& name,
                                           std::error_code& error, Create make) {
        step(call, name);
        layer_.created.push_back(path_ / name);
        if (layer_.refuse(call, path_ / name, error)) {
            return nullptr;
        }
        if (layer_.failCreate) {
            error = std::make_error_code(std::errc::read_only_file_system);
            return nullptr;
        }
        return layer_.wrapCreated((real_.get()->*make)(name, error));
    }

    // An empty name stands for the folder itself, as `search` passes it, so the hook gets the
    // folder's own path.
    void step(std::string_view call, const std::filesystem::path& name) {
        if (layer_.beforeStep) {
            layer_.beforeStep(call, name.empty() ? path_ : path_ / name);
        }
    }

    std::unique_ptr<platform::Folder> real_;
    std::filesystem::path path_;
    // The layer must outlive every handle it wrapped.
    RecordingFileSystem& layer_;
};

}  // namespace

// Each refusal is logged as the call and full path, for example "move /tmp/x/a", and reported as a
// read-only file system.
bool RecordingFileSystem::refuse(std::string_view call, const std::filesystem::path& path,
                                 std::error_code& error) {
    if (!refuseChanges) {
        return false;
    }
    refused.push_back(std::string(call) + " " + path.string());
    error = std::make_error_code(std::errc::read_only_file_system);
    return true;
}

// A null real folder stays null, leaving the caller's error as the real call set it.
std::unique_ptr<platform::Folder> RecordingFileSystem::wrap(std::unique_ptr<platform::Folder> real,
                                                            const std::filesystem::path& path) {
    if (!real) {
        return nullptr;
    }
    return std::make_unique<RecordingFolder>(std::move(real), path, *this);
}

std::unique_ptr<platform::File> RecordingFileSystem::wrapCreated(
    std::unique_ptr<platform::File> real) {
    if (!real) {
        return nullptr;
    }
    // Gets the observers but none of the per-path hooks that `wrap` sets, so such a file reports
    // positional writes and flushes only.
    return std::make_unique<RecordingFile>(std::move(real), events, failWriteFrom, writeError,
                                           &onWriteAt, &onFlush);
}

std::unique_ptr<platform::File> RecordingFileSystem::wrap(std::unique_ptr<platform::File> real,
                                                          const std::filesystem::path& path) {
    if (!real) {
        return nullptr;
    }
    // No observers are passed, so opened files never report positional writes or flushes to
    // `onWriteAt` or `onFlush`.
    auto file = std::make_unique<RecordingFile>(std::move(real), events, failWriteFrom, writeError);
    file->corruptReadBack_ = &corruptReadBack;
    file->corruptDeviceRead_ = &corruptDeviceRead;
    file->steps_ = &fileSteps;
    file->path_ = path;
    file->layer_ = this;
    file->failWritesOf_ = &failWritesOf;
    return file;
}

// Rebuilds the map so each key lying at or beneath `from` is re-rooted at `to`: with `from` "/d/a"
// and `to` "/d/b", "/d/a/f" becomes "/d/b/f" and "/d/a" becomes "/d/b"; "/d/ab" stays, as paths
// are compared by component.
void RecordingFileSystem::moved(const std::filesystem::path& from,
                                const std::filesystem::path& to) {
    std::map<std::filesystem::path, std::map<std::string, std::string>> renamed;
    for (auto& [path, data] : namedData) {
        // `end` reaching `from.end()` means every component of `from` matched the start of `path`;
        // `at` is where the rest of `path` begins.
        const auto [end, at] = std::mismatch(from.begin(), from.end(), path.begin(), path.end());
        if (end != from.end()) {
            renamed[path] = std::move(data);
            continue;
        }
        std::filesystem::path moved = to;
        for (auto rest = at; rest != path.end(); ++rest) {
            moved /= *rest;
        }
        renamed[moved] = std::move(data);
    }
    namedData = std::move(renamed);
}

// For a path the test gave named data, each stream is listed with the length of its value in
// bytes; others show the real entry's.
std::vector<platform::NamedData::Entry> RecordingFileSystem::namedDataOf(
    const std::filesystem::path& path, platform::NamedData& real) {
    const auto found = namedData.find(path);
    if (found == namedData.end()) {
        return real.namedData();
    }
    std::vector<platform::NamedData::Entry> entries;
    for (const auto& [name, value] : found->second) {
        entries.push_back({name, value.size()});
    }
    return entries;
}

// Paths without test named data go to the real entry unrecorded; otherwise the call is recorded
// before the checks, so a failed overwrite still shows in `calls` and `fileSteps`.
bool RecordingFileSystem::overwriteNamedData(const std::filesystem::path& path,
                                             platform::NamedData& real, const std::string& name,
                                             std::uint64_t size,
                                             std::span<const std::uint8_t> pattern) {
    const auto found = namedData.find(path);
    if (found == namedData.end()) {
        return real.overwriteNamedData(name, size, pattern);
    }
    events.calls.push_back("overwriteNamedData");
    fileSteps.push_back(
        {path / name, "overwriteNamedData", pattern.empty() ? std::uint8_t{0} : pattern[0]});
    const auto stream = found->second.find(name);
    // Fails when the stream is missing, its size differs from `size`, the pattern is empty, or
    // this entry was chosen to fail.
    if (stream == found->second.end() || stream->second.size() != size || pattern.empty() ||
        path == failNamedDataOf) {
        return false;
    }
    // The pattern repeats over the value: {1, 2, 3} over 5 bytes gives 1, 2, 3, 1, 2.
    for (std::size_t i = 0; i < stream->second.size(); ++i) {
        stream->second[i] = static_cast<char>(pattern[i % pattern.size()]);
    }
    return true;
}

// True only when the layer held a stream of that name; the removal is recorded either way.
bool RecordingFileSystem::removeNamedData(const std::filesystem::path& path,
                                          platform::NamedData& real, const std::string& name) {
    const auto found = namedData.find(path);
    if (found == namedData.end()) {
        return real.removeNamedData(name);
    }
    events.calls.push_back("removeNamedData");
    fileSteps.push_back({path / name, "removeNamedData"});
    return found->second.erase(name) > 0;
}

// The path given becomes the start of every full path recorded beneath this handle.
std::unique_ptr<platform::Folder> RecordingFileSystem::openFolder(
    const std::filesystem::path& folder) {
    return wrap(real_.openFolder(folder), folder);
}

// The handle is given `folder` as its path, as passed, so names opened through it are joined onto
// `folder`.
std::unique_ptr<platform::Folder> RecordingFileSystem::openContainingFolder(
    const std::filesystem::path& folder, std::error_code& error) {
    return wrap(real_.openContainingFolder(folder, error), folder);
}

}  // namespace quenlo::test
