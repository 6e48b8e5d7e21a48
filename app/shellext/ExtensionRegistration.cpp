#include "app/shellext/ExtensionRegistration.h"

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
    auto server = registry.openKey(kServerKey);
    const bool written = WriteDefault(registry, kClassKey, kClassName) && server &&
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
    for (const std::string_view keyPath : {kFileHandlerKey, kFolderHandlerKey, kClassKey}) {
        registry.deleteKeyTree(keyPath);
    }
    return !KeyExists(registry, kFileHandlerKey) && !KeyExists(registry, kFolderHandlerKey) &&
           !KeyExists(registry, kClassKey);
}

}  // namespace quenlo::shellext
