#pragma once

// Writing and removing the extension's registration (ExtensionContract.h).

#include <filesystem>

namespace quenlo::platform {
class Registry;
}

namespace quenlo::shellext {

// The class with `library` as its in-process server, and both handlers.
// False when a key could not be written (what was written is removed).
bool RegisterExtension(platform::Registry& registry, const std::filesystem::path& library);

// Removes the class and both handlers; true when none of them is left.
bool UnregisterExtension(platform::Registry& registry);

}  // namespace quenlo::shellext
