// windows.h comes before every other Windows header.
#include "platform/win32/WinText.h"

#include <sddl.h>
#include <shlobj.h>

#include <string>

#include "platform/Drives.h"
#include "platform/Trash.h"

namespace quenlo::platform {
namespace {

// The user's SID as text ("S-1-5-21-…"), the name of their folder in each
// drive's $Recycle.Bin; empty when it cannot be read.
std::wstring UserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    std::wstring text;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string user(size, '\0');
    if (size > 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size)) {
        wchar_t* sid = nullptr;
        if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
            text = sid;
            ::LocalFree(sid);
        }
    }
    ::CloseHandle(token);
    return text;
}

// A folder, not a junction or link to one.
bool IsRealFolder(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace

std::vector<TrashFolder> UserTrashFolders() {
    std::vector<TrashFolder> found;
    const std::wstring sid = UserSid();
    if (sid.empty()) {
        return found;
    }
    for (const Drive& drive : Drives()) {
        if (drive.type != DriveType::Fixed && drive.type != DriveType::Removable) {
            continue;
        }
        const std::filesystem::path bin = drive.root / L"$Recycle.Bin" / sid;
        if (IsRealFolder(bin)) {
            found.push_back({bin, drive.root});
        }
    }
    return found;
}

void TrashChanged(const std::vector<TrashFolder>& folders) {
    // The user's folder and the bin above it: Explorer's Recycle Bin view
    // and its icon follow either.
    for (const TrashFolder& trash : folders) {
        ::SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW | SHCNF_FLUSH, trash.folder.c_str(), nullptr);
        ::SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW | SHCNF_FLUSH,
                         trash.folder.parent_path().c_str(), nullptr);
    }
}

}  // namespace quenlo::platform
