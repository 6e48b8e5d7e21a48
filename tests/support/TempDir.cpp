/*
 * Creates uniquely named scratch folders under the system temp directory that delete themselves on
 * destruction, and gives tests whole-file read, write and count helpers. During static
 * initialization it also sets QUENLO_JOURNALS_BELOW to /tmp, so the variable is in place before
 * the tests run.
 */
#include "tests/support/TempDir.h"

#include "tests/support/Environment.h"

#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace quenlo::test {
namespace {

// A test clears only the journals of file systems it mounted itself (under
// /tmp), never those of the machine it runs on.
const bool machineJournalsSpared = [] {
    // The lambda's return value only gives the initializer something to hold; the call to
    // SetVariable is what matters.
    SetVariable("QUENLO_JOURNALS_BELOW", "/tmp");
    return true;
}();

}  // namespace

TempDir::TempDir() {
    std::random_device device;
    // create_directory returns false when the name already exists, so the loop draws two fresh
    // random numbers and tries again until it makes a folder of its own.
    for (;;) {
        path_ = std::filesystem::temp_directory_path() /
                ("quenlo-test-" + std::to_string(device()) + std::to_string(device()));
        if (std::filesystem::create_directory(path_)) {
            break;
        }
    }
}

TempDir::~TempDir() {
    // Every filesystem call below uses the error_code overload, so the destructor never throws and
    // ignores each failure.
    std::error_code ignored;
    // Give back write permission first so that read-only subfolders go too.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Symlinked directories are skipped so that permissions() does not follow them and change
        // a folder outside the tree.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    // A missing file leaves the stream without a buffer, and the result is then an empty string.
    content << in.rdbuf();
    return content.str();
}

void WriteAll(const std::filesystem::path& file, const std::string& content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
}

std::size_t CountInFile(const std::filesystem::path& file, const std::string& marker) {
    const std::string bytes = ReadAll(file);
    std::size_t count = 0;
    // The search resumes one byte past each hit, so overlapping matches count: "aa" in "aaa"
    // counts 2.
    for (auto at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace quenlo::test
