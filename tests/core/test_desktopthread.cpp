#include "core/desktop_thread.h"

#include "core/threadname.h"
#include "tests/support/waituntil.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <pthread.h>

namespace
{

class LoopingWorker : public desktop_thread
{
public:
    std::atomic<int> runs{0};
    std::atomic<QThread *> bodyThread{nullptr};
    std::atomic<bool> sawStopWhileRunning{false};

protected:
    void run() override
    {
        ++runs;
        bodyThread = QThread::currentThread();
        while (isThreadRunning()) {
            QThread::msleep(5);
        }
        sawStopWhileRunning = true;
    }
};

class ShortWorker : public desktop_thread
{
public:
    std::atomic<int> runs{0};
    int bodyMs = 0;

protected:
    void run() override
    {
        ++runs;
        if (bodyMs > 0) {
            QThread::msleep(bodyMs);
        }
    }
};

// Runs f on another thread and tells whether it finished within the limit,
// so a hanging stop fails the test instead of stalling the run.
template <typename F> bool finishesWithin(F f, int ms)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> future = done->get_future();
    std::thread([f, done] {
        f();
        done->set_value();
    }).detach();
    return future.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

} // namespace

TEST(DesktopThread, StartStopStartRunsTheBodyAgainOnANewCarrier)
{
    LoopingWorker worker;
    QThread *owner = QThread::currentThread();

    worker.startThread();
    EXPECT_TRUE(worker.isThreadRunning());
    ASSERT_TRUE(waitUntil([&] { return worker.bodyThread.load() != nullptr; }));
    QThread *first = worker.bodyThread;
    EXPECT_NE(first, owner);
    worker.stopThread();
    EXPECT_FALSE(worker.isThreadRunning());
    EXPECT_TRUE(worker.sawStopWhileRunning);
    EXPECT_EQ(worker.thread(), owner);

    worker.startThread();
    EXPECT_TRUE(worker.isThreadRunning());
    ASSERT_TRUE(waitUntil([&] { return worker.runs == 2; }));
    worker.stopThread();
    EXPECT_EQ(worker.thread(), owner);
}

TEST(DesktopThread, AStopRightAfterTheStartIsKept)
{
    // The start does not wait for the carrier, so the stop may come before the
    // body has begun: the body then finds its loop condition false, and the
    // stop returns only once it has left. Again and again, to cover both
    // orders.
    LoopingWorker worker;
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE(round);
        worker.sawStopWhileRunning = false;
        worker.startThread();
        EXPECT_TRUE(worker.isThreadRunning());
        ASSERT_TRUE(finishesWithin([&] { worker.stopThread(); }, 5000));
        EXPECT_FALSE(worker.isThreadRunning());
        EXPECT_EQ(worker.runs, round);
        EXPECT_TRUE(worker.sawStopWhileRunning);
        EXPECT_EQ(worker.thread(), QThread::currentThread());
    }
}

TEST(DesktopThread, ABodyThatReturnsAtOnceStillLetsStartReturn)
{
    ShortWorker worker;
    worker.startThread();
    ASSERT_TRUE(waitUntil([&] { return worker.runs == 1; }));
    ASSERT_TRUE(finishesWithin([&] { worker.stopThread(); }, 5000));
    // A second start after the body ended by itself.
    worker.startThread();
    ASSERT_TRUE(waitUntil([&] { return worker.runs == 2; }));
    worker.stopThread();
}

TEST(DesktopThread, StopOfAWorkerNeverStartedReturnsAtOnce)
{
    LoopingWorker worker;
    EXPECT_TRUE(finishesWithin([&] { worker.stopThread(); }, 1000));
    EXPECT_EQ(worker.runs, 0);
}

TEST(DesktopThread, StopRacingABodyThatEndsByItselfNeverHangs)
{
    // The body ends on its own at about the moment the stop arrives; vary the
    // timing over the race window.
    for (int delayMs = 80; delayMs <= 130; delayMs += 5) {
        SCOPED_TRACE(delayMs);
        ShortWorker worker;
        worker.bodyMs = 110;
        worker.startThread();
        QThread::msleep(ulong(delayMs - 20));
        ASSERT_TRUE(finishesWithin([&] { worker.stopThread(); }, 3000));
        EXPECT_FALSE(worker.isThreadRunning());
    }
}

TEST(DesktopThread, WhileStopWaitsTheBodySeesItsLoopConditionFalse)
{
    class SlowToLeave : public desktop_thread
    {
    public:
        std::atomic<bool> sawFalse{false};

    protected:
        void run() override
        {
            while (isThreadRunning()) {
                QThread::msleep(2);
            }
            sawFalse = !isThreadRunning();
            QThread::msleep(60); // still inside the body while stop waits
        }
    } worker;
    worker.startThread();
    worker.stopThread();
    EXPECT_TRUE(worker.sawFalse);
}

namespace
{

QByteArray currentThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return QByteArray(name);
}

class NamedWorker : public desktop_thread
{
public:
    NamedWorker() { setThreadName(QStringLiteral("kv-test-worker")); }
    QByteArray seenName;

protected:
    void run() override { seenName = currentThreadName(); }
};

} // namespace

TEST(ThreadNames, CarrierShowsTheWorkersNameAndLongNamesAreCut)
{
    NamedWorker worker;
    worker.startThread();
    worker.stopThread();
    EXPECT_EQ(worker.seenName, QByteArray("kv-test-worker"));

    QByteArray cut;
    std::thread([&cut] {
        nameCurrentThread("kv-a-name-longer-than-fifteen");
        cut = currentThreadName();
    }).join();
    EXPECT_EQ(cut, QByteArray("kv-a-name-longe"));
}
