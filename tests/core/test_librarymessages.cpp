// libxkbcommon's messages take the logger's route, Qt's keyboard's context
// included: a keymap that fails again and again neither waits on a
// standard error that nobody reads nor fills one that is read.

#include "core/logdestination.h"
#include "core/loghub.h"
#include "core/qtmessageroute.h"
#include "core/tickclock.h"
#include "tests/support/fullpipe.h"
#include "tests/support/waituntil.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{

constexpr int kBrokenKeymaps = 300;

// Standard error as a pipe for one case: read into a buffer, or full and
// read by nobody until the case ends.
class StandardErrorPipe
{
public:
    explicit StandardErrorPipe(bool full) : m_full(full)
    {
        if (full) {
            m_open = openFullPipe(m_ends);
        } else {
            m_open = ::pipe2(m_ends, O_CLOEXEC) == 0;
            m_reader = std::thread([this] { read(); });
        }
        if (!m_open) {
            return;
        }
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_ends[1], STDERR_FILENO);
    }
    ~StandardErrorPipe()
    {
        if (!m_open) {
            return;
        }
        m_draining = true;
        if (!m_reader.joinable()) {
            m_reader = std::thread([this] { read(); });
        }
    }
    // Back to the real standard error; whatever waited on the pipe goes on.
    void end()
    {
        m_draining = true;
        if (!m_reader.joinable()) {
            m_reader = std::thread([this] { read(); });
        }
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
    }
    void close()
    {
        end();
        ::close(m_ends[1]);
        m_stop = true;
        m_reader.join();
        ::close(m_ends[0]);
        m_open = false;
    }
    bool isOpen() const { return m_open; }
    QByteArray received()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

private:
    void read()
    {
        ::fcntl(m_ends[0], F_SETFL, O_NONBLOCK);
        char buffer[65536];
        while (!m_stop) {
            const ssize_t n = ::read(m_ends[0], buffer, sizeof buffer);
            if (n > 0 && !(m_full && m_draining)) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received.append(buffer, int(n));
            } else if (n <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }

    bool m_full;
    bool m_open = false;
    int m_ends[2] = {-1, -1};
    int m_saved = -1;
    std::thread m_reader;
    std::atomic<bool> m_draining{false};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    QByteArray m_received;
};

// Qt's platform plugin looks the constructor up as any library does: it
// finds the program's own, which hands the real one's context on.
TEST(LibraryMessages, KeyboardContextsAreMadeThroughTheProgramsOwnConstructor)
{
    void *found = ::dlsym(RTLD_DEFAULT, "xkb_context_new");
    void *library = ::dlopen("libxkbcommon.so.0", RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    void *real = ::dlsym(library, "xkb_context_new");
    EXPECT_EQ(found, reinterpret_cast<void *>(&xkb_context_new));
    EXPECT_NE(found, real);
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
    ASSERT_NE(context, nullptr);
    xkb_context_unref(context);
    ::dlclose(library);
}

struct PipeCase {
    const char *name;
    bool full;
};

void PrintTo(const PipeCase &c, std::ostream *os)
{
    *os << c.name;
}

// Each case starts in a second of its own: the library's lines of the case
// before do not count against it.
class KeymapMessages : public ::testing::TestWithParam<PipeCase>
{
protected:
    void SetUp() override
    {
        static uint32_t s_shift = 0;
        s_shift += 10000;
        const uint32_t shift = s_shift;
        TickClock::setSource(
            [shift] { return uint32_t(QDeadlineTimer::current().deadline()) + shift; });
    }
    void TearDown() override { TickClock::reset(); }
};

TEST_P(KeymapMessages, BrokenKeymapsNeitherWaitNorFloodStandardError)
{
    const LogLevel level = LogHub::instance()->loggingLevel();
    LogHub::instance()->setLoggingLevel(LogLevel::Trace);
    StandardErrorPipe pipe(GetParam().full);
    ASSERT_TRUE(pipe.isOpen());
    QtMessageHandler previous = qInstallMessageHandler(nullptr);
    QtMessageRoute::install(std::make_shared<QsLogging::DebugOutputDestination>());

    std::atomic<int> compiled{0};
    QElapsedTimer elapsed;
    elapsed.start();
    // On a thread of its own: a write that waits would hold it there.
    std::thread keyboard([&] {
        xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
        if (!context) {
            return;
        }
        xkb_context_set_log_level(context, XKB_LOG_LEVEL_DEBUG);
        const char broken[] = "xkb_keymap { xkb_keycodes { <A> = 38; }; "
                              "xkb_symbols { key <B> { [ nosuchsym ] }; }; no such section };";
        for (int i = 0; i < kBrokenKeymaps; ++i) {
            xkb_keymap *keymap = xkb_keymap_new_from_string(
                context, broken, XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
            if (keymap) {
                xkb_keymap_unref(keymap);
            }
            ++compiled;
        }
        xkb_context_unref(context);
    });
    const bool done = waitUntil([&] { return compiled.load() == kBrokenKeymaps; }, 20000);
    const qint64 ms = elapsed.elapsed();
    EXPECT_TRUE(done) << "the keymaps waited on standard error: " << compiled.load();
    pipe.end();
    keyboard.join();
    if (!GetParam().full) {
        // The pipe's reader may not have read the last lines yet.
        waitUntil([&] { return pipe.received().contains("xkbcommon: "); }, 2000);
        const QByteArray text = pipe.received();
        std::cout << "[ figure   ] " << kBrokenKeymaps << " broken keymaps in " << ms
                  << " ms: " << text.size() << " bytes of standard error\n";
        EXPECT_TRUE(text.contains("xkbcommon: ")) << text.left(400).toStdString();
        EXPECT_LE(text.size(), (ms / 1000 + 1) * QtMessageRoute::kLibraryLinesPerSecond * 2 * 1100);
    }
    QtMessageRoute::install(nullptr);
    qInstallMessageHandler(previous);
    pipe.close();
    LogHub::instance()->setLoggingLevel(level);
}

INSTANTIATE_TEST_SUITE_P(StandardError, KeymapMessages,
                         ::testing::Values(PipeCase{"ReadPipe", false}, PipeCase{"FullPipe", true}),
                         [](const ::testing::TestParamInfo<PipeCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
