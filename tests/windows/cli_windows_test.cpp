// quenlo-cli.exe and qnreg.exe as a user on Windows runs them: started with
// a UTF-16 command line, their output read through pipes.

#include <gtest/gtest.h>

// windows.h comes before every other Windows header.
#include "platform/win32/WinText.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace quenlo {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::WriteAll;

fs::path Tool(const char* name) {
    return fs::path(QUENLO_TOOLS_DIR) / name;
}

test::Finished Cli(const std::vector<std::string>& arguments, const fs::path& folder = {}) {
    return test::RunToEnd(Tool("quenlo-cli.exe"), arguments, {}, "", folder);
}

// A tree with awkward names (non-ASCII, blanks, a hidden file) goes with
// every method, given by full path and by a name relative to the working
// folder; nothing else in the folder is touched.
TEST(WindowsCli, ShredsATreeAndAFileWithEveryMethod) {
    const char* methods[] = {"one-pass", "two-pass", "dod", "military", "gutmann"};
    test::TempDir work;
    WriteAll(work / "keep.txt", "keep me");
    for (const char* method : methods) {
        SCOPED_TRACE(method);
        const fs::path tree = work / ("tr\xC3\xA9"
                                      "e " +
                                      std::string(method));
        fs::create_directories(tree / "sub");
        WriteAll(tree / "sub" / "caf\xC3\xA9.txt", std::string(3000, 'c'));
        WriteAll(tree / ".hidden", "h");
        WriteAll(work / "file.bin", std::string(5000, 'f'));
        const auto run = Cli(
            {"shred", "--yes", "--method", method, "--", tree.string(), "file.bin"}, work.path());
        EXPECT_EQ(run.status, 0) << run.output << run.errors;
        EXPECT_FALSE(fs::exists(tree));
        EXPECT_FALSE(fs::exists(work / "file.bin"));
        EXPECT_NE(run.output.find("Shredded 2 items"), std::string::npos) << run.output;
    }
    EXPECT_EQ(ReadAll(work / "keep.txt"), "keep me");
    EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 1);
}

// A file another program holds open without sharing is named with its
// reason, kept whole, and the status is 1; bad usage ends with 2.
TEST(WindowsCli, WhatStaysIsNamedAndBadUsageEndsWithTwo) {
    test::TempDir work;
    WriteAll(work / "busy.txt", "held");
    WriteAll(work / "free.txt", "free");
    platform::win32::Handle holder(
        ::CreateFileW(platform::win32::LongPath(work / "busy.txt").c_str(), GENERIC_READ, 0,
                      nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder.valid());
    const auto run =
        Cli({"shred", "-y", (work / "busy.txt").string(), (work / "free.txt").string()});
    holder.reset();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("not shredded: "), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("(in use)"), std::string::npos) << run.errors;
    EXPECT_EQ(ReadAll(work / "busy.txt"), "held");
    EXPECT_FALSE(fs::exists(work / "free.txt"));
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"frobnicate"}, {"shred"}, {"shred", "--method", "7", "x"}}) {
        EXPECT_EQ(Cli(bad).status, 2) << bad.front();
    }
}

// qnreg.exe against the real registry: add, query, delete, with the exit
// codes reg.exe gives.
TEST(WindowsCli, QnregAddsQueriesAndDeletes) {
    const std::string key = "HKCU\\Software\\Quenlo Tests\\qnreg";
    const fs::path qnreg = Tool("qnreg.exe");
    EXPECT_EQ(
        test::RunToEnd(qnreg, {"add", key, "/v", "Number", "/t", "REG_DWORD", "/d", "0x10", "/f"})
            .status,
        0);
    const auto query = test::RunToEnd(qnreg, {"query", key, "/v", "Number"});
    EXPECT_EQ(query.status, 0) << query.errors;
    EXPECT_NE(query.output.find("REG_DWORD"), std::string::npos) << query.output;
    EXPECT_NE(query.output.find("0x10"), std::string::npos) << query.output;
    EXPECT_EQ(test::RunToEnd(qnreg, {"delete", key, "/f"}).status, 0);
    EXPECT_EQ(test::RunToEnd(qnreg, {"query", key}).status, 1);
}

}  // namespace
}  // namespace quenlo
