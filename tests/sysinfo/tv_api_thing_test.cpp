/*
 * Tests TtvAPIThing three ways: against drives given by a test DriveMap, against ChosenSystem, and
 * against the real machine. ChosenSystem serves the user name, host name and version record that a
 * test chooses, and forwards every other query to the real platform services. It is passed to
 * TtvAPIThing by reference, so a change to its public fields between calls changes what the next
 * call sees.
 */
#include <gtest/gtest.h>

#include "sysinfo/TtvAPIThing.h"
#include "tests/freespace/FillFixture.h"

namespace quenlo::sysinfo {
namespace {

// The machine's own services, with the texts a test chooses.
class ChosenSystem : public platform::SystemServices {
public:
    std::string user = "alice";
    std::string host = "desk";
    std::optional<platform::OsVersionInfo> versionInfo;

    std::optional<std::string> userName(std::size_t capacity) override {
        return Fit(user, capacity);
    }
    std::optional<std::string> computerName(std::size_t capacity) override {
        return Fit(host, capacity);
    }
    std::optional<std::string> windowsDirectory(std::size_t c) override {
        return real().windowsDirectory(c);
    }
    std::optional<std::string> systemDirectory(std::size_t c) override {
        return real().systemDirectory(c);
    }
    std::optional<std::string> currentDirectory(std::size_t c) override {
        return real().currentDirectory(c);
    }
    std::optional<std::string> tempPath(std::size_t c) override { return real().tempPath(c); }
    platform::SystemTime systemTime() override { return real().systemTime(); }
    platform::SystemTime localTime() override { return real().localTime(); }
    // The field is empty by default, which models a machine with no version record; OSVersion then
    // returns "".
    std::optional<platform::OsVersionInfo> version() override { return versionInfo; }
    platform::MemoryStatus memoryStatus() override { return real().memoryStatus(); }
    platform::ProcessorInfo processorInfo() override { return real().processorInfo(); }

private:
    static platform::SystemServices& real() { return platform::systemServices(); }
    // Models a fixed buffer: the text plus its terminating null must fit in capacity, with the
    // length counted by CharacterCount. Otherwise the lookup fails with nullopt, so a 20-character
    // name needs a capacity of 21.
    static std::optional<std::string> Fit(const std::string& text, std::size_t capacity) {
        if (platform::CharacterCount(text) + 1 > capacity) {
            return std::nullopt;
        }
        return text;
    }
};

TEST(TtvAPIThing, DrivesFromTheDriveMap) {
    TtvAPIThing thing;
    {
        // The drives are given out of order and come back sorted ("ACD"). The map lives only in
        // this block, so the empty map below replaces it.
        test::DriveMap map("D=/nonexistent/card;C=/;A=/");
        EXPECT_EQ(thing.LogicalDrives(), "ACD");
        TVolumeInfo info;
        // These fields are preset to non-zero values, so the checks below prove that a failed
        // lookup clears them.
        info.VolumeName = "stale";
        info.SerialNumber = 7;
        // A drive without its medium tells nothing.
        EXPECT_FALSE(thing.GetVolumeInfo('D', info));
        EXPECT_EQ(info.VolumeName, "");
        EXPECT_EQ(info.FileSystemName, "");
        EXPECT_EQ(info.SerialNumber, 0u);
        EXPECT_EQ(info.MaxComponentLength, 0u);
        EXPECT_EQ(info.FileSystemFlags, 0u);
        EXPECT_TRUE(thing.GetVolumeInfo('C', info));
        EXPECT_FALSE(info.FileSystemName.empty());
        EXPECT_GT(info.MaxComponentLength, 0u);
    }
    test::DriveMap none("");
    EXPECT_EQ(thing.LogicalDrives(), "");
}

TEST(TtvAPIThing, BufferLimitsOfTheNames) {
    ChosenSystem system;
    TtvAPIThing thing(system);
    // By Fit's rule, these limits show a user-name capacity of 21 and a host-name capacity of 16:
    // 20 'u' fit and 21 do not, 15 'h' fit and 16 do not. The third case is counted in characters,
    // not bytes.
    const std::vector<std::tuple<std::string, std::string, bool, bool>> cases = {
        // user, host, user fits, host fits
        {std::string(20, 'u'), std::string(15, 'h'), true, true},
        {std::string(21, 'u'), std::string(16, 'h'), false, false},
        {"j\xC3\xBCrgen" + std::string(14, 'x'), "h", true, true},  // 20 characters, 21 bytes
    };
    for (const auto& [user, host, userFits, hostFits] : cases) {
        system.user = user;
        system.host = host;
        // A name that does not fit comes back as empty text, not truncated.
        EXPECT_EQ(thing.UserName(), userFits ? user : "") << user;
        EXPECT_EQ(thing.ComputerName(), hostFits ? host : "") << host;
    }
}

TEST(TtvAPIThing, VersionText) {
    // The expected texts show that platform id 2 gives "Windows NT", id 1 gives "Windows 95" and
    // the Linux platform gives no name at all. The service-pack text follows "Build N: " even when
    // it is empty.
    EXPECT_EQ(VersionText({6, 1, 7601, 2, "Service Pack 1"}),
              "Windows NT Version 6.1\r\n (Build 7601: Service Pack 1)");
    EXPECT_EQ(VersionText({4, 10, 1998, 1, ""}), "Windows 95 Version 4.10\r\n (Build 1998: )");
    EXPECT_EQ(VersionText({6, 18, 44, platform::kPlatformLinux, "#1 SMP"}),
              " Version 6.18\r\n (Build 44: #1 SMP)");
    ChosenSystem system;
    TtvAPIThing thing(system);
    EXPECT_EQ(thing.OSVersion(), "") << "no version record";
    // A default-constructed TtvAPIThing uses the real services, and the test expects a Linux host.
    EXPECT_EQ(TtvAPIThing().OSVersion().rfind(" Version ", 0), 0u) << "this machine is Linux";
}

TEST(TtvAPIThing, DateTimeTextDropsTheTimeAtMidnight) {
    // The two times differ only in their last field. At all zeros the text carries no colon; one
    // unit later, a time part follows the date after a space.
    const platform::SystemTime midnight{2026, 12, 4, 10, 0, 0, 0, 0};
    const platform::SystemTime later{2026, 12, 4, 10, 0, 0, 0, 1};
    const std::string date = DateTimeText(midnight);
    EXPECT_FALSE(date.empty());
    EXPECT_EQ(date.find(':'), std::string::npos);
    const std::string withTime = DateTimeText(later);
    EXPECT_EQ(withTime.rfind(date + " ", 0), 0u) << withTime;
    EXPECT_GT(withTime.size(), date.size() + 1);
}

TEST(TtvAPIThing, MachineFactsAreSensible) {
    TtvAPIThing thing;
    EXPECT_GT(thing.dwTotalPhys(), 0u);
    EXPECT_LE(thing.dwAvailPhys(), thing.dwTotalPhys());
    EXPECT_LE(thing.dwMemoryLoad(), 100u);
    EXPECT_GT(thing.NumberOfProcessors(), 0u);
    EXPECT_NE(thing.ActiveProcessorMask(), 0u);
    EXPECT_GE(thing.PageSize(), 4096u);
    // The temp path is expected to end with a separator.
    EXPECT_EQ(thing.TempPath().back(), '/');
    EXPECT_FALSE(thing.CurrentDirectory().empty());
    EXPECT_FALSE(thing.LocalTime().empty());
}

}  // namespace
}  // namespace quenlo::sysinfo
