#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DaemonProcess;

// Debian's Orca on the test's X server and accessibility bus (AtSpiDesktop),
// with a home of its own, for an end-to-end case: what it would say is read
// from its debug log. It reads its events' sources back from this program,
// which must go on running its event loop while Orca works. GUI thread.
//
// Orca speaks through no speech server (what it says still reaches the
// log), so what it says does not depend on the machine's voices or sound
// devices. Whatever it starts ends with it: stop() also ends every process
// that still carries this reader's mark in its environment.
class OrcaScreenReader
{
public:
    OrcaScreenReader();
    ~OrcaScreenReader();
    OrcaScreenReader(const OrcaScreenReader &) = delete;
    OrcaScreenReader &operator=(const OrcaScreenReader &) = delete;

    // Starts Orca and waits until it speaks; false with the reason in `why`.
    bool start(QString *why);
    // Ends Orca and whatever it started; waits until they are gone.
    void stop();
    // What the last stop() had to end itself: processes Orca started that
    // still ran a moment after Orca had gone, one command line an entry;
    // empty when Orca left nothing.
    QStringList leftBehind() const { return m_leftBehind; }

    // Everything it said so far, one utterance an entry.
    QStringList spoken();
    // What it says from now on is counted from here.
    void markHere();
    // The first utterance since markHere() that contains `words` (waiting
    // at most `ms`); empty when it said none.
    QString waitToSay(const QString &words, int ms = 15000);
    // True once an utterance since markHere() is `utterance` itself (so
    // "checked" is not met by "not checked"), waiting at most `ms`.
    bool waitToSayExactly(const QString &utterance, int ms = 15000);
    // The same for any one of `utterances`.
    bool waitToSayOneOf(const QStringList &utterances, int ms = 15000);
    // What it said since markHere(), for a failure's report.
    QString saidSinceMark();
    // The last lines of Orca's debug log, for a failure's report (the log
    // goes with the test's private home).
    QString logTail(int lines = 60) const;

private:
    // The first utterance since the mark that `matches`, waiting at most `ms`.
    QString waitForUtterance(const std::function<bool(const QString &)> &matches, int ms);
    // Ends every process whose environment carries m_marker; their command lines.
    QStringList endMarked();

    std::unique_ptr<DaemonProcess> m_process;
    QString m_log;
    QString m_marker;
    QStringList m_leftBehind;
    int m_mark = 0;
};
