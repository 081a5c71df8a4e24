/*
 * Checks three small platform queries: the processor name parsed from cpuinfo text, the number of
 * cores the calling thread may use, and a tick clock whose source can be swapped for a test.
 */
#include "core/tickclock.h"
#include "platform/cpuinfo.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>

TEST(CpuInfo, NameAndWholeMegahertzOfTheFirstProcessor)
{
    const QByteArray cpuinfo = "processor\t: 0\nvendor_id\t: GenuineIntel\n"
                               "model name\t: Intel(R) Core(TM) i7 CPU @ 2.90GHz\n"
                               "cpu MHz\t\t: 2904.123\n\nprocessor\t: 1\n"
                               "model name\t: Other\ncpu MHz\t\t: 1000.0\n";
    EXPECT_EQ(cpuNameFromCpuinfo(cpuinfo), QString("Intel(R) Core(TM) i7 CPU @ 2.90GHz 2904MHz"));
    EXPECT_EQ(cpuNameFromCpuinfo("model name : Plain\n"), QString("Plain"));
    // The space before the clock stays even with no name; without a clock, as in the case above,
    // none is added.
    EXPECT_EQ(cpuNameFromCpuinfo("cpu MHz : 800.0\n"), QString(" 800MHz"));
    EXPECT_EQ(cpuNameFromCpuinfo(""), QString());
}

// The cores the calling thread may run on, not the machine's.
TEST(CpuInfo, AllowedCoresFollowTheAffinityMask)
{
    cpu_set_t own;
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    EXPECT_EQ(allowedCoreCount(), CPU_COUNT(&own));
    int first = 0;
    while (!CPU_ISSET(first, &own)) {
        ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    int counted = 0;
    // On Linux pid 0 means the calling thread, so narrowing the mask on a short-lived thread
    // leaves the test's own thread as it was.
    std::thread([&] {
        if (sched_setaffinity(0, sizeof one, &one) == 0) {
            counted = allowedCoreCount();
        }
    }).join();
    EXPECT_EQ(counted, 1);
}

TEST(TickClock, InjectedSourceReplacesTheMonotonicClock)
{
    const uint32_t before = TickClock::now();
    const uint32_t after = TickClock::now();
    // Unsigned subtraction survives a wrap between the readings: 0xFFFFFFFE to 3 still gives 5.
    EXPECT_LE(uint32_t(after - before), 1000u);
    TickClock::setSource([] { return 0xFFFFFFF0u; });
    EXPECT_EQ(TickClock::now(), 0xFFFFFFF0u);
    TickClock::reset();
    EXPECT_NE(TickClock::now(), 0xFFFFFFF0u);
}
