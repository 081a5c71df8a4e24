/*
 * Runs the test program in a forked child that is the first process of a new PID namespace, while
 * the parent waits and passes the exit status on. The child mounts its own /proc before it hands
 * over to NetNamespace::runTests. When a step fails the tests run all the same, and the reason is
 * kept for failureReason().
 */
#include "tests/support/processnamespace.h"

#include "tests/support/netnamespace.h"
#include "tests/support/usernamespace.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Set in the child, after the fork; the waiting parent's copy stays false.
bool s_isPrivate = false;
std::string s_reason = "the namespace was never asked for";

// In the namespace's first process: a /proc that shows the namespace.
bool mountOwnProc()
{
    // Were the mounts still shared, the /proc mounted next could spread to the namespace this one
    // was copied from.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        s_reason = std::string("mount --make-rprivate /: ") + std::strerror(errno);
        return false;
    }
    if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        s_reason = std::string("mount proc: ") + std::strerror(errno);
        return false;
    }
    return true;
}
} // namespace

namespace ProcessNamespace
{

int runTests(int argc, char **argv)
{
    // An ordinary user makes them in a user namespace, where the network
    // namespace follows them.
    if (unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) {
        const std::string refused =
            std::string("unshare(CLONE_NEWPID | CLONE_NEWNS): ") + std::strerror(errno);
        std::string reason;
        if (!UserNamespace::enter(&reason)) {
            s_reason = refused + ", and no user namespace: " + reason;
            return NetNamespace::runTests(argc, argv);
        }
        if (unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) {
            const int error = errno;
            s_reason = refused + ", also in a user namespace: " + std::strerror(error);
            return NetNamespace::runTests(argc, argv);
        }
    }
    // unshare() leaves the caller in its old PID namespace; the children it makes afterwards enter
    // the new one, hence the fork.
    const pid_t child = fork();
    if (child < 0) {
        s_reason = std::string("fork: ") + std::strerror(errno);
        return NetNamespace::runTests(argc, argv);
    }
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        s_isPrivate = mountOwnProc();
        if (s_isPrivate) {
            s_reason.clear();
        }
        return NetNamespace::runTests(argc, argv);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return 1;
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    // As a shell reports it: a child ended by SIGKILL (9) gives 137.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

bool isPrivate()
{
    return s_isPrivate;
}

QString failureReason()
{
    return QString::fromStdString(s_reason);
}

} // namespace ProcessNamespace
