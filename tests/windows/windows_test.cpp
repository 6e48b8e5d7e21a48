// What only Windows has, through the real Win32 calls (run under Wine in
// CI): read-only files, files open elsewhere without sharing, links and
// junctions, paths beyond MAX_PATH, the real registry and a client of it no
// one here wrote (reg.exe), and the command-line tools as .exe files.

#include <gtest/gtest.h>

// windows.h comes before every other Windows header.
#include "platform/win32/WinText.h"

#include <winioctl.h>

#include <set>
#include <thread>

#include "app/ShellRegistration.h"
#include "common/ActiveSettings.h"
#include "platform/FileSystem.h"
#include "platform/FileVersion.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/ShellLinks.h"
#include "platform/UserFolders.h"
#include "shredlist/DesktopTraces.h"
#include "shredlist/ShredJob.h"
#include "tests/support/ByPath.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RecordingFileSystem.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempDir.h"
#include "wipe/ShredFile.h"
#include "wipe/ShredState.h"

namespace quenlo {
namespace {

namespace fs = std::filesystem;
using platform::win32::LongPath;
using test::ReadAll;
using test::TempDir;
using test::WriteAll;

fs::path Program(const char* name) {
    const fs::path tool = fs::path(QUENLO_TOOLS_DIR) / name;
    return fs::exists(tool) ? tool : fs::path(QUENLO_TEST_TOOLS_DIR) / name;
}

// A job's window that shows nothing.
// A progress window nobody looks at.
using QuietProgress = test::RecordingProgress;

class WindowsShred : public ::testing::Test {
protected:
    void SetUp() override {
        wipe::ShredMethod = wipe::wmDoD;
        wipe::ShredRepeatCount = 1;
        wipe::ShredCancelled = false;
    }
    TempDir dir;
};

// Windows keeps a shortcut in Recent Items for each file opened lately.
// After a job the shortcuts that point at a shredded file are shredded too,
// found by the target stored in each (made here through IShellLinkW, as
// Explorer makes them): one of the same name pointing at another file, and
// one to a file that stays, are kept.
TEST_F(WindowsShred, RecentItemsShortcutsOfShreddedFilesAreShredded) {
    const fs::path recent = dir / "Recent";
    fs::create_directories(recent);
    fs::create_directories(dir / "docs" / "other");
    const fs::path secret = dir / "docs" / "secret plan.txt";
    const fs::path namesake = dir / "docs" / "other" / "secret plan.txt";
    const fs::path kept = dir / "docs" / "other" / "kept.txt";
    for (const fs::path& file : {secret, namesake, kept}) {
        WriteAll(file, "contents");
    }
    const std::pair<const char*, fs::path> links[] = {
        {"secret plan.txt.lnk", secret},
        {"secret plan (2).txt.lnk", namesake},
        {"kept.txt.lnk", kept},
    };
    for (const auto& [name, target] : links) {
        const auto made = test::RunToEnd(Program("quenlo_shell_link.exe"),
                                         {"make", platform::pathToNativeText(recent / name),
                                          platform::pathToNativeText(target)});
        ASSERT_EQ(made.status, 0) << made.errors;
        EXPECT_EQ(platform::ShellLinkTarget(recent / name), target) << name;
    }
    ASSERT_TRUE(wipe::ShredFile(secret));
    platform::UserFolders where;
    where.home = dir.path();
    where.recent = recent;
    const shredlist::TraceReport report = shredlist::ForgetDesktopTraces(
        {shredlist::TraceKeyOf(secret)}, platform::systemFileSystem(), where);
    EXPECT_EQ(report.recentEntries, 1);
    EXPECT_EQ(report.problems, std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(recent / "secret plan.txt.lnk"));
    EXPECT_TRUE(fs::exists(recent / "secret plan (2).txt.lnk"));
    EXPECT_TRUE(fs::exists(recent / "kept.txt.lnk"));
    // Only what the shred left: Recent holds no throw-away name either.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(recent)) {
        ++entries;
    }
    EXPECT_EQ(entries, 2u);
    EXPECT_NE(shredlist::DesktopTracesOutOfReach().find("thumbcache_*.db"), std::string::npos);
}

// Windows refuses to open a read-only file for writing; shredding clears the
// attribute first, as the Windows program does.
TEST_F(WindowsShred, ReadOnlyFileIsShreddedAfterItsAttributeIsCleared) {
    const fs::path file = dir / "read-only.txt";
    WriteAll(file, "secret");
    ASSERT_TRUE(::SetFileAttributesW(LongPath(file).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_NE(platform::systemFileSystem().getAttributes(file) & platform::FileAttribute::ReadOnly,
              0u);
    EXPECT_TRUE(wipe::ShredFile(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(WindowsShred, FileOpenElsewhereWithoutSharingIsNeitherCutNorReportedShredded) {
    const fs::path file = dir / "busy.txt";
    WriteAll(file, "held open by another program");
    platform::win32::Handle holder(
        ::CreateFileW(LongPath(file).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder.valid());
    wipe::ShredReport report;
    EXPECT_FALSE(wipe::ShredFile(file, &report));
    EXPECT_EQ(report.failure, "in use");
    holder.reset();
    EXPECT_EQ(ReadAll(file), "held open by another program");
}

// A link (a file symbolic link, else a junction) is removed itself; what it
// points to keeps every byte.
TEST_F(WindowsShred, LinkOrJunctionIsRemovedItselfAndItsTargetKept) {
    WriteAll(dir / "target.txt", "keep me");
    const fs::path link = dir / "link.txt";
    const bool fileLink =
        ::CreateSymbolicLinkW(LongPath(link).c_str(), LongPath(dir / "target.txt").c_str(),
                              SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
    if (fileLink) {
        EXPECT_NE(::GetFileAttributesW(LongPath(link).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
        EXPECT_TRUE(wipe::ShredFile(link));
        EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
        EXPECT_EQ(ReadAll(dir / "target.txt"), "keep me");
    }
    // A junction to a folder, in a listed folder: the job removes the
    // junction and leaves the folder it points to whole.
    fs::create_directories(dir / "outside");
    WriteAll(dir / "outside" / "precious.txt", "precious");
    fs::create_directories(dir / "listed");
    WriteAll(dir / "listed" / "own.txt", "mine");
    const bool junction = ::CreateSymbolicLinkW(
        LongPath(dir / "listed" / "to-outside").c_str(), LongPath(dir / "outside").c_str(),
        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    if (!fileLink && !junction) {
        GTEST_SKIP() << "this system makes no symbolic links (CreateSymbolicLinkW failed)";
    }
    if (junction) {
        QuietProgress progress;
        test::ScriptedPrompts prompts;
        shredlist::ShredJob job(progress, prompts,
                                shredlist::JobShredOptions(common::ActiveSettings));
        job.RunHandOffJob({dir / "listed"});
        EXPECT_FALSE(fs::exists(dir / "listed"));
        EXPECT_EQ(ReadAll(dir / "outside" / "precious.txt"), "precious");
    }
}

// Where a file's clusters lie is read (FSCTL_GET_RETRIEVAL_POINTERS), and
// passes over a file of a volume that overwrites in place are judged so.
TEST_F(WindowsShred, ExtentsAreReadAndPassesStayInPlace) {
    const fs::path file = dir / "placed.bin";
    WriteAll(file, std::string(256 * 1024, 'p'));
    std::error_code error;
    auto opened = test::ByPath().openExisting(file, error);
    ASSERT_NE(opened, nullptr) << error.message();
    const auto extents = opened->extents();
    opened->close();
    ASSERT_TRUE(extents.has_value()) << "FSCTL_GET_RETRIEVAL_POINTERS failed";
    std::uint64_t covered = 0;
    for (const auto& extent : *extents) {
        covered += extent.length;
        EXPECT_FALSE(extent.shared);
    }
    EXPECT_GE(covered, 256u * 1024u);
    wipe::ShredReport report;
    EXPECT_TRUE(wipe::ShredFile(file, &report));
    EXPECT_EQ(report.placement, wipe::Placement::InPlace);
}

TEST_F(WindowsShred, FileBeyondMaxPathIsShredded) {
    fs::path deep = dir.path();
    for (int depth = 0; depth < 6; ++depth) {
        deep /= std::string(60, static_cast<char>('a' + depth));
        ASSERT_TRUE(test::ByPath().createDirectory(deep)) << depth;
    }
    const fs::path file = deep / "deep file.bin";
    ASSERT_GT(file.native().size(), static_cast<std::size_t>(MAX_PATH));
    std::error_code error;
    auto made = test::ByPath().createAlways(file, error);
    ASSERT_NE(made, nullptr) << error.message();
    ASSERT_TRUE(made->write("deep secret", 11));
    made->close();
    EXPECT_TRUE(wipe::ShredFile(file));
    EXPECT_EQ(platform::systemFileSystem().getAttributes(file), platform::InvalidFileAttributes);
}

// A Shred job over a tree: every file overwritten, cut, renamed and deleted,
// the folders renamed and removed.
TEST_F(WindowsShred, JobShredsAWholeTree) {
    for (const char* file : {"a.txt", "sub/b.txt", "sub/deeper/c.bin", "sub/deeper/.hidden"}) {
        fs::create_directories((dir / file).parent_path());
        WriteAll(dir / file, std::string(5000, 'x'));
    }
    ::SetFileAttributesW(LongPath(dir / "sub" / "b.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    QuietProgress progress;
    test::ScriptedPrompts prompts;
    shredlist::ShredJob::SetStorageCaveatSource(
        [](const std::vector<fs::path>&) { return std::vector<std::string>{}; });
    shredlist::ShredJob job(progress, prompts, shredlist::JobShredOptions(common::ActiveSettings));
    job.RunHandOffJob({dir / "a.txt", dir / "sub"});
    shredlist::ShredJob::SetStorageCaveatSource(nullptr);
    std::string left;
    for (const shredlist::Stayed& stayed : job.WhatStayed()) {
        left += stayed.path.string() + ": " + stayed.reason + "\n";
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        left += "left: " + entry.path().string() + "\n";
    }
    EXPECT_TRUE(job.WhatStayed().empty()) << left;
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_TRUE(prompts.asked.empty()) << prompts.asked.front();
}

// A file with a second name (CreateHardLinkW) outside the job keeps its data
// and both names; NumberOfLinks is what tells.
TEST_F(WindowsShred, AFileWithANameOutsideTheJobIsKept) {
    fs::create_directories(dir / "T");
    WriteAll(dir / "T" / "a", std::string(5000, 'h'));
    if (!::CreateHardLinkW(LongPath(dir / "outside").c_str(), LongPath(dir / "T" / "a").c_str(),
                           nullptr)) {
        GTEST_SKIP() << "this system makes no hard links (CreateHardLinkW failed)";
    }
    QuietProgress progress;
    test::ScriptedPrompts prompts;
    shredlist::ShredJob::SetStorageCaveatSource(
        [](const std::vector<fs::path>&) { return std::vector<std::string>{}; });
    shredlist::ShredJob job(progress, prompts, shredlist::JobShredOptions(common::ActiveSettings));
    job.RunHandOffJob({dir / "T"});
    shredlist::ShredJob::SetStorageCaveatSource(nullptr);
    ASSERT_EQ(job.WhatStayed().size(), 1u);
    EXPECT_EQ(job.WhatStayed()[0].path, dir / "T" / "a");
    EXPECT_EQ(job.WhatStayed()[0].reason, "has 1 other names (hard links)");
    EXPECT_EQ(ReadAll(dir / "outside"), std::string(5000, 'h'));
}

// The real registry of the user, under a key of the test's own.
class WindowsRegistry : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        kKey = std::string("Software\\Quenlo Tests\\") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        platform::currentUserRegistry().deleteKeyTree(kKey);
    }
    void TearDown() override { platform::currentUserRegistry().deleteKeyTree(kKey); }
    std::string kKey;
};

TEST_F(WindowsRegistry, TwoProcessesWritingAtOnceLoseNothing) {
    std::vector<std::thread> writers;
    int status[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        writers.emplace_back([&, i] {
            status[i] = test::RunToEnd(Program("quenlo_registry_writer.exe"),
                                       {kKey.c_str(), i == 0 ? "first" : "second", "500"})
                            .status;
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(status[1], 0);
    auto key = platform::currentUserRegistry().openExistingKey(kKey);
    ASSERT_NE(key, nullptr);
    const auto names = key->valueNames();
    EXPECT_EQ(names.size(), 1000u);
    EXPECT_EQ(key->readString("first499"), "499");
    EXPECT_EQ(key->readString("second0"), "0");
}

TEST_F(WindowsRegistry, ValueNamesAndKeysIgnoreLetterCaseAsWindowsDoes) {
    auto key = platform::currentUserRegistry().openKey(kKey + "\\Shred list");
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->writeString("C:\\Users\\j\xC3\xBCrgen\\File.txt", "1"));
    EXPECT_TRUE(key->writeString("C:\\USERS\\J\xC3\x9CRGEN\\FILE.TXT", "2"));
    std::string upper = kKey + "\\SHRED LIST";
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    auto same = platform::currentUserRegistry().openExistingKey(upper);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->valueNames().size(), 1u) << "the registry folds the case of value names";
    EXPECT_EQ(same->readString("c:\\users\\j\xC3\xBCrgen\\file.txt"), "2");
}

// qnreg.exe writes through the real registry; reg.exe, a client no one here
// wrote, reads the same values back, and qnreg.exe reads what reg.exe wrote.
TEST_F(WindowsRegistry, QnregAndRegExeSeeTheSameValues) {
    const std::string key = "HKCU\\" + kKey;
    auto added = test::RunToEnd(Program("qnreg.exe"),
                                {"add", key, "/v", "Name", "/d", "caf\xC3\xA9 value", "/f"});
    ASSERT_EQ(added.status, 0) << added.output << added.errors;
    added = test::RunToEnd(Program("qnreg.exe"),
                           {"add", key, "/v", "Count", "/t", "REG_DWORD", "/d", "42", "/f"});
    ASSERT_EQ(added.status, 0) << added.output << added.errors;
    const auto query = test::RunToEnd("reg.exe", {"query", key});
    ASSERT_EQ(query.status, 0) << query.output << query.errors;
    EXPECT_NE(query.output.find("Name"), std::string::npos) << query.output;
    EXPECT_NE(query.output.find("REG_SZ"), std::string::npos) << query.output;
    EXPECT_NE(query.output.find("REG_DWORD"), std::string::npos) << query.output;
    EXPECT_NE(query.output.find("0x2a"), std::string::npos) << query.output;
    auto own = platform::currentUserRegistry().openExistingKey(kKey);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->readString("Name"), "caf\xC3\xA9 value");

    ASSERT_EQ(test::RunToEnd("reg.exe", {"add", key, "/v", "FromReg", "/t", "REG_SZ", "/d",
                                         "written by reg", "/f"})
                  .status,
              0);
    const auto back = test::RunToEnd(Program("qnreg.exe"), {"query", key, "/v", "FromReg"});
    EXPECT_EQ(back.status, 0) << back.errors;
    EXPECT_NE(back.output.find("written by reg"), std::string::npos) << back.output;
}

// The launcher hands a command line over as it is (quotes and all); the
// registration builds exactly the line the settings dialog shows.
TEST_F(WindowsRegistry, CommandLinesReachTheProgramAsWritten) {
    platform::ProcessLauncher launcher;
    launcher.startCommandLine("\"" +
                              platform::pathToNativeText(Program("quenlo_registry_writer.exe")) +
                              "\" \"" + kKey + "\" \"with blank \" 3");
    launcher.wait();
    auto key = platform::currentUserRegistry().openExistingKey(kKey);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->readString("with blank 2"), "2");
    EXPECT_EQ(app::RegistrationCommandLine("C:\\Program Files\\Quenlo", true),
              "regsvr32.exe \"C:\\Program Files\\Quenlo\\qnshell.dll\" /s");
    // regsvr32.exe is found by the system's search and started (a library
    // that is not there then fails inside it, quietly, as the dialog expects).
    EXPECT_NO_THROW(app::RegisterShellExtension(launcher, dir.path(), true));
    launcher.wait();
}

// A device named by the user is never opened for shredding nor written:
// the program reaches a file only as an entry of an open folder, and no
// folder lists a device.
TEST(WindowsTools, DevicesAreRefusedWithoutBeingWritten) {
    for (const char* device : {"NUL", "\\\\.\\NUL", "\\\\.\\CON"}) {
        std::error_code error;
        EXPECT_EQ(test::ByPath().openExisting(device, error), nullptr) << device;
        wipe::ShredReport report;
        wipe::ShredFile(device, &report);
        EXPECT_EQ(report.written, 0u) << device;
    }
}

// "Locate" hands Explorer its own command line: a name with spaces, commas
// or letters beyond ASCII stays one path after /select, (a quoted whole
// argument, as the C run-time would quote it, Explorer does not read as
// /select at all), and every separator is a backslash.
TEST(WindowsTools, ExplorerIsAskedToSelectTheWholePath) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\data\\big5mb.bin", L"/select,\"C:\\data\\big5mb.bin\""},
        {L"C:\\users\\me\\a b.txt", L"/select,\"C:\\users\\me\\a b.txt\""},
        {L"C:\\x\\one, two,three.txt", L"/select,\"C:\\x\\one, two,three.txt\""},
        {L"C:/users/me/\u66f8\u985e \u00e9t\u00e9.txt",
         L"/select,\"C:\\users\\me\\\u66f8\u985e \u00e9t\u00e9.txt\""},
        {L"\\\\server\\share\\a b", L"/select,\"\\\\server\\share\\a b\""},
    };
    for (const auto& [path, arguments] : cases) {
        EXPECT_EQ(platform::win32::ExplorerSelectArguments(path), arguments);
    }
}

// What the user reads of a Windows error is Windows' own description, while
// the code still compares equal to its portable meaning.
TEST(WindowsTools, ErrorsKeepWindowsWordsAndTheirPortableMeaning) {
    using platform::win32::ErrorOf;
    EXPECT_EQ(ErrorOf(ERROR_ACCESS_DENIED), std::errc::permission_denied);
    EXPECT_EQ(ErrorOf(ERROR_SHARING_VIOLATION), std::errc::device_or_resource_busy);
    EXPECT_EQ(ErrorOf(ERROR_INVALID_FUNCTION), std::errc::operation_not_supported);
    EXPECT_FALSE(ErrorOf(ERROR_SUCCESS));
    for (const DWORD code : {DWORD{ERROR_INVALID_FUNCTION}, DWORD{ERROR_NOT_SUPPORTED},
                             DWORD{ERROR_JOURNAL_NOT_ACTIVE}, DWORD{ERROR_ACCESS_DENIED}}) {
        const std::string said = ErrorOf(code).message();
        EXPECT_FALSE(said.empty()) << code;
        EXPECT_EQ(said.find("Unknown error"), std::string::npos) << code << ": " << said;
        EXPECT_NE(said.back(), '\n') << code;
    }
}

TEST(WindowsTools, QuenloCliListsDrivesAndMethods) {
    const auto methods = test::RunToEnd(Program("quenlo-cli.exe"), {"methods"});
    EXPECT_EQ(methods.status, 0) << methods.errors;
    EXPECT_NE(methods.output.find("Guttman algorithm 35 passes"), std::string::npos)
        << methods.output;
    const auto drives = test::RunToEnd(Program("quenlo-cli.exe"), {"drives"});
    EXPECT_EQ(drives.status, 0) << drives.errors;
    EXPECT_NE(drives.output.find("C:  C:\\"), std::string::npos) << drives.output;
}

TEST(WindowsTools, ExecutablesCarryTheProjectVersion) {
    for (const char* tool : {"quenlo-cli.exe", "qnreg.exe"}) {
        const auto info = platform::ReadFixedFileVersion(Program(tool));
        ASSERT_TRUE(info.has_value()) << tool;
        EXPECT_EQ(info->dwFileVersionMS, (QUENLO_VERSION_MAJOR << 16) | QUENLO_VERSION_MINOR);
        EXPECT_EQ(info->dwFileVersionLS, (QUENLO_VERSION_PATCH << 16) | QUENLO_VERSION_TWEAK);
    }
}

}  // namespace
}  // namespace quenlo
