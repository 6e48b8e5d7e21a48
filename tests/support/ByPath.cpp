/*
 * Each path-based change opens the folder that holds the entry through holder and then acts on the
 * last path component by name through that folder object. The calls that take an error_code pass
 * the caller's through both steps. The bool calls use a local one and report any failure only as
 * false.
 */
#include "tests/support/ByPath.h"

namespace quenlo::test {

std::unique_ptr<platform::Folder> ByPath::holder(const std::filesystem::path& path,
                                                 std::error_code& error) {
    // For "dir/a.txt" the parent is "dir". A bare "a.txt" has no parent part, so "." makes it
    // resolve in the current working folder.
    const std::filesystem::path parent =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    return files_.openContainingFolder(parent, error);
}

std::unique_ptr<platform::File> ByPath::openExisting(const std::filesystem::path& path,
                                                     std::error_code& error) {
    auto folder = holder(path, error);
    // A null folder means holder has already set error, so nullptr is returned and the folder's
    // own call is never made.
    return folder ? folder->openFile(path.filename(), std::nullopt, error) : nullptr;
}

std::unique_ptr<platform::File> ByPath::createNew(const std::filesystem::path& path,
                                                  std::error_code& error) {
    auto folder = holder(path, error);
    return folder ? folder->createNew(path.filename(), error) : nullptr;
}

std::unique_ptr<platform::File> ByPath::createAlways(const std::filesystem::path& path,
                                                     std::error_code& error) {
    auto folder = holder(path, error);
    return folder ? folder->createAlways(path.filename(), error) : nullptr;
}

bool ByPath::setAttributes(const std::filesystem::path& path, std::uint32_t attributes) {
    std::error_code error;
    auto folder = holder(path, error);
    return folder && folder->setAttributes(path.filename(), attributes, std::nullopt);
}

bool ByPath::move(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    auto folder = holder(from, error);
    // The parent check compares the paths as written, so "d/a" to "d/b" reaches the folder's move,
    // while "d/a" to "e/b" returns false without touching either folder.
    return folder && from.parent_path() == to.parent_path() &&
           folder->move(from.filename(), to.filename()).done();
}

bool ByPath::deleteFile(const std::filesystem::path& path) {
    std::error_code error;
    auto folder = holder(path, error);
    return folder && folder->deleteFile(path.filename()).done();
}

bool ByPath::createDirectory(const std::filesystem::path& path) {
    std::error_code error;
    auto folder = holder(path, error);
    return folder && folder->createDirectory(path.filename(), error);
}

bool ByPath::removeDirectory(const std::filesystem::path& path) {
    std::error_code error;
    auto folder = holder(path, error);
    return folder && folder->removeDirectory(path.filename()).done();
}

}  // namespace quenlo::test
