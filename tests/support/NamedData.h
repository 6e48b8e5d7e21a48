#pragma once

// Named data set and read the way other programs do it, for the tests:
// a user.* extended attribute on POSIX, a named stream on Windows
// ("file:name").

#include <filesystem>
#include <optional>
#include <string>

namespace quenlo::test {

// The name as the platform layer lists it ("user.note"; "note" on Windows).
std::string NamedDataName(const std::string& name);
// False where the file system or the system keeps no such data.
bool AddNamedData(const std::filesystem::path& path, const std::string& name,
                  const std::string& value);
// Removes what AddNamedData made (on Wine, the file the stream's name made).
void RemoveNamedData(const std::filesystem::path& path, const std::string& name);
std::optional<std::string> ReadNamedData(const std::filesystem::path& path,
                                         const std::string& name);

}  // namespace quenlo::test
