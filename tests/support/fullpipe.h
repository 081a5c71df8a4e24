#pragma once

// A pipe that nobody reads, for the tests of output that must never hold
// the program (a client started from a closed terminal, a stopped reader).

#include <fcntl.h>
#include <unistd.h>

// Opens `ends` as a pipe whose buffer is full and whose write end blocks
// again, as the pipe of a reader that stopped is; false if it cannot.
inline bool openFullPipe(int ends[2])
{
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const char block[4096] = {};
    while (::write(ends[1], block, sizeof block) > 0) {
    }
    ::fcntl(ends[1], F_SETFL, 0);
    return true;
}
