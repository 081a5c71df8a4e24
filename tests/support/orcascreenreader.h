#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class DaemonProcess;

// Debian's Orca on the test's X server and accessibility bus (AtSpiDesktop),
// with a home of its own, for an end-to-end case: what it would say is read
// from its debug log. It reads its events' sources back from this program,
// which must go on running its event loop while Orca works. GUI thread.
class OrcaScreenReader
{
public:
    OrcaScreenReader();
    ~OrcaScreenReader();
    OrcaScreenReader(const OrcaScreenReader &) = delete;
    OrcaScreenReader &operator=(const OrcaScreenReader &) = delete;

    // Starts Orca and waits until it speaks; false with the reason in `why`.
    bool start(QString *why);
    void stop();

    // Everything it said so far, one utterance an entry.
    QStringList spoken();
    // What it says from now on is counted from here.
    void markHere();
    // The first utterance since markHere() that contains `words` (waiting
    // at most `ms`); empty when it said none.
    QString waitToSay(const QString &words, int ms = 15000);
    // What it said since markHere(), for a failure's report.
    QString saidSinceMark();

private:
    std::unique_ptr<DaemonProcess> m_process;
    QString m_log;
    int m_mark = 0;
};
