/*
 * Gives a fuzz process a private home below /tmp and a Qt application object. setUp() makes the
 * folder, registers its removal at exit, points the home, XDG and temp variables into it and only
 * then creates the application, so that paths Qt takes from the environment lie inside. s_home
 * carries the path to the removal and to home(), and once it is non-empty further setUp() calls
 * return at once.
 */
#include "fuzz/fuzzenvironment.h"

#include "core/loghub.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
std::string s_home;
// Static because Qt keeps a reference to argc and uses argv for as long as the application object
// lives.
int s_argc = 1;
char s_name[] = "kivrun-fuzz";
char *s_argv[] = {s_name, nullptr};

// The private home goes with the process: libFuzzer and the replay main both
// end through exit().
void removeHome()
{
    // The error_code overload reports failure without throwing, which matters in an exit handler.
    std::error_code ignored;
    std::filesystem::remove_all(s_home, ignored);
}
} // namespace

namespace FuzzEnvironment
{

void setUp(Application application)
{
    if (!s_home.empty()) {
        return;
    }
    // mkdtemp() replaces the X's in place, so this must be a writable array, not a literal.
    char pattern[] = "/tmp/kivrun-fuzz-XXXXXX";
    const char *root = mkdtemp(pattern);
    if (!root) {
        std::perror("mkdtemp");
        std::abort();
    }
    s_home = root;
    std::atexit(removeHome);
    const QByteArray home = QByteArray::fromStdString(s_home);
    for (const char *folder : {"/config", "/data", "/cache", "/runtime"}) {
        QDir().mkpath(QString::fromUtf8(home + folder));
    }
    QFile::setPermissions(QString::fromUtf8(home + "/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/config");
    qputenv("XDG_DATA_HOME", home + "/data");
    qputenv("XDG_CACHE_HOME", home + "/cache");
    qputenv("XDG_RUNTIME_DIR", home + "/runtime");
    qputenv("TMPDIR", home);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object lives as long as the process.
    if (application == Application::Gui) {
        new QApplication(s_argc, s_argv);
    } else {
        new QCoreApplication(s_argc, s_argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("Kivrun"));
    LogHub::instance()->setLoggingLevel(LogLevel::Trace);
}

const char *home()
{
    return s_home.c_str();
}

} // namespace FuzzEnvironment
