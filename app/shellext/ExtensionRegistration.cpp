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
bool WriteDefault(platform::Registry& registry, std::string_view keyPath, std::string_view data) {
    auto key = registry.openKey(keyPath);
    return key && key->writeString("", data);
}

bool KeyExists(platform::Registry& registry, std::string_view keyPath) {
    return registry.openExistingKey(keyPath) != nullptr;
}

// Removes the keys above `keyPath` that registering made and that nothing
// else uses now: each that holds no value and no key, up to (not
// including) `Software\Classes\<type>`, which the system keeps.
void RemoveEmptyParents(platform::Registry& registry, std::string keyPath) {
    for (int level = 0; level < 2; ++level) {
        keyPath.erase(keyPath.rfind('\\'));
        auto key = registry.openExistingKey(keyPath);
        if (!key || !key->valueNames().empty() || !key->subkeyNames().empty()) {
            return;
        }
        key.reset();
        registry.deleteKeyTree(keyPath);
    }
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
    // "shellex\ContextMenuHandlers" left empty by the handlers' removal.
    RemoveEmptyParents(registry, std::string(kFileHandlerKey));
    RemoveEmptyParents(registry, std::string(kFolderHandlerKey));
    return std::none_of(std::begin(keys), std::end(keys),
                        [&](const std::string& keyPath) { return KeyExists(registry, keyPath); });
}

}  // namespace quenlo::shellext
