/*
 * Turns a bench's raw samples into the figures it prints, and builds the options of a receiver
 * that asks for a 1920x1080 cast without decoding it. The functions keep no state between calls.
 */
#include "bench/benchfigures.h"

#include <QFile>

#include <algorithm>

namespace BenchFigures
{

double ms(int64_t ns)
{
    return double(ns) / 1e6;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // Adding just under 1 before the cut to an integer rounds up: 0.5 of 5 values gives 3.499999,
    // so rank 3, while 0.5 of 4 stays at rank 2.
    size_t rank = size_t(fraction * double(values.size()) + 0.999999);
    // Ranks count from 1, so a fraction of 0 is lifted to the smallest value.
    rank = std::min(std::max<size_t>(rank, 1), values.size());
    return values[rank - 1];
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("?");
    }
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

FakeSessionReceiver::Options desktopReceiver(int frameRate)
{
    FakeSessionReceiver::Options options;
    options.decode = false;
    options.setupReplyBody = FakePlist::setupReply({{"casting_win_width", "1920"},
                                                    {"casting_win_height", "1080"},
                                                    {"Framerate", QString::number(frameRate)},
                                                    {"feature", "1"}});
    options.portsReplyBody = FakePlist::portsReply(0, 0, 0);
    return options;
}

} // namespace BenchFigures
