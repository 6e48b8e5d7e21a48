// The registry is Windows' own: keys under HKEY_CURRENT_USER (or under the
// root of a private hive loaded with RegLoadAppKeyW), names and data as
// UTF-16 at the boundary and WTF-8 inside the program.

// windows.h comes before every other Windows header.
#include "platform/win32/WinText.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <memory>

#include "platform/Registry.h"

namespace quenlo::platform {
namespace {

using win32::Narrow;
using win32::Widen;

// The transaction calls, found at run time: Wine exports them as stubs
// that end the process when called, so they are used only where the
// system is not Wine (which ntdll's wine_get_version gives away).
struct Transactions {
    using Create = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPGUID, DWORD, DWORD, DWORD, DWORD,
                                   LPWSTR);
    using Open = LSTATUS(WINAPI*)(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY, HANDLE, PVOID);
    using End = BOOL(WINAPI*)(HANDLE);
    // Null when missing; replaceStrings tests only `create`, so TransactionCalls clears it unless
    // the other three are present.
    Create create = nullptr;
    Open open = nullptr;
    End commit = nullptr;
    End rollback = nullptr;
};

// Null when the library cannot be loaded or lacks the export; the cast goes through void* to turn
// the FARPROC into the wanted pointer type.
template <typename Function>
Function Find(const wchar_t* library, const char* name) {
    const HMODULE module = ::LoadLibraryW(library);
    return module != nullptr
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)))
               : nullptr;
}

const Transactions& TransactionCalls() {
    // A function-local static, so the lookup runs once per process and is shared by every key.
    static const Transactions calls = [] {
        Transactions found;
        const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        if (ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr) {
            return found;
        }
        found.open = Find<Transactions::Open>(L"advapi32.dll", "RegOpenKeyTransactedW");
        found.create = Find<Transactions::Create>(L"ktmw32.dll", "CreateTransaction");
        found.commit = Find<Transactions::End>(L"ktmw32.dll", "CommitTransaction");
        found.rollback = Find<Transactions::End>(L"ktmw32.dll", "RollbackTransaction");
        // Clearing `create` marks transactions unusable as a whole, so a non-null `create`
        // promises that open, commit and rollback can be called.
        if (found.open == nullptr || found.commit == nullptr || found.rollback == nullptr) {
            found.create = nullptr;
        }
        return found;
    }();
    return calls;
}

// Wraps one open HKEY, closed in the destructor. Reads accept only REG_SZ and REG_DWORD, and
// setLocation records where the key lies so replaceStrings can reopen it inside a transaction.
class Key final : public RegistryKey {
public:
    explicit Key(HKEY key) : key_(key) {}
    ~Key() override { ::RegCloseKey(key_); }

    std::optional<std::string> readString(std::string_view name) override {
        const std::wstring wideName = Widen(name);
        DWORD type = 0;
        // The first query passes no buffer and only learns the type and the size in bytes.
        DWORD bytes = 0;
        if (::RegQueryValueExW(key_, wideName.c_str(), nullptr, &type, nullptr, &bytes) !=
                ERROR_SUCCESS ||
            type != REG_SZ) {
            return std::nullopt;
        }
        // One wide character more than the stored size gives room for a terminator the stored
        // value may lack. For "ab" stored with its terminator (6 bytes) the buffer holds 4
        // characters, the second query returns 6 bytes, and the string is cut to 3 and then
        // stripped to "ab".
        std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        if (::RegQueryValueExW(key_, wideName.c_str(), nullptr, &type,
                               reinterpret_cast<BYTE*>(data.data()), &bytes) != ERROR_SUCCESS ||
            type != REG_SZ) {
            return std::nullopt;
        }
        // The second call reports the bytes actually written, which can be fewer than the buffer;
        // trailing nulls are then removed.
        data.resize(bytes / sizeof(wchar_t));
        while (!data.empty() && data.back() == L'\0') {
            data.pop_back();
        }
        return Narrow(data);
    }

    std::optional<std::uint32_t> readDword(std::string_view name) override {
        DWORD type = 0;
        DWORD value = 0;
        // The buffer is exactly four bytes, so a larger value fails the query and the type check
        // rejects any other 4-byte type.
        DWORD bytes = sizeof value;
        if (::RegQueryValueExW(key_, Widen(name).c_str(), nullptr, &type,
                               reinterpret_cast<BYTE*>(&value), &bytes) != ERROR_SUCCESS ||
            type != REG_DWORD) {
            return std::nullopt;
        }
        return value;
    }

    std::optional<RegistryValueType> valueType(std::string_view name) override {
        DWORD type = 0;
        // Passing no data buffer asks for the type alone; types other than REG_SZ and REG_DWORD
        // read as absent.
        if (::RegQueryValueExW(key_, Widen(name).c_str(), nullptr, &type, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            return std::nullopt;
        }
        if (type == REG_SZ) {
            return RegistryValueType::String;
        }
        if (type == REG_DWORD) {
            return RegistryValueType::Dword;
        }
        return std::nullopt;
    }

    bool writeString(std::string_view name, std::string_view data) override {
        return WriteString(key_, name, data);
    }

    bool writeDword(std::string_view name, std::uint32_t data) override {
        const DWORD value = data;
        return ::RegSetValueExW(key_, Widen(name).c_str(), 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&value),
                                sizeof value) == ERROR_SUCCESS;
    }

    std::vector<std::string> valueNames() override { return ValueNames(key_); }

    bool deleteValue(std::string_view name) override {
        return ::RegDeleteValueW(key_, Widen(name).c_str()) == ERROR_SUCCESS;
    }

    bool replaceStrings(const std::vector<std::pair<std::string, std::string>>& strings) override {
        // One transaction where the system has them (the kernel transaction
        // manager); a reader then sees the old values or the new ones. Wine
        // has none: there the values are replaced one after another.
        const Transactions& calls = TransactionCalls();
        // Without transactions, or when the reopen fails or no location was recorded, `target`
        // stays `key_` and the values change one by one.
        win32::Handle transaction;
        if (calls.create != nullptr) {
            transaction.reset(
                calls.create(nullptr, nullptr, 0, 0, 0, 0, const_cast<LPWSTR>(L"quenlo")));
        }
        HKEY target = key_;
        HKEY transacted = nullptr;
        if (transaction.valid() && !path_.empty() &&
            calls.open(root_, path_.c_str(), 0, KEY_ALL_ACCESS, &transacted, transaction.get(),
                       nullptr) == ERROR_SUCCESS) {
            target = transacted;
        }
        bool ok = true;
        // ValueNames returns a finished list, so deleting while walking it skips nothing, whereas
        // deleting during an index-based enumeration would shift later values down.
        for (const std::string& name : ValueNames(target)) {
            // The call sits left of `&&`, so each delete and write still runs after an earlier
            // failure, and `ok` keeps any failure.
            ok = ::RegDeleteValueW(target, Widen(name).c_str()) == ERROR_SUCCESS && ok;
        }
        for (const auto& [name, data] : strings) {
            ok = WriteString(target, name, data) && ok;
        }
        if (transacted != nullptr) {
            ::RegCloseKey(transacted);
            // All steps succeeded: the commit decides the result; otherwise the rollback leaves
            // the old values and false is returned.
            ok = ok ? calls.commit(transaction.get()) != 0
                    : (calls.rollback(transaction.get()), false);
        }
        return ok;
    }

    std::vector<std::string> subkeyNames() override {
        std::vector<std::wstring> names;
        // 256 characters hold the longest registry key name plus its terminator.
        std::wstring name(256, L'\0');
        // The loop ends at ERROR_NO_MORE_ITEMS and at any other error alike.
        for (DWORD index = 0;; ++index) {
            DWORD length = static_cast<DWORD>(name.size());
            const LONG result = ::RegEnumKeyExW(key_, index, name.data(), &length, nullptr, nullptr,
                                                nullptr, nullptr);
            if (result != ERROR_SUCCESS) {
                break;
            }
            names.emplace_back(name.data(), length);
        }
        // Ordinal comparison with case ignored gives an order that does not depend on the locale;
        // sorting before narrowing keeps UTF-16 order.
        std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
            return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                          static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
        });
        std::vector<std::string> narrow;
        for (const std::wstring& each : names) {
            narrow.push_back(Narrow(each));
        }
        return narrow;
    }

    // Where the key lies, for reopening it inside a transaction.
    void setLocation(HKEY root, std::wstring path) {
        root_ = root;
        path_ = std::move(path);
    }

private:
    static bool WriteString(HKEY key, std::string_view name, std::string_view data) {
        const std::wstring wide = Widen(data);
        // The size counts the terminator, so "ab" is stored as 6 bytes.
        return ::RegSetValueExW(
                   key, Widen(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                   static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }

    static std::vector<std::string> ValueNames(HKEY key) {
        std::vector<std::string> names;
        DWORD longest = 0;
        // `longest` is the longest value name in characters without its terminator; the buffer
        // adds room for that terminator.
        if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &longest, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            // A key that cannot be queried yields no names.
            return names;
        }
        std::wstring name(longest + 2, L'\0');
        for (DWORD index = 0;; ++index) {
            DWORD length = static_cast<DWORD>(name.size());
            if (::RegEnumValueW(key, index, name.data(), &length, nullptr, nullptr, nullptr,
                                nullptr) != ERROR_SUCCESS) {
                break;
            }
            names.push_back(Narrow(std::wstring_view(name.data(), length)));
        }
        return names;
    }

    HKEY key_;
    // Null and empty until setLocation runs; an empty path turns off the transactional reopen.
    HKEY root_ = nullptr;
    std::wstring path_;
};

// Lets callers write key paths with forward slashes: "a/b" becomes "a\b".
std::wstring KeyPath(std::string_view path) {
    std::wstring wide = Widen(path);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
}

// A root key with open, create and delete-tree calls; a null root makes every call fail, and an
// owned root is closed when the registry is destroyed.
class WindowsRegistry final : public Registry {
public:
    // `root`: HKEY_CURRENT_USER, or the root of a private hive (owned).
    explicit WindowsRegistry(HKEY root, bool owned = false) : root_(root), owned_(owned) {}
    ~WindowsRegistry() override {
        if (owned_) {
            ::RegCloseKey(root_);
        }
    }

    // Missing keys along the path are created, persistent on disk.
    std::unique_ptr<RegistryKey> openKey(std::string_view keyPath) override {
        HKEY key = nullptr;
        const std::wstring path = KeyPath(keyPath);
        if (root_ == nullptr ||
            ::RegCreateKeyExW(root_, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
            return nullptr;
        }
        auto opened = std::make_unique<Key>(key);
        opened->setLocation(root_, path);
        return opened;
    }

    // Returns null when the key is absent instead of creating it.
    std::unique_ptr<RegistryKey> openExistingKey(std::string_view keyPath) override {
        HKEY key = nullptr;
        const std::wstring path = KeyPath(keyPath);
        if (root_ == nullptr ||
            ::RegOpenKeyExW(root_, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
            return nullptr;
        }
        auto opened = std::make_unique<Key>(key);
        opened->setLocation(root_, path);
        return opened;
    }

    bool deleteKeyTree(std::string_view keyPath) override {
        const std::wstring path = KeyPath(keyPath);
        HKEY key = nullptr;
        // Opening first makes a missing key report false rather than success.
        if (root_ == nullptr ||
            ::RegOpenKeyExW(root_, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
            return false;
        }
        ::RegCloseKey(key);
        // RegDeleteTreeW with a subkey name removes that key as well on
        // Windows; where it leaves the emptied key, RegDeleteKeyW takes it.
        if (::RegDeleteTreeW(root_, path.c_str()) != ERROR_SUCCESS) {
            return false;
        }
        const LONG removed = ::RegDeleteKeyW(root_, path.c_str());
        // ERROR_FILE_NOT_FOUND counts as success because RegDeleteTreeW may already have removed
        // the key.
        return removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND;
    }

private:
    HKEY root_;
    bool owned_;
};

}  // namespace

Registry& currentUserRegistry() {
    // One shared instance made on first call; HKEY_CURRENT_USER is predefined, so it is not owned
    // and never closed.
    static WindowsRegistry registry(HKEY_CURRENT_USER);
    return registry;
}

std::unique_ptr<Registry> openRegistryStore(const std::filesystem::path& storeFile) {
    HKEY root = nullptr;
    const std::wstring file = win32::LongPath(storeFile);
    // The store file is loaded as a private hive whose root is the returned key.
    if (::RegLoadAppKeyW(file.c_str(), &root, KEY_ALL_ACCESS, 0, 0) == ERROR_SUCCESS) {
        // Querying the subkey count tests that the returned handle works as a key; if it does not,
        // the fallback below is used.
        DWORD subkeys = 0;
        if (::RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
            return std::make_unique<WindowsRegistry>(root, true);
        }
        root = nullptr;  // a stand-in that claims success and is no key
    }
    // Where private hives cannot be loaded (Wine has no RegLoadAppKeyW),
    // the store is a key of its own under the user's, named after the file.
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a of the full path
    for (const wchar_t c : file) {
        // Each UTF-16 unit is lowered before hashing, so two spellings of a path differing only in
        // letter case name the same key.
        hash = (hash ^ static_cast<std::uint16_t>(::towlower(c))) * 1099511628211ull;
    }
    wchar_t name[17];
    ::swprintf(name, 17, L"%016llx", static_cast<unsigned long long>(hash));
    const std::wstring path = std::wstring(L"Software\\Quenlo private stores\\") + name;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_ALL_ACCESS, nullptr, &root, nullptr) != ERROR_SUCCESS) {
        // When even the fallback key cannot be made, the returned registry has no root and every
        // open on it fails.
        return std::make_unique<WindowsRegistry>(nullptr);
    }
    return std::make_unique<WindowsRegistry>(root, true);
}

}  // namespace quenlo::platform
