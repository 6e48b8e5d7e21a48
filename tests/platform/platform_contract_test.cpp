// What every implementation of the platform layer must do alike, run
// against the system's own (the POSIX layer on Linux, the Win32 layer on
// Windows): one table of cases, two implementations. What differs by system
// (letter case of names, FIFOs, read-only files) is tested beside each.

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <set>

#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Registry.h"
#include "tests/support/ByPath.h"
#include "tests/support/NamedData.h"
#include "tests/support/TempDir.h"

namespace quenlo::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::TempDir;
using test::WriteAll;

test::ByPath Files() {
    return test::ByPath();
}

// One named check of the file services: the name labels failures through SCOPED_TRACE, and run
// receives a new empty temporary folder.
struct Case {
    const char* name;
    std::function<void(const fs::path& dir)> run;
};

// FileServices runs each case in order, each in a folder of its own, so no case sees another's
// files.
const Case kFileCases[] = {
    {"a file handle writes, seeks, sizes, flushes and cuts",
     [](const fs::path& dir) {
         WriteAll(dir / "f", "0123456789");
         std::error_code error;
         auto file = Files().openExisting(dir / "f", error);
         ASSERT_NE(file, nullptr) << error.message();
         EXPECT_TRUE(file->seek(2));
         EXPECT_TRUE(file->write("ab", 2));
         // writeAt writes at offset 8 whatever the current position and returns the count written:
         // 01ab456789 becomes 01ab4567XY, and setSize(9) then drops the Y.
         EXPECT_EQ(file->writeAt(8, "XY", 2, error), 2u);
         EXPECT_EQ(file->size(), 10u);
         EXPECT_TRUE(file->flush());
         EXPECT_TRUE(file->setSize(9));
         EXPECT_TRUE(file->close());
         EXPECT_EQ(ReadAll(dir / "f"), "01ab4567X");
     }},
    {"a move never replaces an existing entry",
     [](const fs::path& dir) {
         WriteAll(dir / "a", "a");
         WriteAll(dir / "b", "b");
         fs::create_directory(dir / "folder");
         EXPECT_FALSE(Files().move(dir / "a", dir / "b"));
         // A move onto a folder fails the same way as a move onto a file.
         EXPECT_FALSE(Files().move(dir / "a", dir / "folder"));
         EXPECT_EQ(ReadAll(dir / "b"), "b");
         EXPECT_TRUE(Files().move(dir / "a", dir / "c"));
         EXPECT_EQ(ReadAll(dir / "c"), "a");
     }},
    {"create new fails on an existing name, create always cuts",
     [](const fs::path& dir) {
         WriteAll(dir / "kept", "data");
         std::error_code error;
         // createNew leaves an existing file's contents alone, while createAlways opens the same
         // name cut to 0 bytes.
         EXPECT_EQ(Files().createNew(dir / "kept", error), nullptr);
         EXPECT_EQ(ReadAll(dir / "kept"), "data");
         auto cut = Files().createAlways(dir / "kept", error);
         ASSERT_NE(cut, nullptr) << error.message();
         EXPECT_EQ(cut->size(), 0u);
         EXPECT_TRUE(cut->close());
         EXPECT_EQ(fs::file_size(dir / "kept"), 0u);
     }},
    {"a folder is not opened as a file, nor deleted as one",
     [](const fs::path& dir) {
         fs::create_directory(dir / "folder");
         std::error_code error;
         EXPECT_EQ(Files().openExisting(dir / "folder", error), nullptr);
         EXPECT_FALSE(Files().deleteFile(dir / "folder"));
         EXPECT_TRUE(fs::is_directory(dir / "folder"));
         // The error is compared against the portable condition, so either system's own code for a
         // missing file matches.
         EXPECT_EQ(Files().openExisting(dir / "missing", error), nullptr);
         EXPECT_EQ(error, std::errc::no_such_file_or_directory);
     }},
    {"folders are made and removed only when empty",
     [](const fs::path& dir) {
         EXPECT_TRUE(Files().createDirectory(dir / "made"));
         EXPECT_FALSE(Files().createDirectory(dir / "made"));
         WriteAll(dir / "made" / "inside", "x");
         // A folder with a file in it cannot be removed; once the file is deleted it can.
         EXPECT_FALSE(Files().removeDirectory(dir / "made"));
         EXPECT_TRUE(Files().deleteFile(dir / "made" / "inside"));
         EXPECT_TRUE(Files().removeDirectory(dir / "made"));
         EXPECT_FALSE(fs::exists(dir / "made"));
     }},
    {"a listing gives every entry once with its type and identity",
     [](const fs::path& dir) {
         WriteAll(dir / "one", "1");
         WriteAll(dir / ".hidden", "22");
         fs::create_directory(dir / "sub");
         auto search = Files().findFirst(dir);
         ASSERT_NE(search, nullptr);
         std::set<std::string> names;
         FindData entry;
         while (search->next(entry)) {
             names.insert(pathToNativeText(entry.name));
             // Every entry, files and folder alike, carries a nonzero identity index.
             EXPECT_NE(entry.identity.index, 0u) << pathToNativeText(entry.name);
             if (entry.name == "sub") {
                 EXPECT_NE(entry.attributes & FileAttribute::Directory, 0u);
             } else if (entry.name == ".hidden") {
                 EXPECT_EQ(entry.size, 2u);
             }
         }
         // failed() must stay false after next has run out.
         EXPECT_FALSE(search->failed());
         // Exactly these three names, so the listing leaves out '.' and '..'.
         EXPECT_EQ(names, (std::set<std::string>{"one", ".hidden", "sub"}));
     }},
    {"a folder handle reaches its entries by name and checks what they are",
     [](const fs::path& dir) {
         fs::create_directory(dir / "sub");
         WriteAll(dir / "sub" / "file", "content");
         auto folder = Files().openFolder(dir);
         ASSERT_NE(folder, nullptr);
         std::error_code error;
         // Names are resolved relative to the open folder handle, one component at a time.
         auto sub = folder->openChild("sub", error);
         ASSERT_NE(sub, nullptr) << error.message();
         // entry records the size and identity of 'file' as it is now.
         const auto seen = sub->entry("file", error);
         ASSERT_TRUE(seen.has_value()) << error.message();
         EXPECT_EQ(seen->size, 7u);
         // Swapped for another file under the same name: refused.
         WriteAll(dir / "sub" / "other", "other");
         // Deleting 'file' and renaming 'other' onto its name leaves a different file under the
         // same name.
         ASSERT_TRUE(sub->deleteFile("file").done());
         ASSERT_TRUE(sub->move("other", "file").done());
         // Opening with the old identity fails with StaleEntryError; a fresh entry call gives the
         // new file's identity, and opening with that works.
         EXPECT_EQ(sub->openFile("file", seen->identity, error), nullptr);
         EXPECT_EQ(error, StaleEntryError());
         auto now = sub->entry("file", error);
         ASSERT_TRUE(now.has_value());
         auto file = sub->openFile("file", now->identity, error);
         ASSERT_NE(file, nullptr) << error.message();
         // One byte written at the start gives 'Other', so openFile neither cuts the file nor
         // starts at its end.
         EXPECT_TRUE(file->write("O", 1));
         file->close();
         EXPECT_EQ(ReadAll(dir / "sub" / "file"), "Other");
         // Names of more than one component are refused.
         EXPECT_EQ(folder->openChild("sub/..", error), nullptr);
         // '..' names the parent rather than an entry of the folder, and deleteFile refuses it
         // with invalid_argument.
         EXPECT_EQ(folder->deleteFile("..").error(), std::errc::invalid_argument);
         // Renames never replace, and say why; a folder that holds anything
         // is not removed, and says why; it is removed once empty.
         WriteAll(dir / "sub" / "second", "2");
         // Each refusal carries its own error: file_exists for a rename onto a taken name,
         // directory_not_empty for a folder still holding files.
         EXPECT_EQ(sub->move("second", "file").error(), std::errc::file_exists);
         EXPECT_EQ(folder->removeDirectory("sub").error(), std::errc::directory_not_empty);
         EXPECT_TRUE(sub->deleteFile("second").done());
         EXPECT_TRUE(sub->deleteFile("file").done());
         // Deleting the same name twice gives no_such_file_or_directory the second time.
         EXPECT_EQ(sub->deleteFile("file").error(), std::errc::no_such_file_or_directory);
         // Windows removes a folder once no handle holds it open.
         sub.reset();
         EXPECT_TRUE(folder->removeDirectory("sub").done());
         EXPECT_FALSE(fs::exists(dir / "sub"));
     }},
    {"a file is made, read and replaced through a folder handle",
     [](const fs::path& dir) {
         auto folder = Files().openFolder(dir);
         ASSERT_NE(folder, nullptr);
         std::error_code error;
         auto made = folder->createAlways("made", error);
         ASSERT_NE(made, nullptr) << error.message();
         EXPECT_TRUE(made->write("new", 3));
         EXPECT_TRUE(made->close());
         WriteAll(dir / "target", "old");
         EntryIdentity read;
         EXPECT_EQ(folder->readFile("target", 100, read, error), "old");
         // replace puts 'made' over 'target': target holds the new contents and made is gone.
         EXPECT_TRUE(folder->replace("made", "target").done());
         EXPECT_EQ(ReadAll(dir / "target"), "new");
         EXPECT_FALSE(fs::exists(dir / "made"));
         // The temporary folder was made by this test, so it belongs to the current user.
         EXPECT_TRUE(folder->ownedByCurrentUser());
     }},
    {"a new file is made only where nothing stands, and nothing there is opened",
     [](const fs::path& dir) {
         auto folder = Files().openFolder(dir);
         ASSERT_NE(folder, nullptr);
         std::error_code error;
         auto made = folder->createNew("new", error);
         ASSERT_NE(made, nullptr) << error.message();
         EXPECT_TRUE(made->write("made", 4));
         EXPECT_TRUE(made->close());
         EXPECT_EQ(ReadAll(dir / "new"), "made");
         WriteAll(dir / "users", "keep");
         fs::create_directory(dir / "folder");
         // A name taken by the file just made, by an existing file and by a folder is refused
         // alike with file_exists, and nothing there is opened or changed.
         for (const char* taken : {"new", "users", "folder"}) {
             EXPECT_EQ(folder->createNew(taken, error), nullptr) << taken;
             EXPECT_EQ(error, std::errc::file_exists) << taken << ": " << error.message();
         }
         EXPECT_EQ(ReadAll(dir / "new"), "made");
         EXPECT_EQ(ReadAll(dir / "users"), "keep");
     }},
    {"a file's and a folder's named data are listed, overwritten in place and removed",
     [](const fs::path& dir) {
         WriteAll(dir / "f", "contents");
         fs::create_directory(dir / "sub");
         const std::string zone = "[ZoneTransfer]\r\nZoneId=3\r\n";
         // Named data may not be supported here; the entry count catches a system that made a
         // separate file from the stream's name instead.
         const bool added = test::AddNamedData(dir / "f", "Zone.Identifier", zone);
         const auto entries = std::distance(fs::directory_iterator(dir), {});
         // Two entries are expected, f and sub; a third means the stream name became a file beside
         // f.
         if (!added || entries != 2) {
             test::RemoveNamedData(dir / "f", "Zone.Identifier");
             // The system keeps none: it refused, or (Wine) "f:Zone.Identifier"
             // made a file of its own beside f. Then none is ever listed,
             // and none is made.
             std::error_code error;
             auto file = Files().openExisting(dir / "f", error);
             ASSERT_NE(file, nullptr) << error.message();
             EXPECT_TRUE(file->namedData().empty());
             const std::uint8_t pattern[] = {0x55};
             EXPECT_FALSE(file->overwriteNamedData(test::NamedDataName("Zone.Identifier"),
                                                   zone.size(), pattern));
             std::cout << "[ NOTE     ] this system keeps no named data here: "
                       << (added ? "the stream's name made a file of its own\n" : "refused\n");
             return;
         }
         ASSERT_TRUE(test::AddNamedData(dir / "sub", "note", "a folder's note"));
         // NamedDataName turns the plain stream name into the form that namedData lists.
         const std::string zoneName = test::NamedDataName("Zone.Identifier");
         const std::string noteName = test::NamedDataName("note");
         std::error_code error;
         auto file = Files().openExisting(dir / "f", error);
         ASSERT_NE(file, nullptr) << error.message();
         const auto listed = file->namedData();
         // Only the one stream is listed, 26 bytes long, the size of zone.
         ASSERT_EQ(listed.size(), 1u);
         EXPECT_EQ(listed[0].name, zoneName);
         EXPECT_EQ(listed[0].size, zone.size());
         // The two-byte pattern repeats over the stream's whole length: the 26 bytes of zone
         // become AA 55 AA 55 and so on, as expected builds with i % 2.
         const std::uint8_t pattern[] = {0xAA, 0x55};
         EXPECT_TRUE(file->overwriteNamedData(zoneName, zone.size(), pattern));
         std::string expected;
         for (std::size_t i = 0; i < zone.size(); ++i) {
             expected += static_cast<char>(pattern[i % 2]);
         }
         EXPECT_EQ(test::ReadNamedData(dir / "f", "Zone.Identifier"), expected);
         // Removing the stream leaves the file's main contents unchanged.
         EXPECT_TRUE(file->removeNamedData(zoneName));
         EXPECT_TRUE(file->namedData().empty());
         file->close();
         EXPECT_EQ(ReadAll(dir / "f"), "contents");

         auto folder = Files().openFolder(dir);
         ASSERT_NE(folder, nullptr);
         auto sub = folder->openChild("sub", error);
         ASSERT_NE(sub, nullptr) << error.message();
         ASSERT_EQ(sub->namedData().size(), 1u);
         EXPECT_EQ(sub->namedData()[0].name, noteName);
         // 15 is the length of the folder's note; only the first two bytes are checked against the
         // pattern.
         EXPECT_TRUE(sub->overwriteNamedData(noteName, 15, pattern));
         EXPECT_EQ(test::ReadNamedData(dir / "sub", "note")->substr(0, 2), "\xAA\x55");
         EXPECT_TRUE(sub->removeNamedData(noteName));
         EXPECT_TRUE(sub->namedData().empty());
     }},
    {"a tree deeper than the longest path is made and removed through handles",
     [](const fs::path& dir) {
         // Each level is opened from the handle of the one above, so no call is given a full path.
         const fs::path name(std::string(60, 'd'));
         // chain keeps every handle from the temp folder down open until its child is removed.
         std::vector<std::unique_ptr<Folder>> chain;
         chain.push_back(Files().openFolder(dir));
         std::error_code error;
         for (int depth = 0; depth < 40; ++depth) {  // 40 * 61 characters > 2048
             ASSERT_TRUE(chain.back()->createDirectory(name)) << depth;
             chain.push_back(chain.back()->openChild(name, error));
             ASSERT_NE(chain.back(), nullptr) << error.message();
         }
         auto leaf = chain.back()->createAlways("leaf", error);
         ASSERT_NE(leaf, nullptr) << error.message();
         EXPECT_TRUE(leaf->write("deep", 4));
         leaf->close();
         EXPECT_TRUE(chain.back()->deleteFile("leaf").done());
         // Handles are dropped deepest first: the child's handle is released before its parent
         // removes it.
         while (chain.size() > 1) {
             chain.pop_back();
             EXPECT_TRUE(chain.back()->removeDirectory(name).done());
         }
         EXPECT_TRUE(fs::is_empty(dir));
     }},
};

// An ASSERT inside a case returns only from that case's lambda, so the remaining cases still run.
TEST(PlatformContract, FileServices) {
    for (const Case& c : kFileCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.run(dir.path());
    }
}

// The registry store behaves alike wherever it lives.
TEST(PlatformContract, RegistryValuesKeysAndTrees) {
    TempDir dir;
    auto registry = openRegistryStore(dir / "store.hive");
    auto key = registry->openKey("Software\\Quenlo Contract\\Settings");
    ASSERT_NE(key, nullptr);
    // An empty string, a path with non-ASCII UTF-8 and a full 32-bit number must all read back
    // exactly.
    EXPECT_TRUE(key->writeString("Text", "TRUE"));
    EXPECT_TRUE(key->writeString("Empty", ""));
    EXPECT_TRUE(key->writeString("Path", "C:\\Users\\j\xC3\xBCrgen\\caf\xC3\xA9.txt"));
    EXPECT_TRUE(key->writeDword("Number", 0xDEADBEEF));
    EXPECT_EQ(key->readString("Text"), "TRUE");
    EXPECT_EQ(key->readString("Empty"), "");
    EXPECT_EQ(key->readString("Path"), "C:\\Users\\j\xC3\xBCrgen\\caf\xC3\xA9.txt");
    EXPECT_EQ(key->readDword("Number"), 0xDEADBEEFu);
    EXPECT_EQ(key->valueType("Number"), RegistryValueType::Dword);
    // Reading a value as the other type gives nullopt rather than a converted value.
    EXPECT_EQ(key->readDword("Text"), std::nullopt);
    EXPECT_EQ(key->readString("Number"), std::nullopt);
    // Writing a number under a string's name changes that value's type.
    EXPECT_TRUE(key->writeDword("Text", 7));
    EXPECT_EQ(key->readDword("Text"), 7u);

    // Key paths ignore letter case.
    auto same = registry->openExistingKey("SOFTWARE\\quenlo contract\\SETTINGS");
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->readDword("Number"), 0xDEADBEEFu);
    const auto names = same->valueNames();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"Text", "Empty", "Path", "Number"}));
    // deleteValue reports whether the value was there, and the deletion shows through the first
    // handle too.
    EXPECT_TRUE(same->deleteValue("Empty"));
    EXPECT_FALSE(same->deleteValue("Empty"));
    EXPECT_EQ(key->readString("Empty"), std::nullopt);

    // replaceStrings replaces the key's whole value set: the three remaining names are gone,
    // leaving only x and y.
    EXPECT_TRUE(same->replaceStrings({{"x", "1"}, {"y", "2"}}));
    const auto replaced = key->valueNames();
    EXPECT_EQ(std::set<std::string>(replaced.begin(), replaced.end()),
              (std::set<std::string>{"x", "y"}));

    // openKey makes missing keys on the way: A is made with deeper under it.
    registry->openKey("Software\\Quenlo Contract\\b");
    registry->openKey("Software\\Quenlo Contract\\A\\deeper");
    // Only direct subkeys are listed, ordered without regard to letter case: byte order would put
    // 'Settings' before 'b'.
    EXPECT_EQ(registry->openKey("Software\\Quenlo Contract")->subkeyNames(),
              (std::vector<std::string>{"A", "b", "Settings"}));
    EXPECT_EQ(registry->openExistingKey("Software\\Quenlo Contract\\missing"), nullptr);
    // deleteKeyTree removes the key with everything below it; a second call finds nothing and
    // returns false.
    EXPECT_TRUE(registry->deleteKeyTree("Software\\Quenlo Contract"));
    EXPECT_EQ(registry->openExistingKey("Software\\Quenlo Contract\\A\\deeper"), nullptr);
    EXPECT_FALSE(registry->deleteKeyTree("Software\\Quenlo Contract"));
}

}  // namespace
}  // namespace quenlo::platform
