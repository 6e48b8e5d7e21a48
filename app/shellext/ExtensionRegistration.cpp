#include "app/shellext/ExtensionRegistration.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "app/shellext/ExtensionContract.h"
#include "platform/PathText.h"
#include "platform/Registry.h"

namespace quenlo::shellext {

namespace {

// Sets the key's default value (the value without a name).
bool WriteDefault(platform::Registry& registry, std::string_view keyPath,
                  std::string_view data) {
    auto key = registry.openKey(keyPath);
    return key && key->writeString("", data);
}

bool KeyExists(platform::Registry& registry, std::string_view keyPath) {
    return registry.openExistingKey(keyPath) != nullptr;
}

}  // namespace

bool RegisterExtension(platform::Registry& registry, const std::filesystem::path& library) {
    auto server = registry.openKey(ServerKey());
    const bool written = WriteDefault(registry, ClassKey(), kClassName) && server &&
                         server->writeString("", platform::pathToNativeText(library)) &&
                         server->writeString("ThreadingModel", kThreadingModel) &&
                         WriteDefault(registry, kFileHandlerKey, kClassId) &&
                         WriteDefault(registry, kFolderHandlerKey, kClassId);
    if (!written) {
        UnregisterExtension(registry);
    }
    return written;
}

bool UnregisterExtension(platform::Registry& registry) {
    const std::string keys[] = {std::string(kFileHandlerKey), std::string(kFolderHandlerKey),
                                ClassKey()};
    for (const std::string& keyPath : keys) {
        registry.deleteKeyTree(keyPath);
    }
    return std::none_of(std::begin(keys), std::end(keys),
                        [&](const std::string& keyPath) { return KeyExists(registry, keyPath); });
}

}  // namespace quenlo::shellext
