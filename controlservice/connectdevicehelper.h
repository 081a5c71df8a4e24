#pragma once

#include <QObject>
#include <QString>

#include <atomic>

class QTcpSocket;
class QThread;

// The receiver exchanges of the control service's "connectDevice",
// "checkPassword" and "getExtraInfo": each runs as a job on a thread of its
// own against the receiver's text channel (TCP 8121) and reports a small
// result code through a signal. Unlike the client's connection coordinator
// it counts no failed attempts and uses no cached discovery record.
//
// One job at a time, of any kind: a request made while a job runs is refused
// without a signal and changes nothing of the running job (each job works on
// its own copies of address and text). Entry points are called on the
// object's thread; signals are emitted on the job's thread, so receivers on
// other threads get them queued. The destructor waits for a running job.
class ConnectDeviceHelper : public QObject
{
    Q_OBJECT
public:
    explicit ConnectDeviceHelper(QObject *parent = nullptr);
    ~ConnectDeviceHelper() override;

    // Eight letters: the code's address, checked with the letters as typed;
    // six digits: the PIN tried on the PC's networks; an IPv4 address: asked
    // for its server information; anything else: result 0 with "0.0.0.0" at
    // once. The receiver's port table is reset first.
    void connectDevice(QString text);
    void checkPassword(QString ip, QString password);
    void getExtraInfo(QString ip);

    bool isBusy() const { return busy.load(); }
    // The text and the address of the last accepted job.
    QString lastTargetIp() const { return targetIp; }

signals:
    // Address job: 0 not reachable, 1 reachable, 2 reachable and asks for a
    // password; the reported name.
    void connectResultSignal(int result, QString name);
    // Code and PIN jobs, and text of no known form: 1 accepted, 0 not.
    void connectResultSignal(int result, QString ip, QString name);
    // 1 the receiver accepted the password, 0 not or not reachable.
    void checkPsResultSignal(int result);
    // The receiver's extra information, empty on failure.
    void getExtraInfoSignal(QString infor);

private:
    enum class JobKind { Address, LetterCode, Pin, CheckPassword, ExtraInfo };
    struct Job {
        JobKind kind;
        QString code;
        QString targetIp;
    };

    // Test and set of busy in one step; false when a job runs.
    bool acquire();
    void startJob(const Job &job);
    void runJob(const Job &job);

    void doConnectDeviceIP(const Job &job);
    void doConnectDevice8BitLetter(const Job &job);
    void doConnectDevice6BitDigital(const Job &job);
    void doCheckPassword(const Job &job);
    void doGetExtraInfor(const Job &job);

    QString code;
    QString targetIp;
    std::atomic<bool> busy{false};
    QThread *jobThread = nullptr;
};
