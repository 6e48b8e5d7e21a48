/*
 * Reaches a named stream by appending ":name" to the file's path and using the ordinary file calls
 * on that path, so "C:\a.txt" with "note" becomes "C:\a.txt:note". Names are listed unchanged on
 * this system.
 */
#include "tests/support/NamedData.h"

#include <windows.h>

#include <vector>

namespace quenlo::test {
namespace {

std::wstring StreamPath(const std::filesystem::path& path, const std::string& name) {
    return path.native() + L":" + std::filesystem::path(name).native();
}

}  // namespace

std::string NamedDataName(const std::string& name) {
    return name;
}

bool AddNamedData(const std::filesystem::path& path, const std::string& name,
                  const std::string& value) {
    // CREATE_NEW makes adding fail when the stream already exists. Backup semantics lets the same
    // form open a stream on a folder.
    HANDLE stream = ::CreateFileW(StreamPath(path, name).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (stream == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    // Success needs every byte written by the one WriteFile call; the handle is closed either way.
    const bool ok =
        ::WriteFile(stream, value.data(), static_cast<DWORD>(value.size()), &written, nullptr) &&
        written == value.size();
    ::CloseHandle(stream);
    return ok;
}

void RemoveNamedData(const std::filesystem::path& path, const std::string& name) {
    ::DeleteFileW(StreamPath(path, name).c_str());
}

std::optional<std::string> ReadNamedData(const std::filesystem::path& path,
                                         const std::string& name) {
    HANDLE stream = ::CreateFileW(StreamPath(path, name).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (stream == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::string value;
    std::vector<char> buffer(65536);
    DWORD read = 0;
    // Reads in 64 KiB pieces until end of stream. An existing empty stream gives an empty string,
    // not nullopt.
    while (::ReadFile(stream, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) &&
           read > 0) {
        value.append(buffer.data(), read);
    }
    ::CloseHandle(stream);
    return value;
}

}  // namespace quenlo::test
