/*
 * Builds, installs, removes and detects Quenlo's context-menu entries for the Linux file managers.
 * UserEntries lists each per-user file or link with its content, mode and the path a package would
 * use. ChangeEntries walks that list, touching only what carries the marker or links to the
 * helper, and leaving out entries a package already serves; it then merges Thunar's uca.xml
 * through MergeThunarActions. The generators quote the helper for the command line first and
 * escape for the key file second, and that order matters. FindInstalledIntegration reuses the same
 * list with a looser test of ownership.
 */
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "app/FileManagerEntries.h"
#include "app/InstallLayout.h"
#include "common/XmlSpans.h"
#include "platform/Process.h"

namespace quenlo::app {

using common::ChildText;
using common::ParseXmlSpans;
using common::WithoutElements;
using common::XmlElement;
namespace {

namespace fs = std::filesystem;

// Every file of ours says so, so that nothing of the user's is ever
// replaced or removed.
constexpr const char* kMarker = "X-Quenlo-Helper=1";
// Every unique-id that ThunarAction writes starts with this prefix, and IsOurThunarAction
// recognises our actions by it.
constexpr const char* kThunarIdPrefix = "quenlo-";
constexpr const char* kDolphinFile = "quenlo.desktop";
constexpr const char* kDolphinTrashFile = "quenlo-trash.desktop";
// A uca.xml that Quenlo wrote itself, around its actions.
constexpr const char* kThunarHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n";
// ChangeEntries compares a merged file against exactly kThunarHead followed by kThunarTail, so
// these two must stay the same as what MergeThunarActions writes for a missing file.
constexpr const char* kThunarTail = "</actions>\n";

// The helper's subcommand, which is also part of our file names and Thunar ids, for example
// quenlo-shred.nemo_action.
std::string Command(bool shred) {
    return shred ? "shred" : "list";
}

std::string Label(bool shred) {
    return shred ? kShredLabel : kListLabel;
}

// Escapes only &, < and >, because the result goes into element text and never into an attribute;
// for example a&b becomes a&amp;b.
std::string XmlText(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    }
    return escaped;
}

// A missing or unreadable file yields an empty string, which callers then find no marker in.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes `content` through a temporary file and a rename, so a reader never
// sees half of it; `mode` for a new file.
bool WriteWhole(const fs::path& path, const std::string& content, fs::perms mode) {
    // Errors from create_directories are not checked; if the folder cannot be made, opening the
    // temporary file fails instead.
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    // The temporary file sits hidden in the same folder, so the rename stays on one file system;
    // for example uca.xml is written through .uca.xml.quenlo-new.
    const fs::path temporary =
        path.parent_path() / ("." + path.filename().string() + ".quenlo-new");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
        // If the write fails, the temporary file is removed and the target is left as it was.
        if (!out.flush()) {
            fs::remove(temporary, error);
            return false;
        }
    }
    // The mode is applied to every write, not only to new files, and it is set before the rename
    // so the target never shows other permissions.
    fs::permissions(temporary, mode, error);
    // The rename replaces an existing target, and `error` after this line reflects the rename.
    fs::rename(temporary, path, error);
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

// One of the user's entries: a file of ours, or a link to the helper.
struct UserEntry {
    // Entries of one file manager share this name, so ChangeEntries and FindInstalledIntegration
    // report each file manager once.
    std::string fileManager;
    fs::path path;
    std::string content;  // empty: a link to the helper
    fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                     fs::perms::others_read;
    // Where a package puts the same entry for all users, relative to a
    // system data folder; empty when a package has none.
    fs::path systemPath;
};

// rwxr-xr-x, used for Dolphin's service menus.
constexpr fs::perms kExecutable = fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec;

// Ten entries in a fixed order, each pair with shred first: Dolphin's two, Nautilus, Caja, Nemo
// and PCManFM-Qt. Thunar is handled separately. `helper` may be empty when only paths and markers
// are needed.
std::vector<UserEntry> UserEntries(const fs::path& helper, const platform::UserFolders& where) {
    std::vector<UserEntry> entries;
    auto add = [&](const std::string& fileManager, const fs::path& path, const std::string& content,
                   fs::perms mode, const fs::path& systemPath) {
        UserEntry entry;
        entry.fileManager = fileManager;
        entry.path = path;
        entry.content = content;
        entry.mode = mode;
        entry.systemPath = systemPath;
        entries.push_back(entry);
    };
    // Reuses UserEntry's default, rw-r--r--, so that mode is defined in one place.
    const fs::perms plain = UserEntry{}.mode;
    // Dolphin reads service menus from kio/servicemenus only when they are
    // executable (a file put there by someone else must not run).
    add("Dolphin", where.dataHome / "kio" / "servicemenus" / kDolphinFile,
        DolphinServiceMenu(helper), kExecutable, fs::path("kio") / "servicemenus" / kDolphinFile);
    add("Dolphin", where.dataHome / "kio" / "servicemenus" / kDolphinTrashFile,
        DolphinTrashServiceMenu(helper), kExecutable,
        fs::path("kio") / "servicemenus" / kDolphinTrashFile);
    // GNOME Files and Caja run a script with the selection as arguments; the
    // script is the helper itself, told the command by its name.
    for (const bool shred : {true, false}) {
        // The link's name is the menu label. Scripts have no system path, so a user registration
        // always installs them.
        add("Nautilus", where.dataHome / "nautilus" / "scripts" / Label(shred), {}, plain, {});
    }
    for (const bool shred : {true, false}) {
        add("Caja", where.configHome / "caja" / "scripts" / Label(shred), {}, plain, {});
    }
    for (const bool shred : {true, false}) {
        const std::string file = "quenlo-" + Command(shred) + ".nemo_action";
        add("Nemo", where.dataHome / "nemo" / "actions" / file, NemoAction(helper, shred), plain,
            fs::path("nemo") / "actions" / file);
    }
    for (const bool shred : {true, false}) {
        add("PCManFM-Qt",
            where.dataHome / "file-manager" / "actions" / ("quenlo-" + Command(shred) + ".desktop"),
            FileManagerAction(helper, shred), plain, {});
    }
    return entries;
}

// A link counts as ours only if its target equals `helper` exactly, so a link to a helper in
// another place is left alone. For a file, symlink_status keeps a link to a marked file from
// counting as ours.
bool IsOurs(const UserEntry& entry, const fs::path& helper) {
    std::error_code error;
    if (entry.content.empty()) {
        return fs::is_symlink(entry.path, error) && fs::read_symlink(entry.path, error) == helper;
    }
    return fs::is_regular_file(fs::symlink_status(entry.path, error)) &&
           ReadFile(entry.path).find(kMarker) != std::string::npos;
}

// A system data folder that holds the package's copy of `relative`.
bool InstalledForAllUsers(const fs::path& relative, const platform::UserFolders& where) {
    std::error_code error;
    // An empty `relative` gives false in every folder, so entries without a package copy never
    // count as installed for all users. A foreign file without the marker does not count either.
    return std::any_of(where.dataFolders.begin(), where.dataFolders.end(), [&](const fs::path& d) {
        return !relative.empty() && fs::is_regular_file(d / relative, error) &&
               ReadFile(d / relative).find(kMarker) != std::string::npos;
    });
}

fs::path ThunarFile(const platform::UserFolders& where) {
    return where.configHome / "Thunar" / "uca.xml";
}

// Thunar gets the helper shell-quoted, then the subcommand and its %F code for the selected files,
// with the whole line XML-escaped as element text. Pattern * and every file-type element make the
// action appear for any selection. The shred action uses the program's icon and the list action
// uses list-add.
std::string ThunarAction(const fs::path& helper, bool shred) {
    return "<action>\n\t<icon>" + std::string(shred ? kDesktopId : "list-add") +
           "</icon>\n\t<name>" + Label(shred) + "</name>\n\t<submenu></submenu>\n\t<unique-id>" +
           kThunarIdPrefix + Command(shred) + "</unique-id>\n\t<command>" +
           XmlText(ShellArgument(helper.string()) + " " + Command(shred) + " %F") +
           "</command>\n\t<description></description>\n\t<range></range>\n"
           "\t<patterns>*</patterns>\n\t<directories/>\n\t<audio-files/>\n\t<image-files/>\n"
           "\t<other-files/>\n\t<text-files/>\n\t<video-files/>\n</action>";
}

// Only children of element 0, the root, qualify; callers start at index 1.
bool IsOurThunarAction(const std::vector<XmlElement>& elements, std::size_t index) {
    if (elements[index].name != "action" || elements[index].parent != 0) {
        return false;
    }
    if (ChildText(elements, index, "unique-id").rfind(kThunarIdPrefix, 0) == 0) {
        return true;
    }
    // Earlier versions wrote actions without an id of their own.
    const std::string name = ChildText(elements, index, "name");
    return (name == kShredLabel || name == kListLabel) &&
           ChildText(elements, index, "command").find("qnshell") != std::string::npos;
}

}  // namespace

// Backslash-escapes the four special characters and doubles %, for example my$dir/50% becomes
// "my\$dir/50%%". The result still needs KeyFileValue before it goes into a file.
std::string DesktopExecArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c == '%' ? "%%" : std::string(1, c);
    }
    return quoted + "\"";
}

// A quote closes the quoting, adds an escaped quote and reopens it, so it's becomes 'it'\''s'; %
// is doubled so a path is never read as a field code.
std::string ShellArgument(const std::string& argument) {
    std::string quoted = "'";
    for (char c : argument) {
        quoted += c == '\'' ? "'\\''" : c == '%' ? "%%" : std::string(1, c);
    }
    return quoted + "'";
}

// Only a blank at index 0 becomes \s. Applied after the Exec quoting, "a\$b" is stored as "a\\$b",
// which the key file reads back as "a\$b".
std::string KeyFileValue(const std::string& value) {
    std::string escaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == ' ' && i == 0) {
            escaped += "\\s";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// One service file with two actions, shred and list, offered for every type (all/all). The marker
// sits in the Desktop Entry group, where IsOurs and InstalledForAllUsers look for it.
std::string DolphinServiceMenu(const fs::path& helper) {
    const std::string exec = KeyFileValue(DesktopExecArgument(helper.string()));
    return "[Desktop Entry]\nType=Service\nMimeType=all/all;\n"
           "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\nActions=quenloShred;quenloList;\n" +
           std::string(kMarker) + "\n\n[Desktop Action quenloShred]\nName=" + kShredLabel +
           "\nIcon=" + std::string(kDesktopId) + "\nExec=" + exec +
           " shred %F\n\n[Desktop Action quenloList]\nName=" + kListLabel +
           "\nIcon=list-add\nExec=" + exec + " list %F\n";
}

// The Exec line has no %F, so no paths are passed, and X-KDE-Protocols=trash limits the menu to
// the trash.
std::string DolphinTrashServiceMenu(const fs::path& helper) {
    // Offered on the Trash view itself and on what it lists; it shreds the
    // whole trash (after the program's question), never a selection.
    return "[Desktop Entry]\nType=Service\nMimeType=inode/directory;all/all;\n"
           "X-KDE-Protocols=trash\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
           "Actions=quenloShredTrash;\n" +
           std::string(kMarker) + "\n\n[Desktop Action quenloShredTrash]\nName=Shred Trash" +
           "\nIcon=" + std::string(kDesktopId) +
           "\nExec=" + KeyFileValue(DesktopExecArgument(helper.string())) + " shred-trash\n";
}

// Selection=notnone offers the action only when something is selected; Extensions=any offers it
// for every file.
std::string NemoAction(const fs::path& helper, bool shred) {
    // Quote=single: Nemo puts each path in single quotes (a quote inside
    // as '\'') and runs the line through g_shell_parse_argv.
    return "[Nemo Action]\nName=" + Label(shred) + "\nComment=" + Label(shred) +
           "\nExec=" + KeyFileValue(ShellArgument(helper.string())) + " " + Command(shred) +
           " %F\nIcon-Name=" + (shred ? kDesktopId : "list-add") +
           "\nSelection=notnone\nExtensions=any;\nQuote=single\n" + kMarker + "\n";
}

// One profile named after the subcommand; SelectionCount=>0 requires a selection.
std::string FileManagerAction(const fs::path& helper, bool shred) {
    // FileManager-Actions (libfm-qt): each path of %F is shell-quoted and
    // the line is run through g_shell_parse_argv.
    return "[Desktop Entry]\nType=Action\nName=" + Label(shred) +
           "\nIcon=" + (shred ? kDesktopId : "list-add") + "\nProfiles=" + Command(shred) + ";\n" +
           kMarker + "\n\n[X-Action-Profile " + Command(shred) +
           "]\nMimeTypes=all/all;\nExec=" + KeyFileValue(ShellArgument(helper.string())) + " " +
           Command(shred) + " %F\nSelectionCount=>0\n";
}

std::optional<std::string> MergeThunarActions(const std::optional<std::string>& existing,
                                              const fs::path& helper, bool install,
                                              std::string& error) {
    // Shred first, then list, joined by a newline, with no newline after the last.
    const std::string ours = ThunarAction(helper, true) + "\n" + ThunarAction(helper, false);
    if (!existing) {
        // Removing when no file exists gives nullopt with `error` untouched, and ChangeEntries
        // treats that as nothing to do.
        return install ? kThunarHead + ours + "\n" + kThunarTail : std::optional<std::string>();
    }
    const auto elements = ParseXmlSpans(*existing, error);
    if (!elements) {
        return std::nullopt;
    }
    // Element 0 is the document's root, so anything other than an actions root is refused and the
    // file is left unchanged.
    if (elements->empty() || (*elements)[0].name != "actions") {
        error = "not a list of Thunar actions";
        return std::nullopt;
    }
    std::vector<std::size_t> remove;
    for (std::size_t i = 1; i < elements->size(); ++i) {
        if (IsOurThunarAction(*elements, i)) {
            remove.push_back(i);
        }
    }
    // Our old actions are cut out before any insert, so installing again replaces them instead of
    // adding copies.
    std::string document = WithoutElements(*existing, *elements, remove);
    if (!install) {
        return document;
    }
    // Before the end tag: on a line of its own when the end tag stands on
    // one, so that taking the actions out again gives the file back byte
    // for byte.
    const auto end = document.rfind("</actions");
    if (end == std::string::npos) {
        // For "<actions/>\n", `empty` is 8, and the result is "<actions>" + ours + "</actions>\n".
        const auto empty = document.rfind("/>");  // <actions/>
        if (empty == std::string::npos) {
            error = "no end to the list of actions";
            return std::nullopt;
        }
        return document.substr(0, empty) + ">" + ours + "</actions" + document.substr(empty + 1);
    }
    // Walks back over blanks and tabs before the end tag to find where its line would begin.
    std::size_t lineStart = end;
    while (lineStart > 0 && (document[lineStart - 1] == ' ' || document[lineStart - 1] == '\t')) {
        --lineStart;
    }
    // When only blanks precede the tag, the insert goes at the start of that line, so "
    // </actions>" becomes ours, a newline, then "  </actions>" with its indent kept. Otherwise the
    // insert goes right before the tag.
    if (lineStart == 0 || document[lineStart - 1] == '\n') {
        return document.insert(lineStart, ours + "\n");
    }
    return document.insert(end, ours);
}

namespace {

bool ChangeEntries(const fs::path& helper, bool install, bool quiet,
                   const platform::UserFolders& where) {
    bool ok = true;
    // Dolphin and Nemo have two entries each, but the "installed for all users" line is said once
    // per file manager.
    std::set<std::string> toldForAll;
    // What went wrong is said however quiet: whoever ran the helper shows it.
    auto say = [&](const std::string& line) {
        // Lines that start with "failed: " go to stderr even when quiet.
        if (line.rfind("failed: ", 0) == 0) {
            std::fprintf(stderr, "%s\n", line.c_str());
        } else if (!quiet) {
            std::printf("%s\n", line.c_str());
        }
    };
    for (const UserEntry& entry : UserEntries(helper, where)) {
        std::error_code error;
        // symlink_status makes a dangling link count as existing.
        const bool exists = fs::exists(fs::symlink_status(entry.path, error));
        const bool ours = exists && IsOurs(entry, helper);
        const bool system = InstalledForAllUsers(entry.systemPath, where);
        // When installing while a package serves the entry, the user's own copy is removed so no
        // menu shows the entry twice.
        if (!install || system) {
            // Removed, and left out where the package serves every user.
            if (ours) {
                fs::remove(entry.path, error);
                say("removed " + entry.path.string());
            }
            if (install && system && toldForAll.insert(entry.fileManager).second) {
                say("installed for all users: " + entry.fileManager);
            }
            continue;
        }
        // A foreign file or link is skipped and is not counted as a failure.
        if (exists && !ours) {
            say("left alone (not ours): " + entry.path.string());
            continue;
        }
        // A link of ours already points at this helper; our files are rewritten, since their
        // content embeds the helper path.
        if (ours && entry.content.empty()) {
            continue;
        }
        error.clear();  // a missing entry is what is expected here
        if (entry.content.empty()) {
            fs::create_directories(entry.path.parent_path(), error);
            fs::create_symlink(helper, entry.path, error);
        } else if (!WriteWhole(entry.path, entry.content, entry.mode)) {
            // WriteWhole returns no error code, so a generic I/O error stands for its failure.
            error = std::make_error_code(std::errc::io_error);
        }
        if (error) {
            ok = false;
            say("failed: " + entry.path.string() + ": " + error.message());
        } else {
            say("installed " + entry.path.string());
        }
    }
    // Thunar keeps every custom action in one file, which is the user's:
    // only our two actions are put in or taken out.
    const fs::path thunar = ThunarFile(where);
    std::error_code error;
    const bool exists = fs::exists(fs::symlink_status(thunar, error));
    // A link or folder at uca.xml is never touched.
    if (exists && !fs::is_regular_file(fs::symlink_status(thunar, error))) {
        say("left alone (not a file): " + thunar.string());
        return ok;
    }
    std::string why;
    const std::string before = exists ? ReadFile(thunar) : std::string();
    const auto merged =
        MergeThunarActions(exists ? std::optional(before) : std::nullopt, helper, install, why);
    if (!merged) {
        if (exists) {
            say("left alone (" + why + "): " + thunar.string());
        }
        // A merge that fails on an existing file is a failure only when installing. With no file,
        // a nullopt can only come from a removal, which succeeds.
        return ok && (!exists || !install);
    }
    // An unchanged merge, such as removing when none of our actions are there, writes nothing and
    // says nothing.
    if (*merged == before) {
        return ok;
    }
    // Only a file that is exactly the bare head and tail is removed; any other content of the
    // user's keeps the file.
    if (!install && *merged == std::string(kThunarHead) + kThunarTail) {
        // Nothing left but what we wrote when there was no file.
        fs::remove(thunar, error);
        say("removed " + thunar.string());
        return ok && !error;
    }
    // An existing file keeps its permissions; a new one gets rw-r--r--.
    const fs::perms mode = exists ? fs::status(thunar, error).permissions()
                                  : fs::perms::owner_read | fs::perms::owner_write |
                                        fs::perms::group_read | fs::perms::others_read;
    if (!WriteWhole(thunar, *merged, mode)) {
        say("failed: " + thunar.string());
        return false;
    }
    say(install ? "added Quenlo's two actions to " + thunar.string() + " (Thunar actions)"
                : "took Quenlo's two actions out of " + thunar.string() +
                      " (Thunar actions; the file and the other actions stay)");
    return ok;
}

}  // namespace

// The result reflects only ChangeEntries; the restart notice is printed after the changes and only
// when not quiet.
bool RegisterFileManagers(const fs::path& helper, bool install, bool quiet,
                          const platform::UserFolders& where) {
    const bool ok = ChangeEntries(helper, install, quiet, where);
    if (const std::string notice = RestartNotice(); !notice.empty() && !quiet) {
        std::printf("%s\n", notice.c_str());
    }
    return ok;
}

std::string RestartNotice() {
    // A file manager that started us (an action of its menu) already shows
    // our entries; only another running one needs the restart.
    std::string notice;
    // Each of the two checks may add one line.
    if (platform::ProgramRunning("thunar") && !platform::StartedBy("thunar")) {
        notice +=
            "Thunar is running: its menu shows the change once it is restarted "
            "(thunar -q, then open it again).";
    }
    if (platform::ProgramRunning("pcmanfm-qt") && !platform::StartedBy("pcmanfm-qt")) {
        // A newline goes only between the two lines, never at the end.
        notice += std::string(notice.empty() ? "" : "\n") +
                  "PCManFM-Qt is running: its menu shows the change once it is restarted "
                  "(close all its windows; a desktop it draws restarts with "
                  "pcmanfm-qt --desktop-off, then pcmanfm-qt --desktop).";
    }
    return notice;
}

// Writes exactly the four entries that have a systemPath in UserEntries, at those same relative
// paths, so InstalledForAllUsers finds them. The files are marked and written rw-r--r--.
bool WriteSystemEntries(const fs::path& dataFolder, const fs::path& helper) {
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::others_read;
    bool ok = WriteWhole(dataFolder / "kio" / "servicemenus" / kDolphinFile,
                         DolphinServiceMenu(helper), mode);
    // The write comes before `&& ok`, so every file is attempted even after an earlier failure.
    ok = WriteWhole(dataFolder / "kio" / "servicemenus" / kDolphinTrashFile,
                    DolphinTrashServiceMenu(helper), mode) &&
         ok;
    for (const bool shred : {true, false}) {
        ok = WriteWhole(
                 dataFolder / "nemo" / "actions" / ("quenlo-" + Command(shred) + ".nemo_action"),
                 NemoAction(helper, shred), mode) &&
             ok;
    }
    return ok;
}

InstalledIntegration FindInstalledIntegration(const platform::UserFolders& where) {
    InstalledIntegration installed;
    auto add = [](std::vector<std::string>& to, const std::string& name) {
        if (std::find(to.begin(), to.end(), name) == to.end()) {
            to.push_back(name);
        }
    };
    std::error_code error;
    // With an empty helper, only paths, markers and link names are used.
    for (const UserEntry& entry : UserEntries({}, where)) {
        if (InstalledForAllUsers(entry.systemPath, where)) {
            add(installed.forAllUsers, entry.fileManager);
        }
        // Any helper will do here: whichever installed it, it is ours.
        const bool ours = entry.content.empty()
                              ? fs::is_symlink(entry.path, error) &&
                                    fs::read_symlink(entry.path, error).filename() == "qnshell"
                              : fs::is_regular_file(fs::symlink_status(entry.path, error)) &&
                                    ReadFile(entry.path).find(kMarker) != std::string::npos;
        if (ours) {
            add(installed.forUser, entry.fileManager);
        }
    }
    // Unlike MergeThunarActions, the root's name is not checked, and a file that cannot be parsed
    // is skipped silently.
    const fs::path thunar = ThunarFile(where);
    if (fs::is_regular_file(fs::symlink_status(thunar, error))) {
        std::string why;
        const std::string content = ReadFile(thunar);
        if (const auto elements = ParseXmlSpans(content, why)) {
            for (std::size_t i = 1; i < elements->size(); ++i) {
                if (IsOurThunarAction(*elements, i)) {
                    // Both of our actions match, but `add` keeps Thunar listed once, after the
                    // other file managers.
                    add(installed.forUser, "Thunar");
                }
            }
        }
    }
    return installed;
}

// Names follow UserEntries' order, then Thunar; a file manager can appear in both sentences.
std::string InstalledIntegrationText(const InstalledIntegration& installed) {
    auto join = [](const std::vector<std::string>& names) {
        std::string text;
        for (const auto& name : names) {
            text += (text.empty() ? "" : ", ") + name;
        }
        return text;
    };
    std::string text;
    if (!installed.forAllUsers.empty()) {
        text = "Installed for all users: " + join(installed.forAllUsers) + ".";
    }
    if (!installed.forUser.empty()) {
        text += (text.empty() ? "" : " ") + std::string("Installed for you: ") +
                join(installed.forUser) + ".";
    }
    return text.empty() ? "Not installed in any file manager." : text;
}

}  // namespace quenlo::app
