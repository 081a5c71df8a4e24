#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QTcpSocket;
class QThread;
struct ServerInfo;

// Turns the user's choice of receiver (typed address, 6-digit PIN, 8-letter
// code, a device-list row or a launch command) into a verified description of
// that receiver, or into an error. Each accepted request runs on a fresh
// thread that talks to the receiver's text channel; the object itself lives on
// the GUI thread, every entry point is called there, and every signal is
// emitted there.
//
// One attempt at a time: a request made while one runs is refused without
// any signal and without touching the running attempt. After five failed
// attempts (counted by the main window and the password dialog through the
// accessors) typed text and device-list rows are refused with
// connectLimitSignal.
class ConnectServerHelper : public QObject
{
    Q_OBJECT
public:
    static ConnectServerHelper *instance();

    int connectFailedCount() const { return m_failedCount; }
    void resetConnectFailedCount();
    void setConnectFailedCountAdd();
    // A failed connection counts toward the lock-out, unless it was a press
    // on a row of the receiver list.
    void countFailedTypedAttempt();

    // True while an attempt's worker runs.
    bool isBusy() const { return m_busy; }
    // The receiver of the last connect_device_signal gave no server
    // information at all (the "unknow device" of an address or launch-command
    // attempt); a caller that needs a real receiver can tell it apart.
    bool lastFoundWithoutServerInfo() const { return m_lastWithoutServerInfo; }

    void showIPConnectHistory(const QString &text);
    void hideIPConnectHistory();

public slots:
    void on_btn_enter_clicked(QString pincode, bool formDeviceList = false);
    void on_clicked_connect_device(QString ip, QString name, QString sn);
    void startConnectByCmd(QString ip, QString name);
    void cancelConnectEvent();

signals:
    void connect_device_signal(QString ip, bool isModeratorPro, QString name, bool havePassword,
                               bool byIp, bool isPreviewV2, bool isProVsion, QString pincode,
                               bool byCmd, bool isWindows, int product_type = -1);
    void signalGetServerInforError();
    void showIPConnectHistorySignal(QString text);
    void hideIPConnectHistorySignal();
    void signalIPError();
    void connecttingSignal();
    void connectFinishSignal();
    void connectLimitSignal();

private:
    enum class AttemptKind { Address, Command, LetterCode, Pin };

    // What a worker gets: its own copy of the request and its own cancel
    // flag, so a later request can never change an attempt under way.
    struct Attempt {
        AttemptKind kind = AttemptKind::Address;
        QString address;
        QString typedText;
        bool byIp = false;
        std::shared_ptr<std::atomic_bool> cancelled;
    };

    // What the worker found, handed back to the GUI thread.
    struct Outcome {
        bool found = false;
        bool error = false; // emit signalGetServerInforError
        QString ip;
        bool isModeratorPro = false;
        QString name;
        bool havePassword = false;
        bool isPreviewV2 = false;
        bool isProVsion = false;
        QString pincode;
        bool isWindows = false;
        int productType = -1;
        bool withoutServerInfo = false;
    };

    explicit ConnectServerHelper(QObject *parent = nullptr);

    bool refuseWhileBusy(const char *entry);
    void startWorker(Attempt attempt);
    void finishAttempt(const Attempt &attempt, const Outcome &outcome);

    // Worker bodies, each run on its own thread.
    void doConnectDeviceIP(const Attempt &attempt);
    void doConnectDeviceByCmd(const Attempt &attempt);
    void doConnectDevice8BitLetter(const Attempt &attempt);
    void doConnectDevice6BitDigital(const Attempt &attempt);

    static Outcome connectByAddress(const Attempt &attempt, bool byCmd);
    static Outcome connectByLetterCode(const Attempt &attempt);
    static Outcome connectByPin(const Attempt &attempt);
    static void applyServerInfo(QTcpSocket &socket, const ServerInfo &info, bool logDynamicPort,
                                const std::atomic_bool *cancelled);
    static void getDynamicPort(QTcpSocket &socket, const std::atomic_bool *cancelled);
    static Outcome describe(const QString &ip, const ServerInfo &info);

    bool m_busy = false;                               // GUI thread only
    bool m_lastWithoutServerInfo = false;              // GUI thread only
    int m_failedCount = 0;                             // GUI thread only
    bool m_attemptFromList = false;                    // GUI thread only
    std::shared_ptr<std::atomic_bool> m_currentCancel; // the running attempt's flag
};
