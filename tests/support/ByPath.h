#pragma once

// Changes named by full paths, for tests that set up or check a tree: each
// opens the folder that holds the entry and makes the change through it, as
// the program does. The program itself never changes an entry by its path,
// so the platform layer offers no such call.

#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/FileSystem.h"

namespace quenlo::test {

class ByPath {
public:
    explicit ByPath(platform::FileSystem& files = platform::systemFileSystem()) : files_(files) {}

    std::unique_ptr<platform::File> openExisting(const std::filesystem::path& path,
                                                 std::error_code& error);
    std::unique_ptr<platform::File> createNew(const std::filesystem::path& path,
                                              std::error_code& error);
    std::unique_ptr<platform::File> createAlways(const std::filesystem::path& path,
                                                 std::error_code& error);
    bool setAttributes(const std::filesystem::path& path, std::uint32_t attributes);
    // Within one folder, as the program renames.
    bool move(const std::filesystem::path& from, const std::filesystem::path& to);
    bool deleteFile(const std::filesystem::path& path);
    bool createDirectory(const std::filesystem::path& path);
    bool removeDirectory(const std::filesystem::path& path);

    // The look-ups, as the layer itself offers them.
    std::uint32_t getAttributes(const std::filesystem::path& path) {
        return files_.getAttributes(path);
    }
    std::unique_ptr<platform::DirectorySearch> findFirst(const std::filesystem::path& folder) {
        return files_.findFirst(folder);
    }
    std::unique_ptr<platform::Folder> openFolder(const std::filesystem::path& folder) {
        return files_.openFolder(folder);
    }

private:
    // The folder holding `path`; null with `error` set when it cannot be opened.
    std::unique_ptr<platform::Folder> holder(const std::filesystem::path& path,
                                             std::error_code& error);

    platform::FileSystem& files_;
};

}  // namespace quenlo::test
