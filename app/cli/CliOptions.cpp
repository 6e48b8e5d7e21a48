/*
 * Parses quenlo-cli's arguments into Options. The first word picks the Command, and each later
 * argument is an option or an operand until "--". OptionArgument splits "--name=value" or takes
 * the next argument as the value, moving the caller's index forward. Report and schedule options
 * are tried first, then job options, and each accepts only for the commands that take it; an
 * argument neither claims is an unknown option. CheckOperands checks the operands once every
 * argument is read, and every error is a UsageError with the argument quoted by Quoted.
 */
#include "app/cli/CliOptions.h"

#include <algorithm>
#include <cctype>

namespace quenlo::cli {
namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    // Bytes pass through unsigned char, so bytes above 0x7F never reach tolower as negative
    // values.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The argument quoted for an error line; control characters shown escaped
// so a stray newline cannot split the line.
std::string Quoted(std::string_view argument) {
    std::string quoted = "'";
    for (const char c : argument) {
        // For example, a newline (0x0A) is shown as "\x0a"; bytes from 0x80 up pass through
        // unchanged.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            static const char kHex[] = "0123456789abcdef";
            quoted += "\\x";
            quoted += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
            quoted += kHex[static_cast<unsigned char>(c) & 0xF];
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::optional<Command> ParseCommand(std::string_view word) {
    if (word == "shred")
        return Command::Shred;
    if (word == "wipe-free")
        return Command::WipeFree;
    if (word == "shred-trash")
        return Command::ShredTrash;
    if (word == "report")
        return Command::Report;
    if (word == "schedule")
        return Command::Schedule;
    if (word == "drives")
        return Command::Drives;
    if (word == "methods")
        return Command::Methods;
    if (word == "menus")
        return Command::Menus;
    // The help words are also accepted as the command itself, so "quenlo-cli --help" works.
    if (word == "help" || word == "--help" || word == "-h")
        return Command::Help;
    return std::nullopt;
}

bool TakesWork(Command command) {
    return command == Command::Shred || command == Command::WipeFree ||
           command == Command::ShredTrash;
}

// Drives, methods, menus and help take no options; ParseArguments rejects any option given to
// them.
bool TakesOptions(Command command) {
    return TakesWork(command) || command == Command::Report || command == Command::Schedule;
}

bool ValidTime(const std::string& text) {
    // The digit and colon tests run first, so stoi only ever sees two digits and cannot throw. For
    // example, "23:59" passes, while "24:00" and "7:30" (four characters) fail.
    return text.size() == 5 && std::isdigit(static_cast<unsigned char>(text[0])) &&
           std::isdigit(static_cast<unsigned char>(text[1])) && text[2] == ':' &&
           std::isdigit(static_cast<unsigned char>(text[3])) &&
           std::isdigit(static_cast<unsigned char>(text[4])) && std::stoi(text.substr(0, 2)) < 24 &&
           std::stoi(text.substr(3)) < 60;
}

// The checks of the commands that are not jobs themselves.
void CheckReportOperands(const Options& options) {
    if (options.operands.empty()) {
        throw UsageError("report needs a report file, or summary and report files");
    }
    // A first operand of "summary" selects the summary form; any other operand must be the single
    // report given with --pdf.
    if (options.operands[0] == "summary") {
        if (options.operands.size() < 2) {
            throw UsageError("report summary needs report files");
        }
        if (!options.pdf.empty()) {
            throw UsageError("--pdf writes the certificate of one report, not of a summary");
        }
        return;
    }
    if (options.operands.size() != 1 || options.pdf.empty()) {
        throw UsageError("report takes one report file and --pdf OUT.pdf");
    }
}

void CheckScheduleOperands(const Options& options) {
    const std::string what = options.operands.empty() ? "" : options.operands[0];
    // "list" must stand alone: "list x" falls through and is rejected as not add, list or remove.
    if (what == "list" && options.operands.size() == 1) {
        return;
    }
    if (what == "remove") {
        if (options.operands.size() != 2) {
            throw UsageError("schedule remove takes one schedule id (see schedule list)");
        }
        return;
    }
    if (what != "add") {
        throw UsageError("schedule takes add, list or remove");
    }
    if (options.every.empty()) {
        throw UsageError("schedule add needs --every daily, weekly or monthly");
    }
    // The operands run add, wipe-free, then at least one drive. --at is optional here; its form
    // was checked when it was read.
    if (options.operands.size() < 3 || options.operands[1] != "wipe-free") {
        throw UsageError(
            "schedule add repeats a free-space wipe: schedule add --every WHEN "
            "wipe-free DRIVE...");
    }
}

}  // namespace

std::optional<std::int32_t> ParseMethod(std::string_view text) {
    // A single digit below the table's size is taken as an index; anything else, "07" included,
    // must be a method name in any letter case.
    if (text.size() == 1 && text[0] >= '0' &&
        text[0] < '0' + static_cast<int>(kMethodNames.size())) {
        return text[0] - '0';
    }
    const std::string lower = Lower(text);
    for (std::size_t i = 0; i < kMethodNames.size(); ++i) {
        if (lower == kMethodNames[i]) {
            return static_cast<std::int32_t>(i);
        }
    }
    return std::nullopt;
}

namespace {

// One option of the command line, with its value when it takes one
// ("--name=value", or the argument after it).
class OptionArgument {
public:
    // Only "--" options split at '=', so "-m=2" stays one name and ends as an unknown option. The
    // index is held by reference, so value() can take in the next argument for the parsing loop.
    OptionArgument(const std::vector<std::string>& arguments, std::size_t& i)
        : arguments_(arguments), i_(i), text_(arguments[i]), name_(text_) {
        if (const auto equals = text_.find('=');
            text_.rfind("--", 0) == 0 && equals != std::string::npos) {
            name_ = text_.substr(0, equals);
            value_ = text_.substr(equals + 1);
        }
    }
    const std::string& name() const { return name_; }
    const std::string& text() const { return text_; }
    // A flag: written without a value.
    bool is(std::string_view name) const { return name_ == name && !value_; }
    bool is(std::string_view name, std::string_view shortName) const {
        return (name_ == name || name_ == shortName) && !value_;
    }
    // Its value; `what` names it when it is missing.
    std::string value(const char* what) {
        if (!value_) {
            // The next argument is taken even when it begins with "-": in "--report -x", "-x" is
            // the file name. An option that is the last argument has no value and is an error.
            if (i_ + 1 == arguments_.size()) {
                throw UsageError("option " + Quoted(name_) + " needs " + what);
            }
            value_ = arguments_[++i_];
        }
        // An empty value, as in "--at=", is refused just as a missing one is.
        if (value_->empty()) {
            throw UsageError("option " + Quoted(name_) + " needs " + what);
        }
        return *value_;
    }

private:
    const std::vector<std::string>& arguments_;
    std::size_t& i_;
    std::string text_;
    std::string name_;
    std::optional<std::string> value_;
};

std::int32_t MethodOption(OptionArgument& option) {
    const std::string text = option.value("a Wipe method");
    if (const auto method = ParseMethod(text)) {
        return *method;
    }
    // The error lists every known name, so the user sees all the choices.
    std::string names;
    for (const std::string_view known : kMethodNames) {
        names += (names.empty() ? "" : ", ") + std::string(known);
    }
    throw UsageError("unknown Wipe method " + Quoted(text) + " (0 to " +
                     std::to_string(kMethodNames.size() - 1) + ", or " + names + ")");
}

// The options of reports and schedules; false when `option` is none of them.
bool TakeReportOrScheduleOption(OptionArgument& option, Options& options) {
    const bool job = TakesWork(options.command);
    const bool schedule = options.command == Command::Schedule;
    // --report is for jobs only, while --report-dir and --report-names also go to a schedule,
    // which passes them to each run.
    if (option.name() == "--report" && job) {
        options.reportFile = option.value("a file name");
    } else if (option.name() == "--report-dir" && (job || schedule)) {
        options.reportDir = option.value("a folder");
    } else if (option.is("--report-names") && (job || schedule)) {
        options.reportNames = true;
    } else if (option.is("--scheduled") && job) {
        options.scheduled = true;
    } else if (option.name() == "--pdf" && options.command == Command::Report) {
        options.pdf = option.value("a file name");
    } else if (option.name() == "--every" && schedule) {
        // Lower-cased before the check, so "Weekly" is stored as "weekly".
        options.every = Lower(option.value("daily, weekly or monthly"));
        if (options.every != "daily" && options.every != "weekly" && options.every != "monthly") {
            throw UsageError("--every takes daily, weekly or monthly, not " +
                             Quoted(options.every));
        }
    } else if (option.name() == "--at" && schedule) {
        options.at = option.value("a time HH:MM");
        if (!ValidTime(options.at)) {
            throw UsageError("--at takes a time of day as HH:MM, not " + Quoted(options.at));
        }
    } else {
        // False lets TakeJobOption try the option next.
        return false;
    }
    return true;
}

// The switches of the jobs: each turns one setting on, for the commands
// that take it (`only`, or any job's command and a schedule's for none).
struct JobSwitch {
    const char* name;
    const char* shortName;  // "" for none
    bool Options::*setting;
    std::vector<Command> only;
};

const JobSwitch kJobSwitches[] = {
    {"--yes", "-y", &Options::yes, {}},
    {"--quiet", "-q", &Options::quiet, {}},
    {"--then-wipe-free", "", &Options::thenWipeFree, {Command::Shred}},
    {"--verify", "", &Options::verify, {Command::Shred, Command::ShredTrash}},
    {"--keep-traces", "", &Options::keepTraces, {Command::Shred}},
    {"--trim", "", &Options::trim, {}},
    {"--cluster-tips", "", &Options::clusterTips, {Command::WipeFree}},
    {"--clear-change-journal",
     "",
     &Options::clearChangeJournal,
     {Command::WipeFree, Command::Shred}},
};

// The options of the jobs (and of a schedule, which runs one); false when
// `option` is none of them.
bool TakeJobOption(OptionArgument& option, Options& options) {
    const Command command = options.command;
    // A schedule gets here as well, so it accepts the job switches whose `only` list is empty,
    // along with --method.
    if (!TakesWork(command) && command != Command::Schedule) {
        return false;
    }
    // "--method=dod" carries its value; "-m" always takes the next argument.
    if (option.name() == "--method" || option.name() == "-m") {
        options.method = MethodOption(option);
        return true;
    }
    for (const JobSwitch& taken : kJobSwitches) {
        const bool named = option.is(taken.name, taken.shortName);  // no option is ""
        // A switch named for another command is not an error here: it falls through and ends as
        // "unknown option".
        const bool forThis = taken.only.empty() || std::find(taken.only.begin(), taken.only.end(),
                                                             command) != taken.only.end();
        if (named && forThis) {
            options.*taken.setting = true;
            return true;
        }
    }
    return false;
}

// What each command takes as operands, checked once every argument is read.
void CheckOperands(const Options& options) {
    const Command command = options.command;
    if (command == Command::Shred && options.operands.empty()) {
        throw UsageError("no path given to shred");
    }
    if (command == Command::WipeFree && options.operands.empty()) {
        throw UsageError("no drive given to wipe");
    }
    // This is checked for every command, though only the commands that take these options can have
    // either one set.
    if (!options.reportFile.empty() && !options.reportDir.empty()) {
        throw UsageError("give --report or --report-dir, not both");
    }
    if (command == Command::Report) {
        CheckReportOperands(options);
    } else if (command == Command::Schedule) {
        CheckScheduleOperands(options);
    } else if (command == Command::ShredTrash && !options.operands.empty()) {
        throw UsageError("shred-trash takes no operand: it shreds every trash of the user");
    } else if (command == Command::Menus) {
        // At most one operand, and it must be on, off or status; none at all is allowed too.
        if (options.operands.size() > 1 ||
            (!options.operands.empty() && options.operands[0] != "on" &&
             options.operands[0] != "off" && options.operands[0] != "status")) {
            throw UsageError("menus takes on, off or status");
        }
    } else if (command != Command::Shred && command != Command::WipeFree &&
               !options.operands.empty()) {
        throw UsageError("unexpected argument " + Quoted(options.operands.front()));
    }
}

}  // namespace

Options ParseArguments(const std::vector<std::string>& arguments) {
    Options options;
    if (arguments.empty()) {
        throw UsageError("no command given");
    }
    const auto command = ParseCommand(arguments[0]);
    if (!command) {
        throw UsageError("unknown command " + Quoted(arguments[0]));
    }
    options.command = *command;
    if (options.command == Command::Help) {
        return options;  // anything after it asks for the same help
    }
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is shorter than two characters, so it is an operand; after "--" every
        // argument is an operand, "--help" included.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            options.operands.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            options.command = Command::Help;
            return options;
        } else if (!TakesOptions(options.command)) {
            throw UsageError("the command takes no option " + Quoted(argument));
        } else if (OptionArgument option(arguments, i);
                   !TakeReportOrScheduleOption(option, options) &&
                   !TakeJobOption(option, options)) {
            throw UsageError("unknown option " + Quoted(option.text()));
        }
    }
    // The operands are checked only once all arguments are read, so options may come before or
    // after them.
    CheckOperands(options);
    return options;
}

// A raw string literal, so the text prints exactly as laid out, ending in a newline.
std::string HelpText() {
    return R"(Usage: quenlo-cli COMMAND [OPTION]... [OPERAND]...
Destroys files beyond recovery and wipes the free space of drives, with the
Wipe methods and the safety rules of Quenlo.

Commands:
  shred PATH...        overwrite, cut, rename and delete the files and
                       folders given (links are removed, never followed;
                       other file systems inside a folder are left alone)
  wipe-free DRIVE...   fill the free space of the drives (a letter such as E,
                       E: or E:\, or a mount point) with the method's passes
                       and clear it again; Ctrl-C stops and cleans up
  shred-trash          shred everything in the user's trash folders (the
                       home trash and each drive's; on Windows the Recycle
                       Bin of every drive), after one question
  report FILE.json --pdf OUT.pdf
                       draw the certificate of a job's report, to sign
  report summary FILE.json...
                       totals of many reports per host, and every failure
  schedule add --every daily|weekly|monthly [--at HH:MM] wipe-free DRIVE...
                       repeat a free-space wipe (systemd user timer, or a
                       Task Scheduler task under \Quenlo); also takes
                       --method, --report-dir and --report-names
  schedule list | schedule remove ID
  drives               the drives a free-space wipe can fill
  methods              the Wipe methods
  menus [on|off|status]
                       put Quenlo's entries in the file managers' menus, take
                       them out, or say where they are (the default)
  help                 this text

Options of shred, wipe-free and shred-trash:
  -m, --method N|NAME  the Wipe method: 0 to 4, or one-pass, two-pass, dod,
                       military, gutmann (default: the stored setting, else dod)
  -y, --yes            do not ask before starting (needed without a terminal)
  -q, --quiet          print errors only
      --then-wipe-free shred only: where a file system wrote the passes to
                       new blocks (btrfs and other copy-on-write systems), the
                       old data lies in its free space; wipe the free space
                       of those drives afterwards with the same method
      --verify         shred only: read each file back, past the cache, after
                       its last pass; a file that does not hold that pass is
                       kept and reported
      --keep-traces    shred only: leave the thumbnails and the recently-used
                       entries that the desktop keeps of the shredded files
                       (by default they are shredded and taken out)
      --trim           after each drive's wipe, have a device that takes
                       discard requests (flash) discard the free blocks
      --cluster-tips   wipe-free only: on NTFS, exFAT and FAT, first overwrite
                       the end of every file's last cluster past the file's
                       end; contents, sizes and times stay as they were
      --clear-change-journal
                       on Windows, as the administrator: afterwards delete
                       the change journal of each NTFS drive (it names every
                       file made, renamed or deleted) and make a new one
      --report FILE    write a report of the job (JSON, docs/report.schema.json)
      --report-dir DIR write it as a new file in DIR
      --report-names   name the paths in the report (by default each is a
                       salted SHA-256 of its path)
      --               end of options: later arguments are operands even if
                       they begin with "-"

Exit status: 0 when everything was shredded or wiped, 1 when something was
not (the reason goes to standard error), 2 for bad usage.
Settings come from the same store as Quenlo's (QUENLO_REGISTRY names another).
)";
}

}  // namespace quenlo::cli
