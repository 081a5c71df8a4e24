#pragma once

#include "tests/support/xvfbserver.h"

#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <vector>

// A private Xorg with Debian's dummy video driver (xserver-xorg-video-dummy):
// unlike Xvfb its screen has real RandR outputs (DUMMY0, DUMMY1, ...) that a
// test switches on and off, moves, resizes and makes primary while a program
// runs on it, as a person does with a projector. It starts with DUMMY0 alone
// at 1920x1080; the modes 1920x1080 and 3840x2160 exist for every output.
class TwoOutputXServer : public PrivateXServer
{
public:
    // True once the server accepts clients; false when Xorg or its dummy
    // driver is missing or the server does not come up within timeoutMs.
    bool start(int timeoutMs = 20000);

    // Where each output lies: an empty rectangle switches it off.
    struct Output {
        QString name; // "DUMMY0"
        QRect geometry;
        bool primary = false;
    };
    // Lays the outputs out as a display settings panel does (off first, the
    // screen resized to hold the rest, each set, the primary named); outputs
    // not listed stay as they are. False, with the reason in lastError(),
    // when the server refuses a step.
    bool setOutputs(const std::vector<Output> &outputs);
    // Makes that output the primary one, as a settings panel's "main
    // display" does, and changes nothing else.
    bool setPrimary(const QString &name);
    QString lastError() const { return m_error; }
    // The Xorg log, for a failure's report.
    QString logText() const;

    // Splits the screen of any X server into RandR monitors, as xrandr
    // --setmonitor does (one output's picture shown on several monitors):
    // the first, primary, takes the screen's first output, the rest none; an
    // empty list joins them again. False, with the reason in *error, when
    // the server refuses.
    static bool splitIntoMonitors(const QString &display, const std::vector<QRect> &monitors,
                                  QString *error);

private:
    QTemporaryDir m_folder;
    QString m_error;
};
