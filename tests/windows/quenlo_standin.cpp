// Stands in for quenlo.exe beside the Explorer extension under test: it
// writes the arguments it was started with, one per line, to "started.txt"
// in its own folder (whole, through a rename) and ends.

#include "platform/win32/WinText.h"

#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>

int main() {
    namespace fs = std::filesystem;
    using quenlo::platform::win32::Narrow;
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::wstring self(32768, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    const fs::path folder = fs::path(self).parent_path();
    {
        std::ofstream out(folder / "started.part", std::ios::binary);
        for (int index = 1; index < count; ++index) {
            out << Narrow(arguments[index]) << '\n';
        }
    }
    fs::rename(folder / "started.part", folder / "started.txt");
    ::LocalFree(arguments);
    return 0;
}
