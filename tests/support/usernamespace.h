#pragma once

#include <string>

// A user namespace of the test process's own, for an ordinary user: a
// process that may not make a network, process or mount namespace itself (it
// lacks CAP_SYS_ADMIN) may still make a user namespace, and holds every
// capability there over the namespaces it makes after it. The caller's uid
// and gid are mapped to themselves, so files, sockets and peers see the same
// user as outside; whatever no mapping names (root's files, say) shows as
// nobody, and the capabilities reach no file of such an owner.
//
// unshare(CLONE_NEWUSER) needs a process of one thread: enter() runs first
// thing in main, before anything starts a thread.
namespace UserNamespace
{
// Makes the namespace, once; false, with the reason, when it cannot be made.
bool enter(std::string *reason);
bool isEntered();

// A program the process starts keeps none of the namespace's capabilities
// across exec, its uid inside not being 0. While this lives, CAP_NET_ADMIN
// is ambient, so that iproute2's `ip` keeps that one; it is dropped again
// with it. Outside a user namespace of enter()'s it does nothing.
class NetworkAdminForChildren
{
public:
    NetworkAdminForChildren();
    ~NetworkAdminForChildren();
    NetworkAdminForChildren(const NetworkAdminForChildren &) = delete;
    NetworkAdminForChildren &operator=(const NetworkAdminForChildren &) = delete;
};
} // namespace UserNamespace
