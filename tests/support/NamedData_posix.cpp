/*
 * Stores named data as extended attributes under the "user." prefix, so "note" is kept and listed
 * as "user.note".
 */
#include "tests/support/NamedData.h"

#include <sys/xattr.h>

namespace quenlo::test {

std::string NamedDataName(const std::string& name) {
    return "user." + name;
}

bool AddNamedData(const std::filesystem::path& path, const std::string& name,
                  const std::string& value) {
    return ::setxattr(path.c_str(), NamedDataName(name).c_str(), value.data(), value.size(), 0) ==
           0;
}

void RemoveNamedData(const std::filesystem::path& path, const std::string& name) {
    ::removexattr(path.c_str(), NamedDataName(name).c_str());
}

std::optional<std::string> ReadNamedData(const std::filesystem::path& path,
                                         const std::string& name) {
    // Reads into a 64 KiB buffer. Any failure, such as an absent attribute or a larger value,
    // gives nullopt; otherwise the string is cut to the size returned.
    std::string value(65536, '\0');
    const ssize_t size =
        ::getxattr(path.c_str(), NamedDataName(name).c_str(), value.data(), value.size());
    if (size < 0) {
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(size));
    return value;
}

}  // namespace quenlo::test
