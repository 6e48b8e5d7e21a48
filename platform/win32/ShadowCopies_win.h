#pragma once

// The Volume Shadow Copies Windows keeps of a volume, asked of WMI
// (Win32_ShadowCopy). Only an administrator may list them; for anyone else,
// or where WMI does not know the class, the answer is empty (not "none").

#include <optional>
#include <string>
#include <vector>

namespace quenlo::platform::win32 {

// The creation times ("2026-12-01 10:00", the machine's local time) of the
// shadow copies of the volume whose root is `volumeRoot` ("C:\"), oldest
// first; nullopt when they cannot be listed.
std::optional<std::vector<std::string>> ShadowCopiesOf(const std::wstring& volumeRoot);

}  // namespace quenlo::platform::win32
