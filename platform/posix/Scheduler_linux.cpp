// The schedules as systemd user units: a .timer that starts a oneshot
// .service, enabled by the link in timers.target.wants that
// `systemctl --user enable` would make, so the user manager starts it at
// its next start even when none runs now.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/Process.h"
#include "platform/Scheduler.h"
#include "platform/UserFolders.h"

namespace quenlo::platform {
namespace {

namespace fs = std::filesystem;

// Every unit name starts with this, so list recognizes our timers by it and cuts its length off to
// get back the id.
constexpr const char* kPrefix = "quenlo-";

// An empty result means there is no config home; then add fails with no_such_file_or_directory,
// list returns nothing, and remove reports no_such_file_or_directory.
fs::path UnitFolder() {
    const UserFolders user = userFolders();
    return user.configHome.empty() ? fs::path() : user.configHome / "systemd" / "user";
}

// An argument of ExecStart=: in double quotes, with the C escapes systemd
// reads there, "%" and "$" doubled so no specifier or variable is expanded.
std::string UnitArgument(const std::string& argument) {
    // A backslash or quote gets a backslash before it, and '%' and '$' are written twice: a"b
    // becomes "a\"b" and 50%$x becomes "50%%$$x".
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '\\' || c == '"') {
            quoted += '\\';
        }
        if (c == '%' || c == '$') {
            quoted += c;
        }
        quoted += c;
    }
    return quoted + "\"";
}

// Text of a unit's Description=: "%" doubled, so no specifier is expanded.
std::string UnitText(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        escaped += c;
        if (c == '%') {
            escaped += c;
        }
    }
    return escaped;
}

// Unit files hold one value a line.
bool OneLine(const std::string& text) {
    // A CR or LF would end the value and start a new line in the unit file, so callers refuse such
    // text.
    return text.find_first_of("\r\n") == std::string::npos;
}

// Whether a user manager runs for this user now: its private socket is
// where systemctl --user reaches it.
bool UserManagerRuns() {
    // The runtime folder counts only when it is set and absolute, and its systemd/private entry
    // must be a socket.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat status {};
    return runtime != nullptr && *runtime == '/' &&
           ::stat((fs::path(runtime) / "systemd" / "private").c_str(), &status) == 0 &&
           S_ISSOCK(status.st_mode);
}

bool WriteText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    // True only when the stream is still good after the write and flush; the file is truncated
    // first.
    return static_cast<bool>(out);
}

std::string ValueOf(const fs::path& file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // rfind at position 0 is a prefix test, and the first matching line wins; a missing key or
        // an unreadable file gives "".
        if (line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return "";
}

// Declared here because add uses it before its definition below.
std::string CalendarOf(const ScheduledTask& task);

// add writes the .service, then the .timer, then the wants link, and only then asks a running
// manager to reload and start; remove stops the timer first and then deletes link, timer and
// service in that order; list rebuilds only id and description.
class SystemdUserTimers : public TaskScheduler {
public:
    std::error_code add(const ScheduledTask& task, std::string& note) override {
        const fs::path folder = UnitFolder();
        if (folder.empty()) {
            return std::make_error_code(std::errc::no_such_file_or_directory);
        }
        std::string command = UnitArgument(task.program.string());
        for (const std::string& argument : task.arguments) {
            if (!OneLine(argument)) {
                return std::make_error_code(std::errc::invalid_argument);
            }
            command += " " + UnitArgument(argument);
        }
        // Program and description go on their own unit lines, so they face the same one-line rule
        // as the arguments.
        if (!OneLine(task.description) || !OneLine(task.program.string())) {
            return std::make_error_code(std::errc::invalid_argument);
        }
        std::error_code error;
        // Making the wants folder also makes the unit folder above it.
        fs::create_directories(folder / "timers.target.wants", error);
        if (error) {
            return error;
        }
        const std::string name = kPrefix + task.id;
        // An id whose timer already exists is refused before any file is written.
        if (fs::exists(folder / (name + ".timer"), error)) {
            return std::make_error_code(std::errc::file_exists);
        }
        const std::string service = "[Unit]\nDescription=" + UnitText(task.description) +
                                    "\n\n[Service]\nType=oneshot\nExecStart=" + command + "\n";
        const std::string timer = "[Unit]\nDescription=" + UnitText(task.description) +
                                  "\n\n[Timer]\nOnCalendar=" + CalendarOf(task) +
                                  "\nPersistent=true\nUnit=" + name +
                                  ".service\n\n[Install]\nWantedBy=timers.target\n";
        // A failed write goes back through remove, which stops nothing and deletes what it finds.
        if (!WriteText(folder / (name + ".service"), service) ||
            !WriteText(folder / (name + ".timer"), timer)) {
            remove(task.id);
            return std::make_error_code(std::errc::io_error);
        }
        // The relative target resolves from timers.target.wants back to the unit folder, like the
        // link that enable makes.
        fs::create_symlink("../" + name + ".timer",
                           folder / "timers.target.wants" / (name + ".timer"), error);
        if (error) {
            remove(task.id);
            return error;
        }
        // The units are in place either way; without a manager the call succeeds and only leaves a
        // note.
        if (!UserManagerRuns()) {
            note =
                "no systemd user manager runs for this user now, so the timer starts with "
                "the next login session (and runs while one is open, unless lingering is "
                "on: loginctl enable-linger)";
            return {};
        }
        // The reload must come first so the manager reads the new units before it is asked to
        // start the timer; a failure here still counts as success.
        if (runToEnd("systemctl", {"--user", "daemon-reload"}) != 0 ||
            runToEnd("systemctl", {"--user", "start", name + ".timer"}) != 0) {
            note =
                "systemctl --user could not start the timer now; it starts with the next "
                "login session";
        }
        return {};
    }

    std::vector<ScheduledTask> list(std::error_code& error) override {
        std::vector<ScheduledTask> tasks;
        const fs::path folder = UnitFolder();
        // A missing folder is an empty list, not an error.
        error.clear();
        if (folder.empty() || !fs::is_directory(folder)) {
            return tasks;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
            const std::string file = entry.path().filename().string();
            if (file.rfind(kPrefix, 0) != 0 || entry.path().extension() != ".timer") {
                continue;
            }
            ScheduledTask task;
            // The 6 is the length of ".timer": "quenlo-backup.timer" has 19 characters, 19 - 7 - 6
            // = 6, giving "backup".
            task.id = file.substr(std::string(kPrefix).size(),
                                  file.size() - std::string(kPrefix).size() - 6);
            task.description = ValueOf(entry.path(), "Description");
            // This undoes the doubling from UnitText: "50%%" becomes "50%", and "%%%%" becomes
            // "%%".
            for (std::size_t at = task.description.find("%%"); at != std::string::npos;
                 at = task.description.find("%%", at + 1)) {
                task.description.erase(at, 1);
            }
            tasks.push_back(task);
        }
        // Sorted by id, because directory order is unspecified.
        std::sort(tasks.begin(), tasks.end(),
                  [](const auto& a, const auto& b) { return a.id < b.id; });
        return tasks;
    }

    std::error_code remove(const std::string& id) override {
        const fs::path folder = UnitFolder();
        const std::string name = kPrefix + id;
        std::error_code error;
        if (folder.empty() || !fs::exists(folder / (name + ".timer"), error)) {
            return std::make_error_code(std::errc::no_such_file_or_directory);
        }
        // The timer is stopped before its files go.
        if (UserManagerRuns()) {
            runToEnd("systemctl", {"--user", "stop", name + ".timer"});
        }
        // A missing file is no error for fs::remove; the first real failure returns and leaves the
        // later files in place.
        for (const fs::path& file : {folder / "timers.target.wants" / (name + ".timer"),
                                     folder / (name + ".timer"), folder / (name + ".service")}) {
            fs::remove(file, error);
            if (error) {
                return error;
            }
        }
        // The folder of links, when the last of ours went and nothing else is in it.
        fs::remove(folder / "timers.target.wants", error);
        // The reload makes the manager drop the deleted units.
        if (UserManagerRuns()) {
            runToEnd("systemctl", {"--user", "daemon-reload"});
        }
        return {};
    }
};

// The calendar of a task as systemd reads it ("Mon *-*-* 03:00:00").
std::string CalendarOf(const ScheduledTask& task) {
    char time[16];
    // Hour 3, minute 0 gives "03:00:00".
    std::snprintf(time, sizeof time, "%02d:%02d:00", task.hour, task.minute);
    // Weekly runs on Mondays, monthly on the first day of the month, and any other value of every
    // runs daily.
    if (task.every == "weekly") {
        return std::string("Mon *-*-* ") + time;
    }
    if (task.every == "monthly") {
        return std::string("*-*-01 ") + time;
    }
    return std::string("*-*-* ") + time;
}

}  // namespace

// One function-local instance, built on first call and shared by all callers.
TaskScheduler& systemTaskScheduler() {
    static SystemdUserTimers scheduler;
    return scheduler;
}

}  // namespace quenlo::platform
