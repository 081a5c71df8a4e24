#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP end the client as its Quit does, on the GUI
// thread: the handler only writes the signal's number into a pipe of its
// own (async-signal-safe, never blocking), and a socket notifier on the
// pipe's other end emits quitRequested() from the event loop. While an
// object lives, these three are its own (over ExitCleanup's clean-up
// handler, which a quit does not need: the owners remove their files); its
// destruction puts back what was there, so a signal during the rest of the
// process's end still removes the runtime files. One object at a time;
// make it once the application object exists.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    // False when the pipe could not be made: the signals are then left as
    // they were.
    bool isListening() const { return m_notifier != nullptr; }
    // "SIGTERM", "SIGINT", "SIGHUP", else "signal N".
    static QString signalName(int signalNumber);

signals:
    void quitRequested(int signalNumber);

private:
    void readPipe();

    int m_readFd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
