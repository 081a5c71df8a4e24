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
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CastSilenceWatch;
class HardInfoManager;
class QTcpSocket;
class ReceiverHeard;
class desktop_manager;

// Set once a session's body has returned: a later session to the same
// receiver waits on it, so that its SETUP never goes out before the
// TEARDOWN of the one before. Any thread.
class SessionEndMark
{
public:
    void set();
    // Waits up to timeoutMs, ending early once *stop is not 0; true when set.
    bool waitFor(int timeoutMs, const std::atomic<int> &stop);
    bool isSet();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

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
//
// The receiver is watched on every channel that hears from it (the
// ReceiverHeard handed over, which the session's own replies note too): a
// receiver silent for about 20 s is a lost cast (ConnectionLost), and one
// that answers again after a silence of some 9 s gets the session made
// again (ConnectionLost too), rather than the old connections that wait for
// TCP's retransmission into a path that is back (CastSilenceWatch). So does
// a session whose address of the PC has left (a new one from DHCP). Those
// ends reset the session's connections, so that the receiver drops them.
//
// requestStop() asks for the end and returns at once; sessionEnded() says
// when the body has returned (stopSession() after it returns at once). The
// session's waits are cut short by a stop, and the goodbyes (TEARDOWN, the
// last video packet) give a path that takes nothing only a moment.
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

    // Every channel that hears the receiver notes it there; set before
    // startSession() (a session without one watches its own replies only).
    void setReceiverHeard(std::shared_ptr<ReceiverHeard> heard);
    // Sessions that must have ended before this one connects (bounded
    // wait, on the session's thread); set before startSession().
    void setPredecessors(std::vector<std::shared_ptr<SessionEndMark>> predecessors)
    {
        m_predecessors = std::move(predecessors);
    }
    std::shared_ptr<SessionEndMark> endMark() const { return m_endMark; }

    void startSession();
    void stopSession();
    // Asks the body to end as stopSession() does and returns at once.
    void requestStop() { m_stopRequested = 1; }
    // The body has returned, or never ran.
    bool hasEnded() const;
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
    // The body has returned (emitted on the session's thread, last).
    void sessionEnded();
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
    void waitForPredecessors();
    // Whether the receiver is still there, from every channel that hears it
    // and from the PC's own address; false: the loop ends, the reason logged.
    bool receiverStillThere(QTcpSocket *socket, bool keepAliveSent);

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
    std::shared_ptr<ReceiverHeard> m_heard;
    std::unique_ptr<CastSilenceWatch> m_silence;
    std::vector<std::shared_ptr<SessionEndMark>> m_predecessors;
    std::shared_ptr<SessionEndMark> m_endMark = std::make_shared<SessionEndMark>();
    // The session ends without its goodbyes, its connections reset: the
    // receiver is gone, back after a silence, or unreachable from here.
    bool m_endWithReset = false;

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
