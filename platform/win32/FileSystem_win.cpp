// The file services on Windows, through the calls the interface was shaped
// after. Nothing is ever done through a link: every open carries
// FILE_FLAG_OPEN_REPARSE_POINT (FILE_OPEN_REPARSE_POINT), so a symbolic link
// or a junction is opened, renamed and removed itself and never written
// through; a reparse point is refused wherever a regular file or a folder to
// enter is expected. Paths go out with the \\?\ prefix, so trees deeper than
// MAX_PATH work. Folder handles reach their entries through NtCreateFile
// with the folder as root directory and rename or delete them through the
// entry's own handle (FileRenameInformation relative to the folder,
// FileDispositionInformation), so no path is resolved a second time.

// windows.h comes before every other Windows header.
#include "platform/win32/WinText.h"

#include <aclapi.h>
#include <winioctl.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/FileSystem.h"

#ifndef FILE_OPEN_REPARSE_POINT
// These NtCreateFile option values are defined only where the toolchain's headers lack them. They
// go straight to NtCreateFile, so they must equal the native values.
#define FILE_OPEN_REPARSE_POINT 0x00200000
#endif
#ifndef FILE_DIRECTORY_FILE
#define FILE_DIRECTORY_FILE 0x00000001
#endif
#ifndef FILE_NON_DIRECTORY_FILE
#define FILE_NON_DIRECTORY_FILE 0x00000040
#endif
#ifndef FILE_SYNCHRONOUS_IO_NONALERT
#define FILE_SYNCHRONOUS_IO_NONALERT 0x00000020
#endif
#ifndef FILE_OPEN_FOR_BACKUP_INTENT
#define FILE_OPEN_FOR_BACKUP_INTENT 0x00004000
#endif
#ifndef FILE_OPEN
#define FILE_OPEN 0x00000001
#endif
#ifndef FILE_CREATE
#define FILE_CREATE 0x00000002
#endif
#ifndef FILE_OVERWRITE_IF
#define FILE_OVERWRITE_IF 0x00000005
#endif

// Declared here by hand. It turns a negative NTSTATUS from NtCreateFile or NtSetInformationFile
// into the Win32 error code that ErrorOf and SetLastError take.
extern "C" ULONG NTAPI RtlNtStatusToDosError(NTSTATUS status);

namespace quenlo::platform {
namespace {

using win32::ErrorOf;
using win32::Handle;
using win32::LastError;
using win32::LongPath;

// Full sharing, delete included, so holding one of these handles does not stop other programs from
// reading, writing, renaming or deleting the entry.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// On failure GetLastError is left as the call set it, and callers read it through LastError
// straight after.
std::optional<BY_HANDLE_FILE_INFORMATION> InfoOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info)) {
        return std::nullopt;
    }
    return info;
}

// The identity is the volume serial plus the 64-bit file index joined from its halves: high 1 and
// low 2 give 2^32 + 2. Equal identities mean the same file, and the expected-identity checks below
// rely on that to notice a name that now leads elsewhere.
EntryIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// The name is passed in because handle information carries none.
FindData DataOf(const std::filesystem::path& name, const BY_HANDLE_FILE_INFORMATION& info) {
    FindData data;
    data.name = name;
    data.attributes = info.dwFileAttributes;
    data.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    data.identity = IdentityOf(info);
    data.links = info.nNumberOfLinks;
    return data;
}

// Declared ahead because WindowsFile and WindowsFolder both hand their named-stream calls to these
// helpers, which are defined after IsRegularFile.
std::vector<NamedData::Entry> StreamsOf(HANDLE handle);
bool OverwriteStream(HANDLE holder, const std::string& name, std::uint64_t size,
                     std::span<const std::uint8_t> pattern);
bool DeleteStream(HANDLE holder, const std::string& name);

// A File over one owned handle. Calls that fail through Failed store the error, so failure()
// reports the most recent one after a false return.
class WindowsFile final : public File {
public:
    explicit WindowsFile(Handle handle) : handle_(std::move(handle)) {}

    // Writes in chunks of at most 1u << 30 bytes so that each length fits a DWORD: 3 GiB takes at
    // least three calls, and more if WriteFile writes short. A successful write of zero bytes
    // counts as a full disk, because the loop would otherwise never advance.
    bool write(const void* data, std::size_t size) override {
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
            DWORD written = 0;
            if (!::WriteFile(handle_.get(), bytes, chunk, &written, nullptr)) {
                return Failed();
            }
            if (written == 0) {
                failure_ = std::make_error_code(std::errc::no_space_on_device);
                return false;
            }
            bytes += written;
            size -= written;
        }
        return true;
    }

    // Positions the file pointer from the start of the file; write() writes from that pointer.
    bool seek(std::uint64_t offset) override {
        LARGE_INTEGER distance;
        distance.QuadPart = static_cast<LONGLONG>(offset);
        return ::SetFilePointerEx(handle_.get(), distance, nullptr, FILE_BEGIN) != 0 || Failed();
    }

    // Each round builds an OVERLAPPED offset split into 32-bit halves: 5 GiB gives OffsetHigh 1
    // and Offset 2^30. The return value is the number of bytes written before any failure, with
    // error set, so the caller knows how far the write got.
    std::size_t writeAt(std::uint64_t offset, const void* data, std::size_t size,
                        std::error_code& error) override {
        const auto* bytes = static_cast<const char*>(data);
        std::size_t done = 0;
        while (done < size) {
            OVERLAPPED at{};
            const std::uint64_t where = offset + done;
            at.Offset = static_cast<DWORD>(where & 0xFFFFFFFFu);
            at.OffsetHigh = static_cast<DWORD>(where >> 32);
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
            DWORD written = 0;
            if (!::WriteFile(handle_.get(), bytes + done, chunk, &written, &at)) {
                error = LastError();
                return done;
            }
            if (written == 0) {
                error = std::make_error_code(std::errc::no_space_on_device);
                return done;
            }
            done += written;
        }
        error.clear();
        return done;
    }

    // Reports the end-of-file position, not the allocation; a failure is recorded through Failed.
    std::optional<std::uint64_t> size() override {
        LARGE_INTEGER size;
        if (!::GetFileSizeEx(handle_.get(), &size)) {
            Failed();
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(size.QuadPart);
    }

    bool flush() override { return ::FlushFileBuffers(handle_.get()) != 0 || Failed(); }

    // Sets end of file through the handle. Shrinking drops the bytes past size.
    bool setSize(std::uint64_t size) override {
        FILE_END_OF_FILE_INFO end;
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
        return ::SetFileInformationByHandle(handle_.get(), FileEndOfFileInfo, &end, sizeof end) !=
                   0 ||
               Failed();
    }

    std::error_code failure() const override { return failure_; }

    // Calling close twice is harmless: the second call finds the handle released and returns true.
    // release() gives the handle to CloseHandle, so the Handle destructor does not close it a
    // second time.
    bool close() override {
        if (!handle_.valid()) {
            return true;
        }
        return ::CloseHandle(handle_.release()) != 0 || Failed();
    }

    // Lists the allocated ranges within the first size bytes, so sparse holes are left out. Each
    // query returns at most 64 entries. Ranges are clipped to size: a range at 4096 of length
    // 8192, with size 10000, becomes 4096 with length 5904. Zero size returns an empty list
    // without asking.
    std::optional<std::vector<Range>> dataRanges(std::uint64_t size) override {
        std::vector<Range> ranges;
        if (size == 0) {
            return ranges;
        }
        FILE_ALLOCATED_RANGE_BUFFER query;
        query.FileOffset.QuadPart = 0;
        query.Length.QuadPart = static_cast<LONGLONG>(size);
        std::vector<FILE_ALLOCATED_RANGE_BUFFER> found(64);
        for (;;) {
            DWORD bytes = 0;
            const BOOL ok = ::DeviceIoControl(
                handle_.get(), FSCTL_QUERY_ALLOCATED_RANGES, &query, sizeof query, found.data(),
                static_cast<DWORD>(found.size() * sizeof found[0]), &bytes, nullptr);
            if (!ok && ::GetLastError() != ERROR_MORE_DATA) {
                // A file system without the call: the whole file is data.
                return std::vector<Range>{{0, size}};
            }
            const std::size_t count = bytes / sizeof found[0];
            for (std::size_t i = 0; i < count; ++i) {
                const auto start = static_cast<std::uint64_t>(found[i].FileOffset.QuadPart);
                const auto length = static_cast<std::uint64_t>(found[i].Length.QuadPart);
                if (start < size) {
                    ranges.push_back({start, std::min(length, size - start)});
                }
            }
            // ok means every range fitted. A count of zero under ERROR_MORE_DATA ends the loop as
            // well, since the next query would otherwise repeat unchanged.
            if (ok || count == 0) {
                return ranges;
            }
            // The next query starts where the last range ended and shrinks by the same step, so
            // its end stays at size: a query of 0..10000 whose last range ends at 6000 becomes
            // 6000..10000, length 4000.
            const auto& last = found[count - 1];
            const LONGLONG next = last.FileOffset.QuadPart + last.Length.QuadPart;
            query.Length.QuadPart -= next - query.FileOffset.QuadPart;
            query.FileOffset.QuadPart = next;
        }
    }

    // FSCTL_GET_RETRIEVAL_POINTERS after a flush, so that what was written
    // has its clusters; clusters become bytes by the volume's cluster size.
    // A file small enough to live in its MFT record has no clusters (no
    // extents); holes (LCN -1) are left out. NTFS cannot tell shared
    // clusters (ReFS block clones) this way, so none is marked shared.
    std::optional<std::vector<Extent>> extents() override {
        ::FlushFileBuffers(handle_.get());
        const auto cluster = clusterSize();
        if (!cluster) {
            return std::nullopt;
        }
        std::vector<Extent> found;
        STARTING_VCN_INPUT_BUFFER start{};
        // A 64 KiB buffer holds the header and many extents. ERROR_MORE_DATA means more remain,
        // and the loop asks again from the last VCN reached.
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            DWORD bytes = 0;
            const BOOL ok = ::DeviceIoControl(handle_.get(), FSCTL_GET_RETRIEVAL_POINTERS, &start,
                                              sizeof start, buffer.data(),
                                              static_cast<DWORD>(buffer.size()), &bytes, nullptr);
            const DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
            if (error == ERROR_HANDLE_EOF) {
                return found;  // resident in the MFT record, or empty
            }
            if (error != ERROR_SUCCESS && error != ERROR_MORE_DATA) {
                return std::nullopt;
            }
            const auto* pointers =
                reinterpret_cast<const RETRIEVAL_POINTERS_BUFFER*>(buffer.data());
            LONGLONG vcn = pointers->StartingVcn.QuadPart;
            for (DWORD i = 0; i < pointers->ExtentCount; ++i) {
                const LONGLONG next = pointers->Extents[i].NextVcn.QuadPart;
                const LONGLONG lcn = pointers->Extents[i].Lcn.QuadPart;
                // Each extent covers VCNs vcn..next at that LCN. With 4096-byte clusters, vcn 0,
                // next 3 and lcn 100 give file offset 0, disk offset 409600 and length 12288.
                if (lcn >= 0) {
                    found.push_back({static_cast<std::uint64_t>(vcn) * *cluster,
                                     static_cast<std::uint64_t>(lcn) * *cluster,
                                     static_cast<std::uint64_t>(next - vcn) * *cluster, false});
                }
                vcn = next;
            }
            // A zero ExtentCount also ends the loop, so a reply that moves no VCN cannot repeat
            // forever.
            if (error == ERROR_SUCCESS || pointers->ExtentCount == 0) {
                return found;
            }
            start.StartingVcn.QuadPart = vcn;
        }
    }

    std::size_t readBack(std::uint64_t offset, void* buffer, std::size_t size,
                         std::error_code& error) override {
        // A second handle to the same file with the cache bypassed; reads
        // must then be sector-aligned, so they go through an aligned buffer.
        Handle direct(::ReOpenFile(handle_.get(), GENERIC_READ, kShareAll, FILE_FLAG_NO_BUFFERING));
        if (!direct.valid()) {
            error = LastError();
            return 0;
        }
        constexpr std::uint64_t kAlign = 4096;
        // The request is widened to 4096-byte boundaries, a multiple of both 512- and 4096-byte
        // sectors: offset 5000 with size 100 reads 4096..8192 and copies from skip 904.
        const std::uint64_t start = offset / kAlign * kAlign;
        const std::uint64_t end = (offset + size + kAlign - 1) / kAlign * kAlign;
        // VirtualAlloc returns page-aligned memory, which meets the buffer alignment that an
        // unbuffered read requires.
        void* aligned = ::VirtualAlloc(nullptr, static_cast<SIZE_T>(end - start),
                                       MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (aligned == nullptr) {
            error = LastError();
            return 0;
        }
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(start & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(start >> 32);
        DWORD got = 0;
        std::size_t copied = 0;
        if (!::ReadFile(direct.get(), aligned, static_cast<DWORD>(end - start), &got, &at)) {
            error = LastError();
        } else {
            error.clear();
            const std::uint64_t skip = offset - start;
            // A read that stops before skip, near end of file, copies nothing and returns 0 with
            // no error.
            if (got > skip) {
                copied = static_cast<std::size_t>(std::min<std::uint64_t>(got - skip, size));
                std::memcpy(buffer, static_cast<char*>(aligned) + skip, copied);
            }
        }
        ::VirtualFree(aligned, 0, MEM_RELEASE);
        return copied;
    }

    std::vector<Entry> namedData() override { return StreamsOf(handle_.get()); }
    bool overwriteNamedData(const std::string& name, std::uint64_t size,
                            std::span<const std::uint8_t> pattern) override {
        return OverwriteStream(handle_.get(), name, size, pattern) || Failed();
    }
    bool removeNamedData(const std::string& name) override {
        return DeleteStream(handle_.get(), name);
    }

    // The times are raw FILETIME counts of 100-nanosecond intervals, returned in Times' order:
    // accessed, modified, created.
    std::optional<Times> times() override {
        FILETIME created{};
        FILETIME accessed{};
        FILETIME written{};
        if (!::GetFileTime(handle_.get(), &created, &accessed, &written)) {
            return std::nullopt;
        }
        return Times{ValueOf(accessed), ValueOf(written), ValueOf(created)};
    }
    bool setTimes(const Times& times) override {
        const FILETIME created = TimeOf(times.created);
        const FILETIME accessed = TimeOf(times.accessed);
        const FILETIME written = TimeOf(times.modified);
        return ::SetFileTime(handle_.get(), &created, &accessed, &written) != 0 || Failed();
    }
    std::optional<std::uint64_t> clusterBytes() override { return clusterSize(); }
    // FileStandardInfo's allocation counts what the file system reserved, so it can differ from
    // the end of file for sparse, compressed or tiny files.
    std::optional<std::uint64_t> allocatedBytes() override {
        FILE_STANDARD_INFO standard{};
        if (!::GetFileInformationByHandleEx(handle_.get(), FileStandardInfo, &standard,
                                            sizeof standard)) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(standard.AllocationSize.QuadPart);
    }

private:
    // Keeps GetLastError as the handle's failure; false, for `return ... || Failed()`.
    bool Failed() {
        failure_ = LastError();
        return false;
    }

    // ValueOf and TimeOf join and split the two halves bit for bit, so TimeOf(ValueOf(t)) is t
    // again and times that were read can be restored unchanged.
    static std::int64_t ValueOf(const FILETIME& time) {
        return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) |
                                         time.dwLowDateTime);
    }
    static FILETIME TimeOf(std::int64_t value) {
        const auto bits = static_cast<std::uint64_t>(value);
        return FILETIME{static_cast<DWORD>(bits & 0xFFFFFFFFu), static_cast<DWORD>(bits >> 32)};
    }

    // Finds the volume from the handle's final DOS path, then multiplies sectors per cluster by
    // bytes per sector: 8 × 512 gives 4096. A path that fills the MAX_PATH * 4 buffer, or any
    // failed call, gives nullopt.
    std::optional<std::uint64_t> clusterSize() const {
        wchar_t path[MAX_PATH * 4];
        wchar_t volume[MAX_PATH + 1];
        DWORD sectorsPerCluster = 0;
        DWORD bytesPerSector = 0;
        DWORD freeClusters = 0;
        DWORD clusters = 0;
        const DWORD length = ::GetFinalPathNameByHandleW(handle_.get(), path, MAX_PATH * 4,
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0 || length >= MAX_PATH * 4 ||
            !::GetVolumePathNameW(path, volume, MAX_PATH + 1) ||
            !::GetDiskFreeSpaceW(volume, &sectorsPerCluster, &bytesPerSector, &freeClusters,
                                 &clusters)) {
            return std::nullopt;
        }
        return std::uint64_t{sectorsPerCluster} * bytesPerSector;
    }

    Handle handle_;
    std::error_code failure_;
};

// A regular file of the disk, not a folder, a link or a device.
bool IsRegularFile(HANDLE handle, std::error_code& error) {
    const auto info = InfoOf(handle);
    if (!info) {
        error = LastError();
        return false;
    }
    // Folders and reparse points are refused, and GetFileType turns away pipes and character
    // devices that a name can reach.
    if ((info->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        ::GetFileType(handle) != FILE_TYPE_DISK) {
        error = std::make_error_code(std::errc::operation_not_supported);
        return false;
    }
    return true;
}

// The handle as a File when it is a regular file of the disk; null with
// `error` set otherwise (an invalid handle included).
std::unique_ptr<File> AsRegularFile(Handle handle, std::error_code& error) {
    // An invalid handle keeps the error its opener already set, for example from OpenRelative.
    // Only when none is set does GetLastError supply it.
    if (!handle.valid()) {
        if (!error) {
            error = LastError();
        }
        return nullptr;
    }
    if (!IsRegularFile(handle.get(), error)) {
        return nullptr;
    }
    error.clear();
    return std::make_unique<WindowsFile>(std::move(handle));
}

// NtCreateFile of `name` relative to the folder `root`.
Handle OpenRelative(HANDLE root, const std::filesystem::path& name, ACCESS_MASK access, ULONG share,
                    ULONG disposition, ULONG options, std::error_code& error) {
    // The name is copied into a mutable wstring because UNICODE_STRING points at a non-const
    // buffer. Length counts bytes and must fit a USHORT, so the name can hold at most 32767
    // characters.
    std::wstring text = name.native();
    UNICODE_STRING unicode;
    unicode.Buffer = text.data();
    unicode.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    unicode.MaximumLength = unicode.Length;
    OBJECT_ATTRIBUTES attributes;
    // With root set, the name is resolved against that folder's handle and not through any path.
    // An empty name opens the folder itself, which search() relies on.
    InitializeObjectAttributes(&attributes, &unicode, OBJ_CASE_INSENSITIVE, root, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    // SYNCHRONIZE together with FILE_SYNCHRONOUS_IO_NONALERT makes a synchronous handle, so
    // ReadFile and WriteFile work on it without OVERLAPPED as on a CreateFileW handle.
    // FILE_OPEN_FOR_BACKUP_INTENT is the native counterpart of FILE_FLAG_BACKUP_SEMANTICS.
    const NTSTATUS result =
        ::NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &status, nullptr,
                       FILE_ATTRIBUTE_NORMAL, share, disposition,
                       options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT |
                           FILE_OPEN_FOR_BACKUP_INTENT,
                       nullptr, 0);
    // A negative NTSTATUS is treated as failure and converted to a Win32 code for ErrorOf.
    if (result < 0) {
        error = ErrorOf(::RtlNtStatusToDosError(result));
        return Handle();
    }
    error.clear();
    return Handle(handle);
}

// Renames the entry open as `entry` to `to` in the folder `folder`
// (FileRenameInformation with the folder as root directory).
bool RenameRelative(HANDLE entry, HANDLE folder, const std::filesystem::path& to, bool replace) {
    // FILE_RENAME_INFORMATION ends in a variable-length FileName, so the buffer is the struct plus
    // the name's bytes. Because RootDirectory is the folder, the new name is resolved there and
    // not from any path. A failing status is turned into a Win32 code and put into SetLastError,
    // so callers read it with LastError as after a Win32 call.
    const std::wstring& name = to.native();
    std::vector<char> buffer(sizeof(FILE_RENAME_INFORMATION) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = folder;
    info->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, name.data(), name.size() * sizeof(wchar_t));
    IO_STATUS_BLOCK status{};
    const NTSTATUS result = ::NtSetInformationFile(
        entry, &status, info, static_cast<ULONG>(buffer.size()), FileRenameInformation);
    if (result < 0) {
        ::SetLastError(::RtlNtStatusToDosError(result));
        return false;
    }
    return true;
}

// Marks the open entry for deletion. It disappears when the last handle to it closes, which here
// is when the caller's Handle goes out of scope. The handle must have been opened with DELETE
// access.
bool DeleteByHandle(HANDLE entry) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    return ::SetFileInformationByHandle(entry, FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

// The named data streams of the open file or folder (FileStreamInfo): every
// stream but the unnamed one, which is the file's own contents. Empty where
// the file system keeps none or the system does not tell.
std::vector<NamedData::Entry> StreamsOf(HANDLE handle) {
    // The buffer starts at 16 KiB and quadruples on ERROR_MORE_DATA through 64 KiB, 256 KiB, 1
    // MiB, 4 MiB and 16 MiB. A failure at 16 MiB, or any other error, gives an empty list.
    std::vector<char> buffer(16 * 1024);
    while (!::GetFileInformationByHandleEx(handle, FileStreamInfo, buffer.data(),
                                           static_cast<DWORD>(buffer.size()))) {
        if (::GetLastError() != ERROR_MORE_DATA || buffer.size() >= (1u << 24)) {
            return {};
        }
        buffer.resize(buffer.size() * 4);
    }
    std::vector<NamedData::Entry> streams;
    for (std::size_t at = 0;;) {
        const auto* info = reinterpret_cast<const FILE_STREAM_INFO*>(buffer.data() + at);
        // ":Zone.Identifier:$DATA"; "::$DATA" is the contents.
        const std::wstring_view whole(info->StreamName, info->StreamNameLength / sizeof(wchar_t));
        constexpr std::wstring_view kData = L":$DATA";
        // Only names shaped as a colon, a non-empty name and the suffix pass. "::$DATA" has 7
        // characters and needs more than 7; ":tag:$DATA" has 10 and yields "tag" from substr(1,
        // 3).
        if (whole.size() > 1 + kData.size() && whole.front() == L':' &&
            whole.substr(whole.size() - kData.size()) == kData) {
            streams.push_back({win32::Narrow(whole.substr(1, whole.size() - 1 - kData.size())),
                               static_cast<std::uint64_t>(info->StreamSize.QuadPart)});
        }
        // The entries form a chain by NextEntryOffset, and zero marks the last one.
        if (info->NextEntryOffset == 0) {
            break;
        }
        at += info->NextEntryOffset;
    }
    return streams;
}

// Opens the stream `name` of the open file or folder `holder` (a relative
// open by the stream's name alone).
Handle OpenStream(HANDLE holder, const std::string& name, ACCESS_MASK access) {
    // The stream is opened as ":name:$DATA" relative to its holder. The error is dropped here, so
    // callers see only an invalid handle.
    std::error_code error;
    return OpenRelative(holder, L":" + win32::Widen(name) + L":$DATA", access, kShareAll, FILE_OPEN,
                        FILE_NON_DIRECTORY_FILE, error);
}

// Writes `pattern` repeated over the stream's `size` bytes from its start,
// where they lie, and flushes it.
bool OverwriteStream(HANDLE holder, const std::string& name, std::uint64_t size,
                     std::span<const std::uint8_t> pattern) {
    // Each round writes the pattern from its start, and the last round is cut to what remains:
    // size 10 with a 4-byte pattern writes 4, 4 and 2. An empty pattern is refused because the
    // loop could not advance.
    Handle stream = OpenStream(holder, name, FILE_WRITE_DATA | FILE_READ_ATTRIBUTES);
    if (!stream.valid() || pattern.empty()) {
        return false;
    }
    for (std::uint64_t at = 0; at < size;) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::uint64_t>(size - at, pattern.size()));
        DWORD written = 0;
        if (!::WriteFile(stream.get(), pattern.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        at += written;
    }
    return ::FlushFileBuffers(stream.get()) != 0;
}

// Deleting a named stream removes only that stream; the file and its unnamed contents stay.
bool DeleteStream(HANDLE holder, const std::string& name) {
    Handle stream = OpenStream(holder, name, DELETE);
    return stream.valid() && DeleteByHandle(stream.get());
}

bool SetAttributesByHandle(HANDLE handle, std::uint32_t attributes) {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        return false;
    }
    // Only the attributes a caller may set; the kind of the entry stays.
    constexpr DWORD kKind = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    // For a plain file, asking for READONLY | DIRECTORY drops DIRECTORY and keeps the file's own
    // kind bits, which are none, so the result is READONLY.
    basic.FileAttributes = (attributes & ~kKind) | (basic.FileAttributes & kKind);
    // The call reads zero as "leave the attributes unchanged", so NORMAL is written to clear them
    // all.
    if (basic.FileAttributes == 0) {
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    }
    // Zero times tell SetFileInformationByHandle to leave each time as it is, so only the
    // attributes change.
    basic.CreationTime.QuadPart = 0;
    basic.LastAccessTime.QuadPart = 0;
    basic.LastWriteTime.QuadPart = 0;
    basic.ChangeTime.QuadPart = 0;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Lists a folder through its own handle (FileIdBothDirectoryInfo), each entry
// with its type and file id, never "." or "..".
class HandleSearch final : public DirectorySearch {
public:
    HandleSearch(Handle folder, std::uint64_t volume)
        : folder_(std::move(folder)), volume_(volume), buffer_(64 * 1024) {}

    // current_ is advanced before the entry is examined, so skipping "." and ".." moves on without
    // stalling. When current_ runs out, fill() reads the next batch. The identity pairs the
    // folder's volume serial with the entry's FileId.
    bool next(FindData& entry) override {
        for (;;) {
            if (current_ == nullptr && !fill()) {
                return false;
            }
            const auto* info = current_;
            current_ = info->NextEntryOffset == 0
                           ? nullptr
                           : reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(
                                 reinterpret_cast<const char*>(info) + info->NextEntryOffset);
            const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            if (name == L"." || name == L"..") {
                continue;
            }
            entry.name = std::filesystem::path(name);
            entry.attributes = info->FileAttributes;
            entry.size = static_cast<std::uint64_t>(info->EndOfFile.QuadPart);
            entry.identity = {volume_, static_cast<std::uint64_t>(info->FileId.QuadPart)};
            return true;
        }
    }

    bool failed() const override { return failed_; }

private:
    // The first call uses the Restart class so the listing begins at the folder's start; later
    // calls continue from where the handle stands. ERROR_NO_MORE_FILES is the normal end and does
    // not count as a failure. done_ stops any further calls after the end or an error.
    bool fill() {
        if (done_) {
            return false;
        }
        if (!::GetFileInformationByHandleEx(
                folder_.get(), first_ ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo,
                buffer_.data(), static_cast<DWORD>(buffer_.size()))) {
            failed_ = ::GetLastError() != ERROR_NO_MORE_FILES;
            done_ = true;
            return false;
        }
        first_ = false;
        current_ = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer_.data());
        return true;
    }

    Handle folder_;
    std::uint64_t volume_;
    std::vector<char> buffer_;
    const FILE_ID_BOTH_DIR_INFO* current_ = nullptr;
    bool first_ = true;
    bool done_ = false;
    bool failed_ = false;
};

// READ_CONTROL lets ownedByCurrentUser read the owner through this handle, and FILE_LIST_DIRECTORY
// with FILE_TRAVERSE serve listing and the relative opens.
constexpr ACCESS_MASK kFolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;

// Returns an empty error for a plain name, so `if ((error = RefuseUnlessPlain(name)))` both stores
// the result and tests it.
std::error_code RefuseUnlessPlain(const std::filesystem::path& name) {
    return IsPlainName(name) ? std::error_code()
                             : std::make_error_code(std::errc::invalid_argument);
}

// FlushFileBuffers on the volume that holds `path`.
bool FlushVolumeOf(const std::filesystem::path& path) {
    // FlushFileBuffers on the volume handle needs the administrator's
    // rights; without them the volume cannot be opened for writing and
    // this returns false (each file was already flushed on its own).
    wchar_t volume[MAX_PATH + 1] = {};
    if (!::GetVolumePathNameW(LongPath(path).c_str(), volume, MAX_PATH + 1)) {
        return false;
    }
    std::wstring device = volume;
    if (device.rfind(LR"(\\?\)", 0) == 0) {
        device = device.substr(4);
    }
    while (!device.empty() && device.back() == L'\\') {
        device.pop_back();
    }
    Handle handle(::CreateFileW((LR"(\\.\)" + device).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr));
    return handle.valid() && ::FlushFileBuffers(handle.get()) != 0;
}

// A Folder over one owned directory handle, with the folder's identity taken when it is adopted.
// Every child operation opens by a plain name relative to this handle.
class WindowsFolder final : public Folder {
public:
    WindowsFolder(Handle handle, EntryIdentity identity)
        : handle_(std::move(handle)), identity_(identity) {}

    // Wraps an open folder handle; null when it is not a folder or is a
    // reparse point.
    static std::unique_ptr<Folder> adopt(Handle handle, std::error_code& error) {
        // An invalid handle keeps the error the caller passed in; a valid handle that cannot be
        // queried takes GetLastError.
        const auto info = handle.valid() ? InfoOf(handle.get()) : std::nullopt;
        if (!info) {
            error = handle.valid() ? LastError() : error;
            return nullptr;
        }
        if ((info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            error = std::make_error_code(std::errc::not_a_directory);
            return nullptr;
        }
        return std::make_unique<WindowsFolder>(std::move(handle), IdentityOf(*info));
    }

    // The open does not follow a reparse point, so a link or junction at name reaches adopt() as
    // one and is refused with not_a_directory. A child whose volume serial differs from this
    // folder's is refused with cross_device_link.
    std::unique_ptr<Folder> openChild(const std::filesystem::path& name,
                                      std::error_code& error) override {
        if ((error = RefuseUnlessPlain(name))) {
            return nullptr;
        }
        Handle child = OpenRelative(handle_.get(), name, kFolderAccess, kShareAll, FILE_OPEN,
                                    FILE_DIRECTORY_FILE, error);
        if (!child.valid()) {
            return nullptr;
        }
        auto folder = adopt(std::move(child), error);
        if (folder && folder->identity().volume != identity_.volume) {
            error = std::make_error_code(std::errc::cross_device_link);
            return nullptr;
        }
        return folder;
    }

    std::unique_ptr<Folder> openParent() override {
        // NT names have no "..": the parent is opened by the folder's final
        // path, and the caller checks its identity.
        const auto path = finalPath();
        if (!path) {
            return nullptr;
        }
        std::error_code error;
        return adopt(
            Handle(::CreateFileW(
                (*path / "..").lexically_normal().c_str(), kFolderAccess, kShareAll, nullptr,
                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)),
            error);
    }

    // Opens a fresh handle to the same folder through an empty relative name. The listing position
    // is kept by the handle, so each search starts on its own and does not disturb this folder's
    // handle.
    std::unique_ptr<DirectorySearch> search() override {
        std::error_code error;
        Handle listing = OpenRelative(handle_.get(), L"", FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                      kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE, error);
        if (!listing.valid()) {
            return nullptr;
        }
        return std::make_unique<HandleSearch>(std::move(listing), identity_.volume);
    }

    EntryIdentity identity() const override { return identity_; }

    std::vector<Entry> namedData() override { return StreamsOf(handle_.get()); }
    bool overwriteNamedData(const std::string& name, std::uint64_t size,
                            std::span<const std::uint8_t> pattern) override {
        return OverwriteStream(handle_.get(), name, size, pattern) || Failed();
    }
    bool removeNamedData(const std::string& name) override {
        return DeleteStream(handle_.get(), name);
    }

    // Only FILE_READ_ATTRIBUTES and no kind option are asked for, so this answers for files,
    // folders and links alike, and a link is described as itself, not its target.
    std::optional<FindData> entry(const std::filesystem::path& name,
                                  std::error_code& error) override {
        if ((error = RefuseUnlessPlain(name))) {
            return std::nullopt;
        }
        Handle opened =
            OpenRelative(handle_.get(), name, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0, error);
        const auto info = opened.valid() ? InfoOf(opened.get()) : std::nullopt;
        if (!info) {
            error = opened.valid() ? LastError() : error;
            return std::nullopt;
        }
        return DataOf(name, *info);
    }

    std::unique_ptr<File> openFile(const std::filesystem::path& name,
                                   const std::optional<EntryIdentity>& expected,
                                   std::error_code& error) override {
        // Write access is all overwriting needs; a file others hold open
        // without sharing writes is refused here ("in use").
        return openRegularFile(name, FILE_SHARE_READ | FILE_SHARE_WRITE, expected, error);
    }

    // The regular file `name` for writing, shared as `share` says, and
    // only when it is `expected`.
    std::unique_ptr<File> openRegularFile(const std::filesystem::path& name, ULONG share,
                                          const std::optional<EntryIdentity>& expected,
                                          std::error_code& error) {
        if ((error = RefuseUnlessPlain(name))) {
            return nullptr;
        }
        Handle file = OpenRelative(handle_.get(), name, FILE_GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                   share, FILE_OPEN, 0, error);
        if (!file.valid() || !IsRegularFile(file.get(), error)) {
            return nullptr;
        }
        // The identity is checked on the handle that was opened. A name swapped for another file
        // since it was listed therefore gives StaleEntryError instead of opening the new file.
        if (expected && IdentityOf(*InfoOf(file.get())) != *expected) {
            error = StaleEntryError();
            return nullptr;
        }
        return std::make_unique<WindowsFile>(std::move(file));
    }

    // FILE_NON_DIRECTORY_FILE means a folder, like any open failure, reports 0, the same as a file
    // without named streams.
    std::size_t namedDataCount(const std::filesystem::path& name) override {
        std::error_code error;
        if (!IsPlainName(name)) {
            return 0;
        }
        Handle entry = OpenRelative(handle_.get(), name, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN,
                                    FILE_NON_DIRECTORY_FILE, error);
        return entry.valid() ? StreamsOf(entry.get()).size() : 0;
    }

    std::unique_ptr<File> openFileAlone(const std::filesystem::path& name,
                                        const std::optional<EntryIdentity>& expected,
                                        std::error_code& error) override {
        // No sharing at all: refused while another program has the file
        // open, and no other may open it meanwhile.
        auto file = openRegularFile(name, 0, expected, error);
        // A sharing violation means another program holds the file open, and it is reported as
        // busy.
        if (!file && error == ErrorOf(ERROR_SHARING_VIOLATION)) {
            error = std::make_error_code(std::errc::device_or_resource_busy);
        }
        return file;
    }

    // Every failure returns plain false with no error code: a name that is not plain, a failed
    // open and an identity mismatch look the same.
    bool setAttributes(const std::filesystem::path& name, std::uint32_t attributes,
                       const std::optional<EntryIdentity>& expected) override {
        std::error_code error;
        if (!IsPlainName(name)) {
            return false;
        }
        Handle entry =
            OpenRelative(handle_.get(), name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                         kShareAll, FILE_OPEN, 0, error);
        if (!entry.valid() || (expected && IdentityOf(*InfoOf(entry.get())) != *expected)) {
            return false;
        }
        return SetAttributesByHandle(entry.get(), attributes);
    }

    // move and replace differ only in ReplaceIfExists: move fails when `to` exists, and replace
    // overwrites it.
    Change move(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return rename(from, to, false);
    }

    Change replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return rename(from, to, true);
    }

    Change deleteFile(const std::filesystem::path& name) override {
        std::error_code error;
        if (!IsPlainName(name)) {
            return std::make_error_code(std::errc::invalid_argument);
        }
        // No kind option is given, so a link to a folder can be opened here and then removed as
        // itself.
        Handle entry = OpenRelative(handle_.get(), name, DELETE | FILE_READ_ATTRIBUTES, kShareAll,
                                    FILE_OPEN, 0, error);
        if (!entry.valid()) {
            return error;
        }
        const auto info = InfoOf(entry.get());
        // A link to a folder (a directory symbolic link, a junction) is
        // removed as a link; a real folder is not a file.
        if (!info) {
            return LastError();
        }
        if ((info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            return std::make_error_code(std::errc::is_a_directory);
        }
        return DeleteByHandle(entry.get()) ? Change() : LastError();
    }

    // FILE_DIRECTORY_FILE refuses a file. A folder that still has entries opens, but the file
    // system refuses to mark it for deletion.
    Change removeDirectory(const std::filesystem::path& name) override {
        std::error_code error;
        if (!IsPlainName(name)) {
            return std::make_error_code(std::errc::invalid_argument);
        }
        Handle entry = OpenRelative(handle_.get(), name, DELETE | FILE_READ_ATTRIBUTES, kShareAll,
                                    FILE_OPEN, FILE_DIRECTORY_FILE, error);
        if (!entry.valid()) {
            return error;
        }
        return DeleteByHandle(entry.get()) ? Change() : LastError();
    }

    std::unique_ptr<File> createAlways(const std::filesystem::path& name,
                                       std::error_code& error) override {
        if ((error = RefuseUnlessPlain(name))) {
            return nullptr;
        }
        // entry() is asked first, so an existing folder or link is refused instead of being
        // replaced. The error entry() sets for a missing name is overwritten by the open below.
        if (const auto existing = entry(name, error);
            existing && (existing->attributes &
                         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
            error = std::make_error_code(std::errc::operation_not_supported);
            return nullptr;
        }
        // FILE_OVERWRITE_IF truncates an existing file or creates a new one. Share 0 keeps every
        // other opener out while the returned file is open.
        return AsRegularFile(
            OpenRelative(handle_.get(), name, FILE_GENERIC_READ | FILE_GENERIC_WRITE, 0,
                         FILE_OVERWRITE_IF, FILE_NON_DIRECTORY_FILE, error),
            error);
    }

    std::unique_ptr<File> createNew(const std::filesystem::path& name,
                                    std::error_code& error) override {
        if ((error = RefuseUnlessPlain(name))) {
            return nullptr;
        }
        // FILE_CREATE fails on anything of that name, a link or a folder
        // included, without opening it.
        return AsRegularFile(
            OpenRelative(handle_.get(), name, FILE_GENERIC_READ | FILE_GENERIC_WRITE, 0,
                         FILE_CREATE, FILE_NON_DIRECTORY_FILE, error),
            error);
    }

    // The new folder's handle closes at once, since only success matters. A name that is not plain
    // returns false and leaves error untouched.
    bool createDirectory(const std::filesystem::path& name, std::error_code& error) override {
        return IsPlainName(name) && OpenRelative(handle_.get(), name, FILE_LIST_DIRECTORY,
                                                 kShareAll, FILE_CREATE, FILE_DIRECTORY_FILE, error)
                                        .valid();
    }

    bool ownedByCurrentUser() const override;

    bool flushVolume() override {
        const auto path = finalPath();
        return path && FlushVolumeOf(*path);
    }

    // Reads to the end in 64 KiB pieces and stops with file_too_large once the content passes
    // limit, so at most limit plus one piece is held. read receives the identity of the file
    // actually read, which the caller can later pass as expected.
    std::optional<std::string> readFile(const std::filesystem::path& name, std::size_t limit,
                                        EntryIdentity& read, std::error_code& error) override {
        if ((error = RefuseUnlessPlain(name))) {
            return std::nullopt;
        }
        Handle file =
            OpenRelative(handle_.get(), name, FILE_GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         FILE_OPEN, FILE_NON_DIRECTORY_FILE, error);
        if (!file.valid() || !IsRegularFile(file.get(), error)) {
            return std::nullopt;
        }
        const auto info = InfoOf(file.get());
        std::string content;
        char buffer[65536];
        DWORD got = 0;
        while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
            content.append(buffer, got);
            if (content.size() > limit) {
                error = std::make_error_code(std::errc::file_too_large);
                return std::nullopt;
            }
        }
        read = IdentityOf(*info);
        return content;
    }

    std::error_code failure() const override { return failure_; }

private:
    // Keeps GetLastError as the handle's failure; false, for `return ... || Failed()`.
    bool Failed() {
        failure_ = LastError();
        return false;
    }
    // The source is opened by name and renamed through its own handle, with `to` resolved relative
    // to this folder, so both names are looked up under this handle. A rename needs DELETE access
    // on the source.
    Change rename(const std::filesystem::path& from, const std::filesystem::path& to,
                  bool replace) {
        std::error_code error;
        if (!IsPlainName(from) || !IsPlainName(to)) {
            return std::make_error_code(std::errc::invalid_argument);
        }
        Handle entry = OpenRelative(handle_.get(), from, DELETE | FILE_READ_ATTRIBUTES, kShareAll,
                                    FILE_OPEN, 0, error);
        if (!entry.valid()) {
            return error;
        }
        return RenameRelative(entry.get(), handle_.get(), to, replace) ? Change() : LastError();
    }

    // When the buffer is too small, GetFinalPathNameByHandleW returns the length it needs
    // including the terminator, so the next round fits: a 300-character path in 260 slots returns
    // 301, and the retry returns 300. A result smaller than the buffer is the path's length
    // without the terminator.
    std::optional<std::filesystem::path> finalPath() const {
        std::wstring buffer(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = ::GetFinalPathNameByHandleW(handle_.get(), buffer.data(),
                                                             static_cast<DWORD>(buffer.size()),
                                                             FILE_NAME_NORMALIZED);
            if (length == 0) {
                return std::nullopt;
            }
            if (length < buffer.size()) {
                buffer.resize(length);
                return std::filesystem::path(buffer);
            }
            buffer.resize(length + 1);
        }
    }

    Handle handle_;
    EntryIdentity identity_;
    std::error_code failure_;
};

// The owner of the folder is the user running the program, or the
// Administrators group when the program runs with its rights (Windows makes
// that group the owner of what an elevated administrator creates).
bool WindowsFolder::ownedByCurrentUser() const {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(handle_.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                          nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    bool ours = false;
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        // The first call has no buffer and only learns the size. If it fails outright, size stays
        // 0 and the user comparison is skipped.
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<char> user(size);
        if (size > 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size)) {
            ours = ::EqualSid(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, owner) != 0;
        }
        if (!ours) {
            SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
            PSID administrators = nullptr;
            BOOL member = FALSE;
            // Builds the BUILTIN\Administrators SID. The owner counts as ours only when it is that
            // group and the caller's token is an enabled member of it.
            if (::AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                           DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                           &administrators)) {
                ours = ::EqualSid(administrators, owner) &&
                       ::CheckTokenMembership(nullptr, administrators, &member) && member;
                ::FreeSid(administrators);
            }
        }
        ::CloseHandle(token);
    }
    ::LocalFree(descriptor);
    // owner points into descriptor, so the descriptor is freed only after every comparison with
    // owner is done.
    return ours;
}

Handle OpenPath(const std::filesystem::path& path, DWORD access, DWORD share, DWORD disposition,
                DWORD flags) {
    return Handle(
        ::CreateFileW(LongPath(path).c_str(), access, share, nullptr, disposition, flags, nullptr));
}

class WindowsFileSystem final : public FileSystem {
public:
    // On failure INVALID_FILE_ATTRIBUTES is passed on as it is.
    std::uint32_t getAttributes(const std::filesystem::path& path) override {
        return ::GetFileAttributesW(LongPath(path).c_str());
    }

    std::unique_ptr<DirectorySearch> findFirst(const std::filesystem::path& folder) override {
        auto opened = openFolder(folder);
        return opened ? opened->search() : nullptr;
    }

    // The entry is opened without following, so a link is described as itself. The name reported
    // is the last component of the path.
    std::optional<FindData> findEntry(const std::filesystem::path& path) override {
        Handle entry = OpenPath(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
        const auto info = entry.valid() ? InfoOf(entry.get()) : std::nullopt;
        if (!info) {
            return std::nullopt;
        }
        return DataOf(path.filename(), *info);
    }

    // The last component is not followed, so a link or junction there is refused by adopt(). The
    // error is discarded and callers see only null.
    std::unique_ptr<Folder> openFolder(const std::filesystem::path& folder) override {
        std::error_code error;
        return WindowsFolder::adopt(
            OpenPath(folder, kFolderAccess, kShareAll, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT),
            error);
    }

    std::unique_ptr<Folder> openContainingFolder(const std::filesystem::path& folder,
                                                 std::error_code& error) override {
        // Links on the way, the last one included, are followed: this is the
        // folder a user named.
        Handle handle =
            OpenPath(folder, kFolderAccess, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
        if (!handle.valid()) {
            error = LastError();
            return nullptr;
        }
        // Because the open followed links, the handle is the target folder, and adopt()'s
        // reparse-point test passes for it.
        return WindowsFolder::adopt(std::move(handle), error);
    }
};

}  // namespace

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW-w64's headers lack.
constexpr int kErrorDiskQuotaExceeded = 1295;

// Quota errors count as a full disk too, so callers can give one answer for both; IsQuotaExceeded
// tells them apart.
bool IsDiskFull(const std::error_code& error) {
    return error == std::errc::no_space_on_device || error == std::errc::file_too_large ||
           (error.category() == win32::WindowsCategory() &&
            (error.value() == ERROR_DISK_FULL || error.value() == ERROR_HANDLE_DISK_FULL ||
             error.value() == kErrorDiskQuotaExceeded ||
             error.value() == static_cast<int>(ERROR_NOT_ENOUGH_QUOTA)));
}

bool IsQuotaExceeded(const std::error_code& error) {
    return error.category() == win32::WindowsCategory() &&
           (error.value() == kErrorDiskQuotaExceeded ||
            error.value() == static_cast<int>(ERROR_NOT_ENOUGH_QUOTA));
}

// A fixed Windows error that stands for an entry no longer being the expected one; compare against
// it to recognise that case.
std::error_code StaleEntryError() {
    return {ERROR_FILE_INVALID, win32::WindowsCategory()};
}

bool IsPlainName(const std::filesystem::path& name) {
    // One component: no separator of either kind, no drive or stream colon.
    const std::wstring& text = name.native();
    // An embedded NUL is refused because the name goes to NtCreateFile with its full length.
    return !text.empty() && text != L"." && text != L".." &&
           text.find_first_of(L"\\/:") == std::wstring::npos &&
           text.find(L'\0') == std::wstring::npos;
}

// A single function-local instance created on the first call; the class keeps no state.
FileSystem& systemFileSystem() {
    static WindowsFileSystem fileSystem;
    return fileSystem;
}

}  // namespace quenlo::platform
