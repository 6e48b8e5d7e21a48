// The Explorer extension qnshell.dll as Explorer and regsvr32 meet it, under
// Wine: registered and unregistered by Wine's own regsvr32, created through
// COM from that registration, given a CF_HDROP selection of real paths, its
// menu read from a real menu, each command invoked. A stand-in quenlo.exe
// beside the library records how it was started.

#include <gtest/gtest.h>

// windows.h comes before every other Windows header.
#include "platform/win32/WinText.h"

#include <shellapi.h>
#include <shlobj.h>

#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "app/shellext/ExtensionContract.h"
#include "common/ShellContract.h"
#include "platform/PathText.h"
#include "platform/Registry.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace quenlo {
namespace {

namespace fs = std::filesystem;
using platform::win32::LongPath;
using platform::win32::Widen;

// A selection as Explorer hands it over: one CF_HDROP of wide paths. (COM
// interfaces have no virtual destructor.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class DropSelection final : public IDataObject {
public:
    // The paths are held by value, and GetData builds a fresh CF_HDROP block from them on each
    // call.
    explicit DropSelection(std::vector<fs::path> paths) : paths_(std::move(paths)) {}

    // Only IUnknown and IDataObject are answered, with no change to the reference count.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataObject)) {
            *object = static_cast<IDataObject*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the test's stack.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    // AddRef and Release return fixed counts and never delete, because the object lives on
    // menuFor's stack and is valid only while that frame lasts.
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        // Only CF_HDROP in an HGLOBAL is offered; any other format or medium gets DV_E_FORMATETC.
        if (format->cfFormat != CF_HDROP || (format->tymed & TYMED_HGLOBAL) == 0) {
            return DV_E_FORMATETC;
        }
        std::wstring names;
        for (const fs::path& path : paths_) {
            names += path.wstring();
            names += L'\0';
        }
        // Each name already ends in its own null, and one more null ends the list: {"a","b"}
        // becomes a\0b\0\0, five wide characters. With no paths, two nulls are written so the
        // block still holds a double-null list.
        names.append(paths_.empty() ? 2 : 1, L'\0');  // the list's end
        // The size is the header plus the wide characters: for {"a","b"} that is sizeof(DROPFILES)
        // + 10 bytes.
        const SIZE_T size = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
        // GMEM_ZEROINIT leaves the DROPFILES fields that are not set here at zero.
        HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
        auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
        // pFiles is the offset from the block's start to the name list, which follows the header
        // directly; fWide marks the names as UTF-16.
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(),
                    names.size() * sizeof(wchar_t));
        ::GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        // With no release object, the receiver owns the HGLOBAL and frees it.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    // Answers on the format alone, without the medium check that GetData makes.
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        return format->cfFormat == CF_HDROP ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        // The target-device pointer is cleared so the caller does not read a stale value.
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    std::vector<fs::path> paths_;
};
#pragma GCC diagnostic pop

// GetSystemDirectoryW returns the length it wrote, without the null, so resize trims the buffer to
// the path. A return of 0 leaves only the name.
fs::path SystemProgram(const wchar_t* name) {
    std::wstring folder(MAX_PATH, L'\0');
    folder.resize(::GetSystemDirectoryW(folder.data(), MAX_PATH));
    return fs::path(folder) / name;
}

// A missing key yields an empty set, so a check after nothing was written compares against {}.
std::set<std::string> ValueNames(std::string_view keyPath) {
    auto key = platform::currentUserRegistry().openExistingKey(keyPath);
    if (!key) {
        return {};
    }
    const auto names = key->valueNames();
    return {names.begin(), names.end()};
}

// Windows shows HKEY_CURRENT_USER\Software\Classes merged into
// HKEY_CLASSES_ROOT, where COM looks classes up; Wine does not merge the
// user's classes (its bug 14771), so there the class the library registered
// for the user is copied into the machine's classes, which Wine shows, for
// as long as a test runs. On Windows nothing is copied.
class ClassesAsWindowsMergesThem {
public:
    // If HKEY_CLASSES_ROOT already resolves the class, nothing is copied, copied_ stays false and
    // the destructor deletes nothing.
    ClassesAsWindowsMergesThem() {
        const std::wstring userClass = Widen(shellext::ClassKey());
        const std::wstring classPath = L"CLSID\\" + Widen(shellext::kClassId);
        HKEY seen = nullptr;
        if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, classPath.c_str(), 0, KEY_READ, &seen) ==
            ERROR_SUCCESS) {
            ::RegCloseKey(seen);
            return;
        }
        HKEY user = nullptr;
        HKEY machine = nullptr;
        // The copy happens only when the user's key opens and the machine key is created. copied_
        // is true only if RegCopyTreeW succeeded, so the destructor removes only what this object
        // made.
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, userClass.c_str(), 0, KEY_READ, &user) ==
                ERROR_SUCCESS &&
            ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, userClass.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &machine, nullptr) == ERROR_SUCCESS) {
            copied_ = ::RegCopyTreeW(user, nullptr, machine) == ERROR_SUCCESS;
        }
        if (user) {
            ::RegCloseKey(user);
        }
        if (machine) {
            ::RegCloseKey(machine);
        }
    }
    ~ClassesAsWindowsMergesThem() {
        if (copied_) {
            const std::wstring machineClass = Widen(shellext::ClassKey());
            ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, machineClass.c_str());
            ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, machineClass.c_str());
        }
    }
    // Copying is barred so that two destructors can never delete the same copy.
    ClassesAsWindowsMergesThem(const ClassesAsWindowsMergesThem&) = delete;
    ClassesAsWindowsMergesThem& operator=(const ClassesAsWindowsMergesThem&) = delete;

private:
    bool copied_ = false;
};

// The library and a stand-in quenlo.exe in a program folder of their own
// (non-ASCII, with a blank), registered there for the current user.
class ShellExtension : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(programFolder);
        fs::copy_file(QUENLO_EXTENSION_LIBRARY, library);
        fs::copy_file(QUENLO_STANDIN_PROGRAM, programFolder / "quenlo.exe");
        ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    }
    // Teardown unregisters silently, ends COM, then removes both keys that the commands write, so
    // no hand-off values carry over into the next test.
    void TearDown() override {
        regsvr32({"/u", "/s"});
        ::CoUninitialize();
        for (auto keyPath : {shell::kHandOffKey, shell::kShredListKey}) {
            platform::currentUserRegistry().deleteKeyTree(keyPath);
        }
    }

    // The library's native path is appended after the switches; the result is regsvr32's exit
    // status.
    int regsvr32(std::vector<std::string> switches) {
        switches.push_back(platform::pathToNativeText(library));
        return test::RunToEnd(SystemProgram(L"regsvr32.exe"), switches).status;
    }

    // The stand-in's arguments, once it has started (empty after 30 s).
    std::string startedWith() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(programFolder / "started.txt") &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return fs::exists(programFolder / "started.txt")
                   ? test::ReadAll(programFolder / "started.txt")
                   : std::string();
    }

    // The class copy lives only for this call, covering both creation and Initialize. The result
    // is nullptr if creation fails; otherwise the caller must Release it. When initialized is
    // given, it receives Initialize's result even on failure.
    IContextMenu* menuFor(const std::vector<fs::path>& paths, HRESULT* initialized = nullptr) {
        ClassesAsWindowsMergesThem classes;
        CLSID id{};
        ::CLSIDFromString(Widen(shellext::kClassId).c_str(), &id);
        IShellExtInit* init = nullptr;
        const HRESULT made = ::CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER,
                                                IID_IShellExtInit, reinterpret_cast<void**>(&init));
        EXPECT_EQ(made, S_OK);
        if (FAILED(made)) {
            return nullptr;
        }
        DropSelection selection(paths);
        const HRESULT result = init->Initialize(nullptr, &selection, nullptr);
        if (initialized) {
            *initialized = result;
        }
        IContextMenu* menu = nullptr;
        // The IContextMenu reference keeps the object alive after init is released; if the query
        // fails, menu stays null.
        init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&menu));
        init->Release();
        return menu;
    }

    test::TempDir dir;
    fs::path programFolder = dir / L"Programme Jörg";
    fs::path library = programFolder / "qnshell.dll";
};

TEST_F(ShellExtension, RegsvrRegistersItForTheUserAndUnregistersItWithoutTrace) {
    // /s keeps regsvr32 from showing message boxes.
    ASSERT_EQ(regsvr32({"/s"}), 0);
    auto& registry = platform::currentUserRegistry();
    auto classKey = registry.openExistingKey(shellext::ClassKey());
    auto server = registry.openExistingKey(shellext::ServerKey());
    ASSERT_NE(classKey, nullptr);
    ASSERT_NE(server, nullptr);
    // Registration writes the class name as the class key's default value, and the library's full
    // native path as the server's default value.
    EXPECT_EQ(classKey->readString(""), std::string(shellext::kClassName));
    EXPECT_EQ(server->readString(""), platform::pathToNativeText(library));
    EXPECT_EQ(server->readString("ThreadingModel"), "Apartment");
    for (auto handler : {shellext::kFileHandlerKey, shellext::kFolderHandlerKey}) {
        auto key = registry.openExistingKey(handler);
        ASSERT_NE(key, nullptr) << handler;
        EXPECT_EQ(key->readString(""), std::string(shellext::kClassId)) << handler;
    }

    ASSERT_EQ(regsvr32({"/u", "/s"}), 0);
    for (const std::string& keyPath : {shellext::ClassKey(), std::string(shellext::kFileHandlerKey),
                                       std::string(shellext::kFolderHandlerKey)}) {
        // After unregistration, the class key and both handler keys are gone.
        EXPECT_EQ(registry.openExistingKey(keyPath), nullptr) << keyPath;
    }
    // The keys above ours stay: they belong to the system.
    EXPECT_NE(registry.openExistingKey("Software\\Classes\\CLSID"), nullptr);
}

TEST_F(ShellExtension, EachCommandHandsTheSelectionOverAndStartsTheProgram) {
    ASSERT_EQ(regsvr32({"/s"}), 0);
    // A non-ASCII name, a path beyond MAX_PATH and a folder.
    const fs::path named = dir / L"Jörg ü 書類.txt";
    test::WriteAll(named, "a");
    fs::path deep = dir.path();
    // 40-character segments are added until the native path exceeds 300 wide characters, past
    // MAX_PATH, so it is created through LongPath.
    while (deep.native().size() < 300) {
        deep /= std::wstring(40, L'd');
    }
    ASSERT_TRUE(fs::create_directories(LongPath(deep)));
    const fs::path deepFile = deep / "deep.txt";
    test::WriteAll(LongPath(deepFile), "b");
    const fs::path folder = dir / "Ordner";
    fs::create_directory(folder);
    const std::vector<fs::path> selection = {named, deepFile, folder};

    IContextMenu* menu = menuFor(selection);
    ASSERT_NE(menu, nullptr);
    HMENU popup = ::CreatePopupMenu();
    // With a first ID of 100, HRESULT_CODE of the result is the number of IDs used: one per item,
    // 2 here.
    const HRESULT added = menu->QueryContextMenu(popup, 0, 100, 200, CMF_NORMAL);
    ASSERT_EQ(HRESULT_CODE(added), 2);
    ASSERT_EQ(::GetMenuItemCount(popup), 2);

    struct Command {
        UINT offset;
        const char* label;
        std::string_view key;
        std::string_view argument;
    };
    for (const Command command :
         {Command{0, shell::kShredLabel, shell::kHandOffKey, shell::kShellArgument},
          Command{1, shell::kListLabel, shell::kShredListKey, shell::kListArgument}}) {
        SCOPED_TRACE(command.label);
        wchar_t label[100] = {};
        ::GetMenuStringW(popup, command.offset, label, 100, MF_BYPOSITION);
        EXPECT_EQ(std::wstring(label), Widen(command.label));
        // Command IDs are the first ID plus the offset: 100 and 101.
        EXPECT_EQ(::GetMenuItemID(popup, static_cast<int>(command.offset)), 100 + command.offset);

        // The last record is removed so that startedWith waits for this command's own start.
        fs::remove(programFolder / "started.txt");
        CMINVOKECOMMANDINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = CMIC_MASK_FLAG_NO_UI;
        // The verb is given as an offset, not a string.
        info.lpVerb = MAKEINTRESOURCEA(command.offset);
        info.nShow = SW_SHOWNORMAL;
        ASSERT_EQ(menu->InvokeCommand(&info), S_OK);
        EXPECT_EQ(startedWith(), std::string(command.argument) + "\n");

        std::set<std::string> expected;
        for (const auto& path : selection) {
            expected.insert(platform::pathToNativeText(path));
        }
        // Each command writes one value under its own key for each selected path, named by that
        // path's native text.
        EXPECT_EQ(ValueNames(command.key), expected);
    }
    // The hand-off's values carry its mark, as the program expects.
    auto handOff = platform::currentUserRegistry().openExistingKey(shell::kHandOffKey);
    ASSERT_NE(handOff, nullptr);
    // value_or("") makes a missing value fail the prefix check; rfind(..., 0) == 0 means the text
    // starts with the mark.
    EXPECT_EQ(handOff->readString(platform::pathToNativeText(named))
                  .value_or("")
                  .rfind(shell::kHandOffIdPrefix, 0),
              0u);
    ::DestroyMenu(popup);
    menu->Release();
}

TEST_F(ShellExtension, WhatCannotBeHandedOverStartsNothing) {
    ASSERT_EQ(regsvr32({"/s"}), 0);
    // An empty selection: no items at all.
    HRESULT initialized = S_OK;
    // Initialize fails on an empty CF_HDROP, yet a menu object is still returned, and it adds no
    // items and uses no IDs.
    IContextMenu* empty = menuFor({}, &initialized);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(FAILED(initialized)) << std::hex << initialized;
    HMENU popup = ::CreatePopupMenu();
    EXPECT_EQ(HRESULT_CODE(empty->QueryContextMenu(popup, 0, 1, 100, CMF_NORMAL)), 0);
    EXPECT_EQ(::GetMenuItemCount(popup), 0);
    empty->Release();

    // The program is missing: the command fails (silently, as asked) and
    // nothing is written.
    const fs::path file = dir / "file.txt";
    test::WriteAll(file, "a");
    fs::remove(programFolder / "quenlo.exe");
    IContextMenu* menu = menuFor({file});
    ASSERT_NE(menu, nullptr);
    menu->QueryContextMenu(popup, 0, 1, 100, CMF_NORMAL);
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = CMIC_MASK_FLAG_NO_UI;
    info.lpVerb = MAKEINTRESOURCEA(0);
    EXPECT_TRUE(FAILED(menu->InvokeCommand(&info)));
    EXPECT_TRUE(ValueNames(shell::kHandOffKey).empty());
    EXPECT_FALSE(fs::exists(programFolder / "started.txt"));
    ::DestroyMenu(popup);
    menu->Release();
}

}  // namespace
}  // namespace quenlo
