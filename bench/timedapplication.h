#pragma once

#include <QApplication>

#include <string>
#include <vector>

// The application of the whole-window benches: it times every event delivered
// on the GUI thread at the outermost level, so that a stall can be put down to
// what received it (and, for a queued call, who sent it to which slot).
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    struct Delivery {
        double ms = 0;
        std::string what;
        double startMs = 0; // on nowMs()
    };

    // The benches' one clock for probes and deliveries, in milliseconds.
    static double nowMs();

    bool notify(QObject *receiver, QEvent *event) override;
    // Deliveries are kept only while recording; turning it on forgets the
    // ones kept before.
    void setRecording(bool on);
    // The longest deliveries of 20 ms or more, longest first.
    std::vector<Delivery> slowest(size_t count) const;
    // How many kept deliveries took more than `aboveMs`.
    size_t slowCount(double aboveMs) const;
    // What was delivered from fromMs to toMs, summed by receiver and kind,
    // longest first.
    std::vector<Delivery> during(double fromMs, double toMs) const;

private:
    static std::string describe(QObject *receiver, QEvent *event);

    int m_depth = 0;
    bool m_recording = false;
    std::vector<Delivery> m_kept;
};
