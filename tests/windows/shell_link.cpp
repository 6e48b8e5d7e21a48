// What a shell link (.lnk) points at, read as Explorer reads it
// (IShellLinkW), and links made the same way, for the scripts that test
// what Windows' shortcuts start:
//   quenlo_shell_link target LINK          prints the target's path
//   quenlo_shell_link make LINK TARGET     makes a link to TARGET
// Exit 0 on success, 1 with the reason on the error stream otherwise.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

int Fail(const char* what, HRESULT result) {
    std::fprintf(stderr, "%s: 0x%08lx\n", what, static_cast<unsigned long>(result));
    return 1;
}

int Run(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: quenlo_shell_link target LINK | make LINK TARGET\n");
        return 2;
    }
    const std::wstring command = argv[1];
    IShellLinkW* link = nullptr;
    HRESULT result = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IShellLinkW, reinterpret_cast<void**>(&link));
    if (FAILED(result)) {
        return Fail("no shell link object", result);
    }
    IPersistFile* file = nullptr;
    result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    int status = 1;
    if (FAILED(result)) {
        status = Fail("no IPersistFile", result);
    } else if (command == L"target") {
        wchar_t target[32768] = {};
        if (FAILED(result = file->Load(argv[2], STGM_READ))) {
            status = Fail("cannot load the link", result);
        } else if (FAILED(result = link->GetPath(target, 32768, nullptr, SLGP_RAWPATH))) {
            status = Fail("the link has no path", result);
        } else {
            char narrow[32768 * 3] = {};
            ::WideCharToMultiByte(CP_UTF8, 0, target, -1, narrow, sizeof narrow, nullptr, nullptr);
            std::printf("%s\n", narrow);
            status = 0;
        }
    } else if (command == L"make" && argc >= 4) {
        if (FAILED(result = link->SetPath(argv[3]))) {
            status = Fail("cannot set the target", result);
        } else if (FAILED(result = file->Save(argv[2], TRUE))) {
            status = Fail("cannot save the link", result);
        } else {
            status = 0;
        }
    } else {
        std::fprintf(stderr, "unknown command\n");
        status = 2;
    }
    if (file) {
        file->Release();
    }
    link->Release();
    return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int status = Run(argc, argv);
    ::CoUninitialize();
    return status;
}
