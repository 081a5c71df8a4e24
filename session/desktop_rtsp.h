#pragma once

#include "platform/windowhandle.h"
#include "session/mirrorstatuscode.h"
#include "session/sessioncontrolrequest.h"
#include "session/sessionseams.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class HardInfoManager;
class QTcpSocket;
class desktop_manager;

// One casting session with one receiver: the session-control connection
// (SETUP, OPTIONS every second, SET_PARAMETER, TEARDOWN), the video worker,
// and, where the rules say so, the sound sender, the pointer sender and
// remote input.
//
// Thread: constructed, started, stopped, paused and deleted on the owner's
// thread; the session body runs on a thread of its own, and so do the slots
// (delivered at the top of each 20 ms iteration). stopSession() requests the
// end and joins the body (TEARDOWN and the stop sequence included). A stop
// requested by the owner ends the session without any notifyStatus.
class desktop_rtsp : public QObject
{
    Q_OBJECT
public:
    desktop_rtsp(const QByteArray &receiverIp, HWND targetWindow, bool noCursorSender,
                 bool safeMode);
    ~desktop_rtsp() override;

    // The receiver's safe-mode report, from any thread. The session takes
    // the flag as it stands when it sends its first SETUP (the constructor's
    // value unless a report came since); a report after that changes
    // nothing for this session.
    void setSafeMode(bool safeMode);
    // Runs on the owner's thread just before the SETUP reads the safe mode,
    // after everything that thread was told before: the owner hands on a
    // safe mode its channel has received and not acted on yet. Set before
    // startSession().
    void setBeforeSetup(std::function<void()> settle) { m_beforeSetup = std::move(settle); }

    void startSession();
    void stopSession();
    void pauseMirror();
    void resumeMirror();
    bool isMirrorPaused();

    // What the first SETUP reply asked for (tests, tools).
    int castWidth() const { return m_castWidth; }
    int castHeight() const { return m_castHeight; }
    int frameRate() const { return m_frameRate; }
    bool useHevc() const { return m_useHevc; }
    int dataPort() const { return m_dataPort; }
    int mousePort() const { return m_mousePort; }

signals:
    void notifyStatus(int code);
    void signalMirrorStats(int frames, int fpsTarget, int avgSendMs, int kilobytes);
    void signalFirstTouch();

public slots:
    void doWork();
    void finished(int code);
    void slotFirstTouch();

private:
    int sendSetup(QTcpSocket *socket);
    int sendSetupPorts(QTcpSocket *socket);
    int sendOptions(QTcpSocket *socket);
    int sendSetParameter(QTcpSocket *socket);
    int sendTeardown(QTcpSocket *socket);
    QByteArray setupBody();
    void setUp(QTcpSocket *socket);
    // Pauses the sound and pointer senders (the stop sequence ends them).
    void muteSenders();
    // Notices a connection the receiver has closed, without waiting.
    void pollClosed(QTcpSocket *socket);
    void stopSequence();
    int readAspectRatio() const;
    // Waits (bounded) until the owner's thread has handled what was queued
    // to it so far: a safe-mode report read just before the SETUP.
    void catchUpWithOwner();

    QString m_receiverIp;
    HWND m_targetWindow;
    bool m_noCursorSender;
    std::atomic<bool> m_safeMode;
    std::atomic<bool> m_setupSent{false};
    std::atomic<bool> m_sessionSafeMode{false}; // as the SETUP found it
    int m_rtspPort = 51040;

    std::unique_ptr<desktop_manager> m_videoWorker;
    std::unique_ptr<IMirrorAudioSender> m_audioSender;
    std::unique_ptr<IMirrorCursorSender> m_cursorSender;
    std::unique_ptr<IMirrorRemoteInput> m_remoteInput;
    std::unique_ptr<QThread> m_sessionThread;
    // Lives on the thread that started the session (the object itself moves
    // to the session's thread).
    std::unique_ptr<QObject> m_ownerContext;
    std::function<void()> m_beforeSetup;
    QMutex m_threadMutex;
    QMutex m_setupMutex;
    SessionReplyReader m_replies;

    int m_cseq = 0;
    int m_optionsCount = 0;
    std::atomic<int> m_running{0};
    std::atomic<int> m_stopRequested{0};
    int m_heartbeatFailures = 0;
    int m_aspectRatio = 0;
    int m_dataPort = 0;
    int m_controlPort = 0;
    int m_mousePort = 0;
    std::atomic<int> m_castWidth{1920};
    std::atomic<int> m_castHeight{1080};
    std::atomic<int> m_frameRate{20};
    int m_feature = 0;
    std::atomic<bool> m_useHevc{false};
    std::unique_ptr<HardInfoManager> m_identity;
    // The PC's address as the last SETUP (or TEARDOWN) found it: a network
    // lost during the cast leaves no address to read at TEARDOWN, and the
    // receiver still has to know which sender leaves. Session thread only.
    QString m_lastMachineIp;
};
