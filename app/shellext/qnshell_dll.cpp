// qnshell.dll: Quenlo's Explorer extension, an in-process COM server with
// one class, the context-menu handler (ContextMenu.h). regsvr32 registers it
// for the current user (ExtensionRegistration.h); Explorer loads it, asks
// the class factory for a handler per context menu, and unloads it when no
// object of it is left.

// windows.h comes before every other Windows header.
#include "platform/win32/WinText.h"

#include <olectl.h>
#include <shlobj.h>

#include <filesystem>
#include <new>
#include <string>

#include "app/shellext/ContextMenu.h"
#include "app/shellext/ExtensionContract.h"
#include "app/shellext/ExtensionRegistration.h"
#include "platform/Registry.h"

namespace {

namespace fs = std::filesystem;
using namespace quenlo;

HMODULE thisLibrary = nullptr;
LONG serverLocks = 0;

// This library's own full path, of any length.
fs::path LibraryPath() {
    return platform::win32::ModuleFileName(thisLibrary);
}

CLSID ClassId() {
    CLSID id{};
    const std::wstring text = platform::win32::Widen(shellext::kClassId);
    ::CLSIDFromString(text.c_str(), &id);
    return id;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"  // as in ContextMenu.h
class ClassFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is a static object: counting its references would only
    // keep the library loaded, which LockServer does when asked.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (outer != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        auto* menu = new (std::nothrow) shellext::ContextMenu(LibraryPath().parent_path());
        if (menu == nullptr) {
            return E_OUTOFMEMORY;
        }
        const HRESULT result = menu->QueryInterface(iid, object);
        menu->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock) {
            ::InterlockedIncrement(&serverLocks);
        } else {
            ::InterlockedDecrement(&serverLocks);
        }
        return S_OK;
    }
};

#pragma GCC diagnostic pop

ClassFactory factory;

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        thisLibrary = instance;
        ::DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID classId, REFIID iid, LPVOID* object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (!IsEqualCLSID(classId, ClassId())) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return factory.QueryInterface(iid, object);
}

STDAPI DllCanUnloadNow() {
    return shellext::LiveObjects() == 0 && serverLocks == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() {
    const fs::path library = LibraryPath();
    if (library.empty() || !shellext::RegisterExtension(platform::currentUserRegistry(), library)) {
        return SELFREG_E_CLASS;
    }
    ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return S_OK;
}

STDAPI DllUnregisterServer() {
    if (!shellext::UnregisterExtension(platform::currentUserRegistry())) {
        return SELFREG_E_CLASS;
    }
    ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return S_OK;
}

}  // extern "C"
