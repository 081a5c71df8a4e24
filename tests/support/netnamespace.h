#pragma once

#include <QString>

#include <string>
#include <vector>

#include <gtest/gtest.h>

// A network namespace of the test process's own, for tests of fixed ports,
// broadcasts and multicast: nothing they send reaches the host's network and
// nothing of the host's reaches them. Inside it only loopback exists, up and
// multicast-capable, with the default route and 224.0.0.0/4 on it, so that
// 255.255.255.255 and the multicast groups loop back. Root makes it with
// plain unshare; an ordinary user, who may not, makes it inside a user
// namespace of the process's own (tests/support/usernamespace.h).
//
// unshare(CLONE_NEWNET) moves only the calling thread, and threads inherit
// the namespace of the thread that creates them: enter() must run first
// thing in main, before Qt (or anything else) starts a thread. Such test
// programs are declared with kivrun_add_test(<name> NET_NAMESPACE ...), which
// links a main that calls runTests() (tests/support/netnamespacemain.cpp);
// one with a main of its own calls enter() first thing there. A test that
// must not run in the host's network begins with
// KIVRUN_REQUIRE_NET_NAMESPACE().
namespace NetNamespace
{
// Makes the namespace (unshare, then `ip` with an argument list, no shell).
// False, with the reason in failureReason(), when it cannot be made; the
// process may then already sit in an empty namespace, never in the host's
// with changed routes.
bool enter();
bool isPrivate();
QString failureReason();
// Under CI a missing namespace is a failure, not a skip.
bool mustSucceed();
// Runs `ip <arguments>` in the calling thread's namespace and waits for it;
// an empty text on success, else what failed. Inside a user namespace wrap
// it in a UserNamespace::NetworkAdminForChildren.
std::string runIp(std::vector<std::string> arguments);
// The same for another of the network's tools (`nft`, say).
std::string runTool(const std::string &tool, std::vector<std::string> arguments);
// After enter(): a wired adapter of the namespace's own (an Ethernet link,
// kAdapterName, up, with kAdapterAddress/24, its peer kAdapterPeerName in
// the namespace too with no address, so nothing leaves through it), so
// that a program that asks for a usable local address before it keeps
// casting finds one; loopback keeps the default route. The namespace's
// /sys/class/net is still the host's, so no kind can be read for it there:
// its name says Ethernet, as an adapter's description may. An empty text on
// success, else what failed.
constexpr const char *kAdapterName = "kvethernet0";
constexpr const char *kAdapterPeerName = "kvethernet1";
constexpr const char *kAdapterAddress = "192.0.2.10"; // a documentation range
std::string addWiredAdapter();
// enter(), then addWiredAdapter(), saying on standard error when the
// adapter could not be made; what failed (empty once made), or why the
// namespace could not be entered.
std::string enterWithWiredAdapter();

// enter(), then what every test main does: a private home, a QApplication on
// the offscreen platform unless another was asked for, then gtest. Under CI
// a namespace that cannot be made ends the program with 1 instead.
int runTests(int argc, char **argv);
} // namespace NetNamespace

// Skips the test with the reason when the namespace could not be made (fails
// under CI); the test never runs in the host's namespace.
#define KIVRUN_REQUIRE_NET_NAMESPACE()                                                             \
    do {                                                                                           \
        if (!NetNamespace::isPrivate()) {                                                          \
            if (NetNamespace::mustSucceed()) {                                                     \
                FAIL() << "no network namespace: " << NetNamespace::failureReason().toStdString(); \
            }                                                                                      \
            GTEST_SKIP() << "no network namespace: "                                               \
                         << NetNamespace::failureReason().toStdString();                           \
        }                                                                                          \
    } while (0)
