#include "platform/win32/WinText.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace quenlo::platform::win32 {

std::wstring Widen(std::string_view text) {
    std::wstring wide;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::uint32_t code = byte;
        std::size_t length = 1;
        // The lead byte sets the sequence length and gives its payload bits: 0xF0 and up starts
        // four bytes, 0xE0 three, 0xC0 two. Any other byte, a stray continuation byte included,
        // stands for itself as one unit.
        if (byte >= 0xF0) {
            length = 4;
            code = byte & 0x07u;
        } else if (byte >= 0xE0) {
            length = 3;
            code = byte & 0x0Fu;
        } else if (byte >= 0xC0) {
            length = 2;
            code = byte & 0x1Fu;
        }
        // A sequence cut short by the end of the text gives one U+FFFD and consumes only its lead
        // byte, so the bytes after it are read again as units of their own.
        if (i + length > text.size()) {
            length = 1;
            code = 0xFFFD;
        } else {
            for (std::size_t k = 1; k < length; ++k) {
                // Continuation bytes give their low six bits, and their top bits are not checked.
                // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
                code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
            }
        }
        // Above the BMP the value splits into a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            wide += static_cast<wchar_t>(0xD800 + (code >> 10));
            wide += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(code);
        }
        i += length;
    }
    return wide;
}

std::string Narrow(std::wstring_view text) {
    std::string narrow;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = static_cast<std::uint16_t>(text[i]);
        // A high surrogate followed by a low one joins into one code point, and i skips the low
        // one: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() &&
            static_cast<std::uint16_t>(text[i + 1]) >= 0xDC00 &&
            static_cast<std::uint16_t>(text[i + 1]) < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) +
                   (static_cast<std::uint16_t>(text[++i]) - 0xDC00u);
        }
        // An unpaired surrogate is written like any other code point (WTF-8).
        if (code < 0x80) {
            narrow += static_cast<char>(code);
        } else if (code < 0x800) {
            narrow += static_cast<char>(0xC0 | (code >> 6));
            narrow += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            narrow += static_cast<char>(0xE0 | (code >> 12));
            narrow += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            narrow += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            narrow += static_cast<char>(0xF0 | (code >> 18));
            narrow += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            narrow += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            narrow += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return narrow;
}

std::wstring LongPath(const std::filesystem::path& path) {
    std::wstring text = path.native();
    if (text.rfind(LR"(\\?\)", 0) == 0 || text.rfind(LR"(\\.\)", 0) == 0) {
        return text;
    }
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    if (error) {
        return text;
    }
    std::wstring fullText = full.lexically_normal().native();
    for (wchar_t& c : fullText) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    // For a share, \\server\share\a becomes \\?\UNC\server\share\a; a drive path such as C:\a
    // becomes \\?\C:\a.
    if (fullText.rfind(LR"(\\)", 0) == 0) {
        return LR"(\\?\UNC\)" + fullText.substr(2);
    }
    return LR"(\\?\)" + fullText;
}

namespace {

std::optional<std::errc> PortableError(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return std::errc::no_such_file_or_directory;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return std::errc::permission_denied;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return std::errc::device_or_resource_busy;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return std::errc::file_exists;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::errc::no_space_on_device;
        case ERROR_DIR_NOT_EMPTY:
            return std::errc::directory_not_empty;
        case ERROR_NOT_SAME_DEVICE:
            return std::errc::cross_device_link;
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER:
            return std::errc::invalid_argument;
        case ERROR_DIRECTORY:
            return std::errc::not_a_directory;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            return std::errc::operation_not_supported;
        default:
            return std::nullopt;
    }
}

// Windows' own codes, described in Windows' words (FormatMessageW): the C
// run-time's system_category knows only its errno values and would say
// "Unknown error" for the rest.
class WindowsErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "windows"; }
    // So that `error == std::errc::permission_denied` holds for the codes
    // that mean it.
    std::error_condition default_error_condition(int code) const noexcept override {
        // A code with no portable meaning stays its own condition in this category, so it equals
        // only the same Windows code.
        if (const auto portable = PortableError(static_cast<DWORD>(code))) {
            return std::make_error_condition(*portable);
        }
        return {code, *this};
    }
    std::string message(int code) const override {
        wchar_t* text = nullptr;
        const DWORD length = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        std::wstring said = length != 0 && text ? std::wstring(text, length) : std::wstring();
        ::LocalFree(text);
        // Trailing line breaks, periods and spaces are cut, so "Access is denied.\r\n" becomes
        // "Access is denied". When no text is left, the decimal code is given instead.
        while (!said.empty() && (said.back() == L'\r' || said.back() == L'\n' ||
                                 said.back() == L'.' || said.back() == L' ')) {
            said.pop_back();
        }
        return said.empty() ? "Windows error " + std::to_string(static_cast<DWORD>(code))
                            : Narrow(said);
    }
};

}  // namespace

const std::error_category& WindowsCategory() {
    // Error categories compare by address, so every code must refer to this one object.
    static const WindowsErrorCategory category;
    return category;
}

std::error_code ErrorOf(DWORD code) {
    // Success is the empty error_code, which converts to false.
    if (code == ERROR_SUCCESS) {
        return {};
    }
    return {static_cast<int>(code), WindowsCategory()};
}

std::wstring ExplorerSelectArguments(const std::filesystem::path& path) {
    std::wstring text = path.native();
    std::replace(text.begin(), text.end(), L'/', L'\\');
    return L"/select,\"" + text + L"\"";
}

std::wstring QuoteArgument(const std::wstring& argument) {
    // An argument that is not empty and holds no space, tab, newline, vertical tab or quote needs
    // no quotes. An empty one becomes a pair of quotes.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring quoted = L"\"";
    for (auto it = argument.begin();; ++it) {
        std::size_t backslashes = 0;
        // Backslashes are counted, not copied, because their meaning depends on what follows them.
        while (it != argument.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == argument.end()) {
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            // Before a quote they are doubled, and one more escapes the quote: a"b becomes a\"b.
            // Elsewhere they stay as they are.
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        quoted += *it;
    }
    return quoted + L"\"";
}

std::filesystem::path ModuleFileName(HMODULE module) {
    // GetModuleFileNameW returns the buffer size when the name was cut short, so only a result
    // below it is the full name. The buffer doubles from MAX_PATH until the name fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace quenlo::platform::win32
