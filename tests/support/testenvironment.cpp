#include "tests/support/testenvironment.h"

#include <QByteArray>
#include <QDir>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string s_root;
// False in a death test's child: gtest starts this program again for it,
// with our environment, and the child ends by _Exit, so a home of its own
// would stay behind. It works in the parent's home, which the parent removes.
bool s_ownsRoot = false;
constexpr const char *kRootVariable = "KIVRUN_TEST_ROOT";
} // namespace

namespace TestEnvironment
{

void setUpPrivateHome()
{
    if (!s_root.empty()) {
        return;
    }
    const char *inherited = std::getenv(kRootVariable);
    if (inherited && *inherited && QDir(QString::fromLocal8Bit(inherited)).exists()) {
        s_root = inherited;
        s_ownsRoot = false;
        return;
    }
    const char *base = std::getenv("KIVRUN_TEST_TMP");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kivrun-test-XXXXXX";
    std::string buffer = pattern;
    if (!mkdtemp(buffer.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    s_root = buffer;
    s_ownsRoot = true;
    ::setenv(kRootVariable, s_root.c_str(), 1);
    const std::pair<const char *, const char *> folders[] = {
        {"HOME", "/home"},
        {"XDG_CONFIG_HOME", "/home/.config"},
        {"XDG_DATA_HOME", "/home/.local/share"},
        {"XDG_CACHE_HOME", "/home/.cache"},
        {"XDG_RUNTIME_DIR", "/run"},
        {"TMPDIR", "/tmp"},
    };
    for (const auto &folder : folders) {
        const std::string path = s_root + folder.second;
        QDir().mkpath(QString::fromStdString(path));
        ::chmod(path.c_str(), 0700);
        ::setenv(folder.first, path.c_str(), 1);
    }
    // No session bus: with a display and no address, libdbus (Qt's tray and
    // theme code, or a program the test starts) would autolaunch one on the
    // test's X server, where every parallel test on that server shares it
    // and from where it outlives the test.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

QString privateRoot()
{
    return QString::fromStdString(s_root);
}

void tearDownPrivateHome()
{
    if (!s_root.empty() && s_ownsRoot && !std::getenv("KIVRUN_KEEP_TEST_HOME")) {
        QDir(QString::fromStdString(s_root)).removeRecursively();
        ::unsetenv(kRootVariable);
    }
    s_root.clear();
}

} // namespace TestEnvironment
