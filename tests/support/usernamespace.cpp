/*
 * Moves the calling process into a user namespace that maps its own uid and gid, then lends one
 * network capability to the programs it starts. enter() sets a process-wide flag on success, and
 * the guard object raises the capability only when that flag is set. So enter() has to succeed
 * before a guard is built.
 */
#include "tests/support/usernamespace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
bool s_entered = false;

bool writeFile(const char *path, const std::string &text, std::string *reason)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::string("open ") + path + ": " + std::strerror(errno);
        return false;
    }
    // The kernel takes an id map in a single write, so the text goes out in one call and a short
    // count is a failure.
    const ssize_t written = write(fd, text.data(), text.size());
    // Kept before close(), which may overwrite errno.
    const int error = errno;
    close(fd);
    if (written != ssize_t(text.size())) {
        *reason = std::string("write ") + path + ": " + std::strerror(error);
        return false;
    }
    return true;
}

// The inheritable set is the one capset touches here; glibc has no wrapper.
bool setInheritable(bool withNetAdmin)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // capset replaces all the sets at once, so the current ones are read first and go back with
    // one bit changed.
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    const unsigned bit = 1u << (CAP_NET_ADMIN % 32);
    if (withNetAdmin) {
        data[CAP_NET_ADMIN / 32].inheritable |= bit;
    } else {
        data[CAP_NET_ADMIN / 32].inheritable &= ~bit;
    }
    return syscall(SYS_capset, &header, data) == 0;
}
} // namespace

namespace UserNamespace
{

bool enter(std::string *reason)
{
    if (s_entered) {
        return true;
    }
    // Read before unshare: until the maps are written, the ids inside show as the overflow ids.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER) != 0) {
        *reason = std::string("unshare(CLONE_NEWUSER): ") + std::strerror(errno);
        return false;
    }
    // An unprivileged writer of gid_map must first give up setgroups(2).
    if (!writeFile("/proc/self/setgroups", "deny", reason) ||
        !writeFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1",
                   reason) ||
        !writeFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1",
                   reason)) {
        return false;
    }
    s_entered = true;
    return true;
}

bool isEntered()
{
    return s_entered;
}

NetworkAdminForChildren::NetworkAdminForChildren()
{
    // The kernel refuses to raise an ambient capability that is not both permitted and
    // inheritable, so the inheritable bit comes first.
    if (s_entered && setInheritable(true)) {
        prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_NET_ADMIN, 0, 0);
    }
}

NetworkAdminForChildren::~NetworkAdminForChildren()
{
    if (s_entered) {
        prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
        setInheritable(false);
    }
}

} // namespace UserNamespace
