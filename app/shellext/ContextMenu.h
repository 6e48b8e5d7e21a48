#pragma once

// The Explorer context-menu handler: Explorer hands it the selection
// (IShellExtInit::Initialize), asks for its items (QueryContextMenu) and
// runs the one chosen (InvokeCommand). The two items hand the selection
// over exactly as the Linux helper does (app/HandOff.h) and start the
// quenlo.exe that sits beside this library.

// windows.h comes before every other Windows header.
#include "platform/win32/WinText.h"

#include <shlobj.h>

#include <filesystem>
#include <vector>

namespace quenlo::shellext {

// COM objects are destroyed by their own Release, never through an interface
// pointer, and COM's interfaces have no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class ContextMenu final : public IShellExtInit, public IContextMenu {
public:
    explicit ContextMenu(std::filesystem::path programFolder);
    ContextMenu(const ContextMenu&) = delete;
    ContextMenu& operator=(const ContextMenu&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IShellExtInit
    HRESULT STDMETHODCALLTYPE Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* selection,
                                         HKEY programKey) override;

    // IContextMenu
    HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU menu, UINT position, UINT firstCommand,
                                               UINT lastCommand, UINT flags) override;
    HRESULT STDMETHODCALLTYPE InvokeCommand(CMINVOKECOMMANDINFO* info) override;
    HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR command, UINT type, UINT* reserved,
                                               CHAR* text, UINT size) override;

private:
    ~ContextMenu();

    LONG references_ = 1;
    std::filesystem::path programFolder_;
    std::vector<std::filesystem::path> selection_;
};
#pragma GCC diagnostic pop

// The number of objects of this library alive (DllCanUnloadNow).
LONG LiveObjects();
void ObjectMade();
void ObjectGone();

}  // namespace quenlo::shellext
