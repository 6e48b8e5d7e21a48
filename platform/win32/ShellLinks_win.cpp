// A shell link read through the shell's own object: IPersistFile::Load,
// then IShellLinkW::GetPath with the path as stored. COM is entered for the
// question on this thread (an apartment the caller already chose is kept).

// windows.h comes before every other Windows header.
#include "platform/win32/WinText.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/ShellLinks.h"

namespace quenlo::platform {

std::optional<std::filesystem::path> ShellLinkTarget(const std::filesystem::path& link) {
    const HRESULT entered = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(entered) && entered != RPC_E_CHANGED_MODE) {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> target;
    IShellLinkW* shellLink = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IShellLinkW, reinterpret_cast<void**>(&shellLink)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(
                shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            // Links are read with the full path's own length limit lifted.
            std::wstring buffer(32768, L'\0');
            if (SUCCEEDED(file->Load(link.c_str(), STGM_READ)) &&
                SUCCEEDED(shellLink->GetPath(buffer.data(), static_cast<int>(buffer.size()),
                                             nullptr, SLGP_RAWPATH)) &&
                buffer[0] != L'\0') {
                buffer.resize(std::wcslen(buffer.c_str()));
                target = std::filesystem::path(buffer);
            }
            file->Release();
        }
        shellLink->Release();
    }
    if (SUCCEEDED(entered)) {
        ::CoUninitialize();
    }
    return target;
}

}  // namespace quenlo::platform
