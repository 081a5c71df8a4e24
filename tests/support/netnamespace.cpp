/*
 * Moves the calling thread into a network namespace of its own and sets up the links there by
 * running the ip tool. enter() keeps its outcome in two file-wide variables, which isPrivate() and
 * failureReason() hand out and addWiredAdapter() checks first. Threads and child processes made
 * afterwards inherit the namespace, which is how ip comes to configure the right one. Threads
 * already running stay in the old one, so enter() belongs before they start.
 */
#include "tests/support/netnamespace.h"

#include "tests/support/testrunner.h"
#include "tests/support/usernamespace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

bool s_isPrivate = false;
// Why there is no private namespace; empty once enter() has succeeded.
std::string s_reason = "the namespace was never asked for";

} // namespace

namespace NetNamespace
{

std::string runIp(std::vector<std::string> arguments)
{
    return runTool("ip", std::move(arguments));
}

// Runs the tool to its end without a shell, so arguments need no quoting. Returns an empty text on
// success, otherwise the command line with the reason.
std::string runTool(const std::string &tool, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), tool);
    std::vector<char *> argv;
    for (std::string &argument : arguments) {
        // These pointers look into `arguments`, which must not change again before the spawn.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    std::string command;
    for (const std::string &argument : arguments) {
        command += (command.empty() ? "" : " ") + argument;
    }
    // Test runners may leave /usr/sbin out of PATH.
    std::string program = tool;
    for (const char *folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
        const std::string candidate = folder + tool;
        if (access(candidate.c_str(), X_OK) == 0) {
            program = candidate;
            break;
        }
    }
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (spawned != 0) {
        // posix_spawnp() returns its error number instead of setting errno.
        return command + ": " + std::strerror(spawned);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return command + ": waitpid: " + std::strerror(errno);
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // This is the raw wait status: exit code 2 shows as 512, death by signal 9 as 9.
        return command + ": failed (status " + std::to_string(status) + ")";
    }
    return std::string();
}

bool enter()
{
    if (s_isPrivate) {
        return true;
    }
    // As root, or in a user namespace made earlier (the process namespace's),
    // plain unshare does; an ordinary user makes a user namespace first.
    if (unshare(CLONE_NEWNET) != 0) {
        const std::string refused = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
        std::string reason;
        if (!UserNamespace::enter(&reason)) {
            s_reason = refused + ", and no user namespace: " + reason;
            return false;
        }
        if (unshare(CLONE_NEWNET) != 0) {
            const int error = errno;
            s_reason = refused + ", also in a user namespace: " + std::strerror(error);
            return false;
        }
    }
    const std::vector<std::vector<std::string>> steps = {
        {"link", "set", "lo", "up"},
        {"link", "set", "lo", "multicast", "on"},
        {"route", "add", "default", "dev", "lo"},
        {"route", "add", "224.0.0.0/4", "dev", "lo"},
    };
    // Named so that it lives until the function returns; a temporary would be gone before the
    // first ip runs.
    const UserNamespace::NetworkAdminForChildren networkAdmin;
    for (const auto &step : steps) {
        const std::string error = runIp(step);
        if (!error.empty()) {
            s_reason = error;
            return false;
        }
    }
    // Set only after the last step, so a half-configured namespace never counts as private. A call
    // after a failed step unshares again and starts with a fresh one.
    s_isPrivate = true;
    s_reason.clear();
    return true;
}

std::string addWiredAdapter()
{
    if (!s_isPrivate) {
        return "no network namespace: " + s_reason;
    }
    // A veth end has a carrier only while its peer is up too, hence both are raised.
    const std::vector<std::vector<std::string>> steps = {
        // A veth pair, both ends here: a kernel may lack dummy links, and
        // the peers' tests use veth already.
        {"link", "add", kAdapterName, "type", "veth", "peer", "name", kAdapterPeerName},
        {"addr", "add", std::string(kAdapterAddress) + "/24", "dev", kAdapterName},
        {"link", "set", kAdapterPeerName, "up"},
        {"link", "set", kAdapterName, "up"},
    };
    const UserNamespace::NetworkAdminForChildren networkAdmin;
    for (const auto &step : steps) {
        const std::string error = runIp(step);
        if (!error.empty()) {
            return error;
        }
    }
    return std::string();
}

std::string enterWithWiredAdapter()
{
    if (!enter()) {
        return "no network namespace: " + s_reason;
    }
    const std::string error = addWiredAdapter();
    if (!error.empty()) {
        std::fprintf(stderr, "no wired adapter: %s\n", error.c_str());
    }
    return error;
}

bool isPrivate()
{
    return s_isPrivate;
}

QString failureReason()
{
    return QString::fromStdString(s_reason);
}

bool mustSucceed()
{
    // Any text in CI counts, even "0" or "false".
    return !qEnvironmentVariableIsEmpty("CI");
}

// Outside CI a failed enter() does not stop the run: the tests then use the network they started
// in and can learn this from isPrivate().
int runTests(int argc, char **argv)
{
    // Under CI a program that shares the host's network could take another
    // program's fixed ports: it does not run at all.
    if (!enter() && mustSucceed()) {
        std::fprintf(stderr, "no network namespace: %s\n", s_reason.c_str());
        return 1;
    }
    return TestRunner::runAll(argc, argv);
}

} // namespace NetNamespace
