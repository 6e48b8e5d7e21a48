/*
 * Explorer's context-menu handler. Initialize reads the selected paths from the CF_HDROP data into
 * selection_; QueryContextMenu inserts one menu item per kItems entry at consecutive command ids;
 * InvokeCommand maps the chosen command back to an item through ItemFor, and HandOver writes the
 * hand-off into the current user's registry and starts quenlo.exe from programFolder_.
 * GetCommandString answers Explorer's verb and help queries by the same offsets. Every object adds
 * itself to liveObjects while alive, and Release deletes it when its last reference goes.
 */
#include "app/shellext/ContextMenu.h"

#include <shellapi.h>
#include <strsafe.h>

#include <string>
#include <string_view>
#include <utility>

#include "app/HandOff.h"
#include "common/ShellContract.h"
#include "platform/Process.h"
#include "platform/Registry.h"

namespace quenlo::shellext {

namespace fs = std::filesystem;
using platform::win32::Widen;

namespace {

// Objects of this library alive now; changed only with interlocked calls so concurrent threads
// cannot lose a count.
LONG liveObjects = 0;

// The items, in menu order; an item's offset is its index here.
struct Item {
    app::HandOffKind kind;
    const char* label;
    const wchar_t* verb;
    const wchar_t* help;
};
// The index is the command offset in QueryContextMenu, ItemFor and GetCommandString alike, so
// reordering the entries changes which command runs.
constexpr Item kItems[] = {
    {app::HandOffKind::Shred, shell::kShredLabel, L"QuenloShred",
     L"Shreds the selected files and folders with Quenlo, after asking."},
    {app::HandOffKind::AddToList, shell::kListLabel, L"QuenloAddToList",
     L"Adds the selected files and folders to Quenlo's Shred list."},
};
// Two here; QueryContextMenu needs this many free command ids.
constexpr UINT kItemCount = sizeof(kItems) / sizeof(kItems[0]);

// The item a command names: an offset, or one of our verbs (ANSI or wide).
const Item* ItemFor(const CMINVOKECOMMANDINFO& info) {
    // lpVerbW may be read only when the caller passed the larger structure and flagged it Unicode;
    // otherwise only the ANSI fields exist.
    const bool wide =
        info.cbSize >= sizeof(CMINVOKECOMMANDINFOEX) && (info.fMask & CMIC_MASK_UNICODE) != 0;
    if (wide) {
        const auto& extended = reinterpret_cast<const CMINVOKECOMMANDINFOEX&>(info);
        // A wide verb that is an offset falls through to the offset check on lpVerb below.
        if (!IS_INTRESOURCE(extended.lpVerbW)) {
            for (const Item& item : kItems) {
                if (std::wstring_view(extended.lpVerbW) == item.verb) {
                    return &item;
                }
            }
            return nullptr;
        }
    }
    if (!IS_INTRESOURCE(info.lpVerb)) {
        for (const Item& item : kItems) {
            if (Widen(info.lpVerb) == item.verb) {
                return &item;
            }
        }
        return nullptr;
    }
    // An offset sits in the low word: 1 selects the AddToList item, 2 or more selects nothing.
    const auto offset = LOWORD(reinterpret_cast<UINT_PTR>(info.lpVerb));
    return offset < kItemCount ? &kItems[offset] : nullptr;
}

// Every path of a CF_HDROP selection, of any length.
std::vector<fs::path> DroppedPaths(IDataObject& selection) {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(selection.GetData(&format, &medium))) {
        return {};
    }
    std::vector<fs::path> paths;
    if (auto* drop = static_cast<HDROP>(::GlobalLock(medium.hGlobal))) {
        // The index 0xFFFFFFFF asks for the number of paths, not a path.
        const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT index = 0; index < count; ++index) {
            // The length excludes the terminator, so the buffer gets one more character.
            const UINT length = ::DragQueryFileW(drop, index, nullptr, 0);
            std::wstring path(length + 1, L'\0');
            // A path that is empty or copies back with another length is skipped rather than
            // handed over truncated.
            if (length > 0 && ::DragQueryFileW(drop, index, path.data(), length + 1) == length) {
                path.resize(length);
                paths.emplace_back(std::move(path));
            }
        }
        ::GlobalUnlock(medium.hGlobal);
    }
    ::ReleaseStgMedium(&medium);
    return paths;
}

// Hands `paths` over and starts the program; empty when it did, else what
// stopped it, for the user. Nothing is written when the program is missing.
std::wstring HandOver(const Item& item, const std::vector<fs::path>& paths,
                      const fs::path& programFolder) {
    std::vector<fs::path> handed;
    for (const fs::path& path : paths) {
        // Only paths IsHandOffPath accepts are passed on; the others are dropped without a
        // message.
        if (shell::IsHandOffPath(path)) {
            handed.push_back(path);
        }
    }
    if (handed.empty()) {
        return L"Nothing was handed over to Quenlo: the selection holds no file or folder.";
    }
    const fs::path program = programFolder / L"quenlo.exe";
    std::error_code error;
    if (!fs::is_regular_file(program, error)) {
        return L"Quenlo cannot be started: " + program.wstring() + L" is missing.";
    }
    if (!app::WriteHandOff(platform::currentUserRegistry(), item.kind, handed)) {
        return L"Nothing was handed over to Quenlo: the registry cannot be written.";
    }
    // Starts after the registry hand-off is written, with the argument that names this item's
    // kind.
    if (!platform::startDetached(program, {std::string(app::StartArgumentFor(item.kind))})) {
        return L"Quenlo cannot be started: " + program.wstring() + L" did not start.";
    }
    return {};
}

}  // namespace

LONG LiveObjects() {
    return liveObjects;
}
void ObjectMade() {
    ::InterlockedIncrement(&liveObjects);
}
void ObjectGone() {
    ::InterlockedDecrement(&liveObjects);
}

// Counted from construction, so the library stays loaded while this object lives.
ContextMenu::ContextMenu(fs::path programFolder) : programFolder_(std::move(programFolder)) {
    ObjectMade();
}

ContextMenu::~ContextMenu() {
    ObjectGone();
}

HRESULT ContextMenu::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    // IUnknown is answered through IShellExtInit, so every query for it gives the same pointer.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IShellExtInit)) {
        *object = static_cast<IShellExtInit*>(this);
    } else if (IsEqualIID(iid, IID_IContextMenu)) {
        *object = static_cast<IContextMenu*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG ContextMenu::AddRef() {
    return static_cast<ULONG>(::InterlockedIncrement(&references_));
}

ULONG ContextMenu::Release() {
    const LONG left = ::InterlockedDecrement(&references_);
    // Once deleted, the object's members must not be touched, so the count returned is the local
    // copy.
    if (left == 0) {
        delete this;
    }
    return static_cast<ULONG>(left);
}

HRESULT ContextMenu::Initialize(PCIDLIST_ABSOLUTE, IDataObject* selection, HKEY) {
    // Cleared first, so a failed Initialize leaves no earlier selection for QueryContextMenu to
    // offer.
    selection_.clear();
    if (selection == nullptr) {
        // A folder's empty space: nothing is selected, and no item is shown.
        return E_INVALIDARG;
    }
    selection_ = DroppedPaths(*selection);
    return selection_.empty() ? E_FAIL : S_OK;
}

HRESULT ContextMenu::QueryContextMenu(HMENU menu, UINT position, UINT firstCommand,
                                      UINT lastCommand, UINT flags) {
    // Adds nothing for default-only menus, an empty selection or too few command ids; the unsigned
    // difference plus one is the number of free ids.
    if ((flags & CMF_DEFAULTONLY) != 0 || selection_.empty() ||
        lastCommand - firstCommand + 1 < kItemCount) {
        return MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_NULL, 0);
    }
    for (UINT offset = 0; offset < kItemCount; ++offset) {
        const std::wstring label = Widen(kItems[offset].label);
        if (!::InsertMenuW(menu, position + offset, MF_BYPOSITION | MF_STRING,
                           firstCommand + offset, label.c_str())) {
            return HRESULT_FROM_WIN32(::GetLastError());
        }
    }
    // The code part tells Explorer how many command ids were used, here kItemCount.
    return MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_NULL, kItemCount);
}

HRESULT ContextMenu::InvokeCommand(CMINVOKECOMMANDINFO* info) {
    if (info == nullptr) {
        return E_INVALIDARG;
    }
    const Item* item = ItemFor(*info);
    if (item == nullptr) {
        return E_INVALIDARG;
    }
    const std::wstring failure = HandOver(*item, selection_, programFolder_);
    if (failure.empty()) {
        return S_OK;
    }
    // The message box is shown only when the caller allows UI; the failure is returned either way.
    if ((info->fMask & CMIC_MASK_FLAG_NO_UI) == 0) {
        ::MessageBoxW(info->hwnd, failure.c_str(), L"Quenlo", MB_OK | MB_ICONWARNING);
    }
    return E_FAIL;
}

HRESULT ContextMenu::GetCommandString(UINT_PTR command, UINT type, UINT*, CHAR* text, UINT size) {
    // The command here is an offset into kItems, not an id.
    if (command >= kItemCount) {
        return E_INVALIDARG;
    }
    const Item& item = kItems[command];
    switch (type) {
        // Every offset in range is reported valid.
        case GCS_VALIDATEW:
        case GCS_VALIDATEA:
            return S_OK;
        case GCS_VERBW:
            // Size is in characters; StringCchCopyW returns a failure code when the verb does not
            // fit.
            return ::StringCchCopyW(reinterpret_cast<wchar_t*>(text), size, item.verb);
        case GCS_HELPTEXTW:
            return ::StringCchCopyW(reinterpret_cast<wchar_t*>(text), size, item.help);
        case GCS_VERBA:
            // The ANSI verb is the wide verb narrowed.
            return ::StringCchCopyA(text, size, platform::win32::Narrow(item.verb).c_str());
        default:
            return E_NOTIMPL;
    }
}

}  // namespace quenlo::shellext
