#pragma once

#include "platform/inputinjector.h"

#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QRect>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class ChannelReader;
class QTcpSocket;
class QThread;
class QUdpSocket;
class UnaskedBytesLog;

// What remote input needs of the session's pointer sender: it stops the
// pointer datagrams while a mouse button is held on the receiver.
class RemoteCursorPause
{
public:
    virtual ~RemoteCursorPause() = default;
    virtual void pauseSendMouse(bool paused) = 0;
};

// The receiver's input types (byte 0 of a message).
namespace RemoteInputType
{
enum : uint8_t {
    TouchContact = 2,
    TouchContactExtended = 102,
    Character = 3,
    Keysym = 4,
    TapMouse = 5,
    TapMouseExtended = 105,
    Mouse = 6,
    VirtualKey = 7,
};
} // namespace RemoteInputType

// The action byte (byte 1) of each pointer type: one enum a type, since the
// same number means another action in each.
namespace MouseAction // type 6
{
enum : uint8_t {
    LeftDown = 0,
    LeftUp = 1,
    Move = 2,
    WheelDown = 3,
    RightDown = 4,
    RightUp = 8,
    WheelUp = 16,
};
} // namespace MouseAction

namespace TapMouseAction // types 5 and 105
{
enum : uint8_t {
    LeftUp = 0,
    LeftDown = 1,
    MiddleClick = 2,
    Move = 3,
    RightClick = 4,
    LeftClick = 5,
    WheelUp = 8,
    WheelDown = 16,
};
} // namespace TapMouseAction

namespace TouchAction // types 2 and 102
{
enum : uint8_t {
    FirstDown = 0,
    FirstUp = 1,
    SecondDown = 2,
    SecondUp = 3,
    FirstMove = 4,
    SecondMove = 5,
};
} // namespace TouchAction

// Remote input of one casting session: reads the receiver's 8-byte input
// messages on the remote-input port and injects them into this desktop, or
// forwards them to the local remote-control service when that runs.
//
//   0      1        2       4       6        8
//   +------+--------+-------+-------+--------+
//   | type | action |   x   |   y   | amount |
//   +------+--------+-------+-------+--------+
//   x, y, amount: big-endian for types 2, 5, 102, 105, little-endian for 6.
//   Types 3, 4, 7: bytes 4..7 are one big-endian 32-bit code; byte 1 is the
//   down flag.
//
// A receiver may write without end: the messages are read through a
// ChannelReader, a chunk at a time with the rest left in the kernel and a
// bounded number of messages per pass of the thread's event loop, so that a
// stop always comes between two passes. The extended-screen setting is read
// once, when the object is made (the session's extended screen is fixed at
// its start), and the virtual monitor's place once until the screens
// change; the per-message debug lines go out a few a second at most.
//
// Thread: the object lives on a thread of its own, started by the
// constructor; its sockets and every handler run there. setCursorSender and
// setPaused may be called from any thread. The destructor ends the thread
// (call it from the thread that constructed the object), within one pass of
// the reader whatever the receiver sends. The connection is made once: a
// refused or lost one simply ends input for the session.
class pointercontrl : public QObject
{
    Q_OBJECT
public:
    struct Options {
        // Null: the XTest injector on $DISPLAY, made on the input thread.
        std::shared_ptr<InputInjector> injector;
        // Whether the local remote-control service runs. Unset: asked of the
        // system (it does not exist on this platform).
        int remoteServiceRunning = -1;
        // Where forwarded messages go, one datagram to each port in turn.
        QHostAddress forwardAddress = QHostAddress(QHostAddress::LocalHost);
        quint16 forwardPorts[2] = {51060, 51050};
    };

    explicit pointercontrl(const QString &receiverIp);
    pointercontrl(const QString &receiverIp, const Options &options);
    ~pointercontrl() override;

    // The session's pointer sender (not owned), or null. Cleared before the
    // sender is deleted.
    void setCursorSender(RemoteCursorPause *sender);
    void setPaused(bool paused);

    // Messages handled locally or forwarded so far, and all complete
    // messages read (dropped ones too).
    int messageCount() const { return m_messageCount.load(); }
    int readCount() const { return m_readCount.load(); }

    // The longest pass of the reader, in messages.
    static constexpr int kMessagesPerPass = 64;

signals:
    // The first input of the session (while the service does not run).
    void signalFirstTouch();

public slots:
    // One complete message, as the reader cut it from the stream.
    void dataReceived2(const QByteArray &message);
    void updateScreenWidget(int screen);

private:
    friend class PointerControlThread;
    void startConnection();
    void finishConnection();

    void handleMessage(const uint8_t *message);
    void forward(const uint8_t *message);
    void handleMouse(const uint8_t *message);
    void handleTapMouse(const uint8_t *message);
    void handleTouchContact(const uint8_t *message);
    void handleKeysym(const uint8_t *message);
    void handleVirtualKey(const uint8_t *message);
    void handleCharacter(const uint8_t *message);
    void openOSKeyboard();

    bool useVirtualScreen(uint8_t type);
    // The extended screen is cast and the virtual monitor is not the
    // primary one (both known without a settings or screen query per
    // message).
    bool extendedScreenInUse();
    // Message coordinates to desktop pixels (root coordinates).
    QPoint mapPoint(uint8_t type, uint16_t x, uint16_t y);
    void sendMouse(uint32_t flags, QPoint position, int32_t wheel);
    void injectTouch(int count);

    QString m_receiverIp;
    Options m_options;
    QThread *m_thread = nullptr;
    QThread *m_ownerThread = nullptr;
    QTcpSocket *m_inputSocket = nullptr;
    ChannelReader *m_reader = nullptr;
    // The per-message debug lines, a few a second.
    std::unique_ptr<UnaskedBytesLog> m_messageLog;
    QUdpSocket *m_forwardSocket = nullptr;
    std::shared_ptr<InputInjector> m_injector;
    bool m_remoteServiceRunning = false;
    std::atomic<bool> m_paused{false};
    // Set by the destructor: what the pass still holds is not handled.
    std::atomic<bool> m_stopping{false};
    // "extend_screen_enable", read when the object is made.
    bool m_extendScreen = false;
    // Whether the virtual monitor is missing or primary; asked again after a
    // change of the screens.
    bool m_virtualPlaceKnown = false;
    bool m_virtualPrimaryOrMissing = true;
    bool m_firstTouchPending = true;
    bool m_twoContacts = false;
    TouchContact m_contacts[2];
    RemoteCursorPause *m_cursorSender = nullptr;
    QMutex m_inputMutex;
    // width, height, left, top of the virtual monitor; fetched when empty.
    int m_virtualScreen[4] = {0, 0, 0, 0};
    uint32_t m_lastKeyboardStart = 0;
    std::atomic<int> m_messageCount{0};
    std::atomic<int> m_readCount{0};
    QList<QMetaObject::Connection> m_screenConnections;
};
