/*
 * Finds, for a folder on an overlay, the lower-layer folder that holds an entry of a given name.
 * fstatfs first confirms the folder's file system type. Then the mount line and the folder's own
 * path, read back from /proc/self/fd, give the folder's position inside the mount. That relative
 * path is appended to each lowerdir layer in the order the options list them. The first layer
 * where the name exists, symlinks included, wins.
 */
#include "platform/posix/Overlay_linux.h"
#include "platform/posix/MountTable_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace quenlo::platform {
namespace {

// The f_type fstatfs must report for the folder to be taken as lying on an overlay.
constexpr long kOverlayMagic = 0x794c7630;

// "lowerdir=" splits its layers at ':'; a ':' inside a layer's name is
// written "\:".
std::vector<std::filesystem::path> Layers(const std::string& value) {
    std::vector<std::filesystem::path> layers;
    std::string layer;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // For example, "a\:b:c" splits into the layers "a:b" and "c".
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ':') {
            layer += ':';
            ++i;
        } else if (value[i] == ':') {
            layers.emplace_back(layer);
            layer.clear();
        } else {
            layer += value[i];
        }
    }
    // A value ending in ':' adds no empty final layer.
    if (!layer.empty()) {
        layers.emplace_back(layer);
    }
    return layers;
}

}  // namespace

std::optional<std::filesystem::path> OverlayLowerCopy(int folderFd,
                                                      const std::filesystem::path& name) {
    struct statfs kind {};
    if (::fstatfs(folderFd, &kind) != 0 || kind.f_type != kOverlayMagic) {
        return std::nullopt;
    }
    const auto mount = MountLineOf(folderFd);
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(folderFd);
    // readlink adds no terminating NUL, so the returned length alone bounds the path built from
    // target.
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (!mount || length <= 0) {
        return std::nullopt;
    }
    const std::filesystem::path folder(std::string(target, static_cast<std::size_t>(length)));
    const std::filesystem::path inside =
        mount->root.relative_path() / folder.lexically_relative(mount->point);
    std::vector<std::filesystem::path> lower;
    std::istringstream options(mount->superOptions);
    for (std::string option; std::getline(options, option, ',');) {
        if (option.rfind("lowerdir=", 0) == 0) {
            // substr(9) drops the nine characters of "lowerdir=". Octal escapes are undone before
            // splitting, so "\:" is left for Layers to handle.
            for (auto& layer : Layers(UnescapedMountText(option.substr(9)))) {
                lower.push_back(std::move(layer));
            }
        }
    }
    for (const std::filesystem::path& layer : lower) {
        std::filesystem::path below = (layer / inside).lexically_normal();
        // When inside is empty, "/lower" / "" normalizes to "/lower/", and parent_path turns that
        // into "/lower".
        if (!below.has_filename()) {
            below = below.parent_path();  // the layer's top: no trailing separator
        }
        struct stat info {};
        if (::fstatat(AT_FDCWD, (below / name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            return below;
        }
    }
    return std::nullopt;
}

}  // namespace quenlo::platform
