/*
 * Reads the fixed-size version block from an executable's version resource and copies its fields
 * into a FixedFileInfo. It gives no value when the file has no version resource or the block
 * cannot be read. It also gives none when the root entry is short or carries the wrong signature.
 */
#include <vector>

#include "platform/FileVersion.h"
#include "platform/win32/WinText.h"

namespace quenlo::platform {

std::optional<FixedFileInfo> ReadFixedFileVersion(const std::filesystem::path& executable) {
    const std::wstring path = executable.native();
    DWORD ignored = 0;
    // A size of 0 means there is no version resource or the file cannot be read; `ignored` is only
    // written by the call.
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) {
        return std::nullopt;
    }
    std::vector<BYTE> block(size);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data())) {
        return std::nullopt;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The query name "\\" selects the root VS_FIXEDFILEINFO, and comparing `length` with the
    // struct size before any field is read keeps a short block from being read past its end.
    if (!::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
        fixed == nullptr || length < sizeof(VS_FIXEDFILEINFO) ||
        fixed->dwSignature != kFixedFileInfoSignature) {
        return std::nullopt;
    }
    return FixedFileInfo{
        fixed->dwSignature,     fixed->dwStrucVersion,     fixed->dwFileVersionMS,
        fixed->dwFileVersionLS, fixed->dwProductVersionMS, fixed->dwProductVersionLS,
        fixed->dwFileFlagsMask, fixed->dwFileFlags,        fixed->dwFileOS,
        fixed->dwFileType,      fixed->dwFileSubtype,      fixed->dwFileDateMS,
        fixed->dwFileDateLS};
}

}  // namespace quenlo::platform
