#pragma once

#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs `body` in a forked child without a core file and tells whether the
// child ended with status 0: for what would end the test's own process (Qt
// throwing from a reader, an exhausted address space). `body` returns the
// child's status; whatever it throws makes that status 1.
inline bool survivesInChild(const std::function<int()> &body)
{
    const pid_t child = fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        try {
            _exit(body());
        } catch (...) {
            _exit(1);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
