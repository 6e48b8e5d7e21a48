/*
 * Process helpers built on posix_spawnp. Spawn builds argv with the program as argv[0] and can
 * send both stdout and stderr to one descriptor. start() points that descriptor at a pipe and
 * hands the read end to a watcher thread. That thread keeps up to State::kOutputKept bytes of
 * output, reaps the child, and passes the Result and onEnded to the shared state's finish.
 * startDetached and runToEnd let the child share this process's output; the first reaps it in a
 * detached thread, the second waits in place.
 */
#include "platform/Process.h"
#include "platform/ProcessLauncherState.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <stdexcept>
#include <system_error>
#include <thread>

// Passed to posix_spawnp so the child inherits this process's environment.
extern char** environ;

namespace quenlo::platform {

std::uint64_t currentProcessId() {
    return static_cast<std::uint64_t>(::getpid());
}

bool processIsRunning(std::uint64_t id) {
    // Signal 0 only asks whether the process exists; EPERM: it does, as
    // another user's.
    return id > 0 && (::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM);
}

std::filesystem::path executablePath() {
    std::error_code error;
    // Reading the /proc/self/exe link gives the running executable; any error gives an empty path.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    // Skips argv[0], the name the program was started under.
    return std::vector<std::string>(argv + 1, argv + argc);
}

namespace {

// Spawns the program with its output on `outputFd` (or the caller's when -1).
pid_t Spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            int outputFd) {
    std::vector<std::string> argv{program.native()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (auto& argument : argv) {
        // The pointers refer into argv's strings, which stay alive until posix_spawnp has
        // returned.
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
        posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
        // Both stdout and stderr go to outputFd, and stdin is read from /dev/null, so the child
        // never reads the caller's input.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    pid_t pid = -1;
    // posix_spawnp searches PATH when program has no slash. It returns its error number instead of
    // setting errno, hence result.
    const int result =
        ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        throw std::system_error(result, std::generic_category(),
                                "cannot start " + program.string());
    }
    return pid;
}

}  // namespace

void ProcessLauncher::start(const std::filesystem::path& program,
                            const std::vector<std::string>& arguments,
                            std::function<void()> onEnded) {
    const auto lock = state_->claim();
    int pipeFds[2];
    // With O_CLOEXEC the child keeps only the dup2'd copies on 1 and 2. Once those are closed,
    // read sees end of file.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot make a pipe");
    }
    pid_t pid = -1;
    try {
        pid = Spawn(program, arguments, pipeFds[1]);
    } catch (...) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        throw;
    }
    ::close(pipeFds[1]);
    // Set while the lock from claim() is still held, before the watcher can call finish.
    state_->running = true;
    state_->settled = false;
    state_->watcher =
        std::thread([state = state_, pid, readFd = pipeFds[0], onEnded = std::move(onEnded)] {
            char buffer[4096];
            Result result;
            while (true) {
                const ssize_t got = ::read(readFd, buffer, sizeof buffer);
                if (got > 0) {
                    // output never grows past kOutputKept, so room never wraps. Once it is full,
                    // reading goes on and discards the bytes, so a talkative child never blocks on
                    // a full pipe.
                    const auto room = State::kOutputKept - result.output.size();
                    result.output.append(buffer, std::min(room, static_cast<std::size_t>(got)));
                    continue;
                }
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                // A return of 0, meaning end of output, or any error other than EINTR ends the
                // reading.
                break;
            }
            ::close(readFd);
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            // A child ended by a signal reports -1 instead of an exit code.
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            state->finish(onEnded, std::move(result));
        });
}

bool startDetached(const std::filesystem::path& program,
                   const std::vector<std::string>& arguments) {
    try {
        const pid_t pid = Spawn(program, arguments, -1);
        // Reap it from a thread of its own so it leaves no zombie behind.
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void ProcessLauncher::startCommandLine(const std::string& /*commandLine*/,
                                       std::function<void()> /*onEnded*/) {
    // POSIX starts a program with its arguments, never a line for a shell
    // to split.
    throw std::system_error(ENOSYS, std::generic_category(), "no command lines on this system");
}

int runToEnd(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    try {
        const pid_t pid = Spawn(program, arguments, -1);
        int status = 0;
        // waitpid is retried only on EINTR; any other failure gives -1.
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) {
                return -1;
            }
        }
        // -1 also stands for a child killed by a signal, and at 539 for one that could not be
        // started, so callers cannot tell these apart.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } catch (const std::system_error&) {
        return -1;
    }
}

}  // namespace quenlo::platform
