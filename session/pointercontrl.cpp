/*
 * Takes 8-byte input messages from the receiver over TCP and replays them on this desktop as
 * mouse, touch and keyboard input. PointerControlThread runs startConnection, the event loop and
 * finishConnection, so the sockets are made, used and deleted on one thread. The reader cuts the
 * stream with RemoteInputFrames and hands messages to dataReceived2; handleMessage then drops
 * them, injects them through a handler or forwards them by UDP. Handlers with a position go
 * through mapPoint, which relies on cached monitor data that updateScreenWidget clears. The
 * owner's thread reaches in through atomics and a mutex.
 */
#include "session/pointercontrl.h"

#include "capture/virtualmonitor.h"
#include "connection/socketporttool.h"
#include "core/castsettings.h"
#include "core/channelreader.h"
#include "core/inputsettings.h"
#include "core/ipv4text.h"
#include "core/loghub.h"
#include "core/tickclock.h"
#include "core/unaskedbyteslog.h"
#include "platform/displaytopology.h"
#include "session/keysymtable.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>
#include <QtDebug>

#include <cstdio>
#include <exception>

namespace
{

// Byte 0 is the type and byte 1 the action, or the down state of a key. Pointer messages carry x
// in bytes 2-3, y in 4-5 and, for the wheel, an amount in 6-7; key and character messages carry a
// big-endian 32-bit code in bytes 4-7.
constexpr int kMessageBytes = 8;
constexpr uint32_t kKeyboardToggle = 0xFFC4; // F7 on the receiver's keyboard
constexpr uint32_t kDiscardedKeysym = 0xFF08;
constexpr uint32_t kKeyboardRestartMs = 2000;
// The receiver's coordinate space.
constexpr int kDesignWidth = 1920;
constexpr int kDesignHeight = 1080;

// The bytes 07 80 give 0x0780 = 1920. Tap and touch messages use this order.
uint16_t be16(const uint8_t *p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

// Only handleMouse reads this order: there 1920 arrives as 80 07. Swapping the two readers would
// still compile but scatter the positions.
uint16_t le16(const uint8_t *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

// The bytes are widened to unsigned before the shift, since a first byte of 0x80 or more shifted
// by 24 would not fit a signed int.
uint32_t be32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The desktop's remote-control service is a Windows service; systemd has no
// such unit, so the answer on this platform is that it does not run.
bool isRemoteServiceRunning()
{
    return false;
}

// Fills everything except pointerFlags, which the caller sets to say whether the contact goes
// down, moves or lifts. QRect includes both corners, so the contact area is 5 by 5 pixels: x = 100
// covers 98 to 102.
void setContact(TouchContact &contact, uint32_t id, QPoint position)
{
    contact.pointerType = 2;
    contact.pointerId = id;
    contact.touchFlags = 0;
    contact.touchMask = 7; // contact area, orientation and pressure are valid
    contact.orientation = 90;
    contact.pressure = 320;
    contact.x = position.x();
    contact.y = position.y();
    contact.contactArea = QRect(QPoint(position.x() - 2, position.y() - 2),
                                QPoint(position.x() + 2, position.y() + 2));
}

// The receiver's stream cut into its 8-byte messages, whatever the reads:
// at most one unfinished message is held.
class RemoteInputFrames : public ChannelFramer
{
public:
    // Completes the held message first, then takes whole messages from the chunk and keeps the
    // tail. With 3 bytes held and a chunk of 15, 5 bytes finish the first message, bytes 5-12 form
    // the second and the last 2 are held for the next call.
    void cut(const QByteArray &chunk, QList<QByteArray> *messages) override
    {
        int from = 0;
        if (!m_partial.isEmpty()) {
            from = qMin(chunk.size(), kMessageBytes - m_partial.size());
            m_partial.append(chunk.constData(), from);
            // The chunk was too short to finish the message, so all of it now sits in m_partial
            // and there is nothing left to cut.
            if (m_partial.size() < kMessageBytes) {
                return;
            }
            messages->append(m_partial);
            m_partial.clear();
        }
        for (; chunk.size() - from >= kMessageBytes; from += kMessageBytes) {
            messages->append(chunk.mid(from, kMessageBytes));
        }
        m_partial = chunk.mid(from);
    }
    // A new stream starts on a message boundary; bytes kept from an earlier one would shift every
    // message after them.
    void reset() override { m_partial.clear(); }
    // The format has no marker or checksum to reject, so cut never skips a byte.
    qint64 dropped() const override { return 0; }

private:
    QByteArray m_partial;
};

constexpr uint32_t kTouchDown = TouchFlag::Down | TouchFlag::InRange | TouchFlag::InContact;
constexpr uint32_t kTouchUpdate = TouchFlag::Update | TouchFlag::InRange | TouchFlag::InContact;

} // namespace

// Runs the connection and the event loop of one pointercontrl.
class PointerControlThread : public QThread
{
public:
    explicit PointerControlThread(pointercontrl *owner) : m_owner(owner) {}

protected:
    // startConnection comes before the loop so that the sockets belong to this thread and their
    // events are delivered by exec. finishConnection runs after the loop has ended, still on this
    // thread, as deleting the sockets and moving the object back require.
    void run() override
    {
        m_owner->startConnection();
        exec();
        m_owner->finishConnection();
    }

private:
    pointercontrl *m_owner;
};

pointercontrl::pointercontrl(const QString &receiverIp) : pointercontrl(receiverIp, Options()) {}

pointercontrl::pointercontrl(const QString &receiverIp, const Options &options)
    : m_receiverIp(receiverIp), m_options(options),
      m_messageLog(std::make_unique<UnaskedBytesLog>("pointercontrl:", LogLevel::Debug))
{
    // Once for the session: the extended screen does not change while it
    // casts, and a settings read per message let a receiver's flood read
    // the file thousands of times a second.
    m_extendScreen = CastSettings::isExtendScreenEnabled() != 0;
    m_ownerThread = QThread::currentThread();
    m_thread = new PointerControlThread(this);
    m_thread->setObjectName(QStringLiteral("kv-input"));
    // Must be done before the connections below and before startConnection: with this object as
    // their context, the slots and lambdas run on the input thread. An object can only be moved
    // away by the thread it lives on, so the way back is in finishConnection.
    moveToThread(m_thread);
    m_thread->start(QThread::InheritPriority);

    // A negative option means detect the service; 0 and positive values force the answer to no or
    // yes.
    m_remoteServiceRunning = options.remoteServiceRunning >= 0 ? options.remoteServiceRunning != 0
                                                               : isRemoteServiceRunning();
    LOG_DEBUG() << "RemoteControlService is running..." << m_remoteServiceRunning;

    // A change of the screens invalidates the cached virtual-monitor place.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        for (QScreen *screen : gui->screens()) {
            // The lambda runs on the input thread, the one that reads the cached place in
            // mapPoint, not on the thread that reports the screen change.
            m_screenConnections.append(connect(screen, &QScreen::geometryChanged, this,
                                               [this] { updateScreenWidget(0); }));
        }
        // A screen added later is watched until this object goes (the
        // connection ends with it).
        m_screenConnections.append(
            connect(gui, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
                connect(screen, &QScreen::geometryChanged, this, [this] { updateScreenWidget(0); });
                updateScreenWidget(0);
            }));
        m_screenConnections.append(connect(gui, &QGuiApplication::screenRemoved, this,
                                           [this](QScreen *) { updateScreenWidget(0); }));
    }
}

pointercontrl::~pointercontrl()
{
    for (const QMetaObject::Connection &connection : m_screenConnections) {
        disconnect(connection);
    }
    LOG_DEBUG() << "pointercontrl disconnect screen connection";
    // The thread ends after the reader's present pass, whose messages are
    // then passed over.
    m_stopping.store(true);
    // An injector waiting for a borrowed key code would hold the end.
    if (const std::shared_ptr<InputInjector> injector = std::atomic_load(&m_injector)) {
        // The local shared_ptr keeps the injector alive during this call even if the input thread
        // clears m_injector at the same moment.
        injector->stopWaiting();
    }
    m_thread->quit();
    // Once this returns, finishConnection has run and the object belongs to the constructing
    // thread again, so the rest of the destruction happens there.
    m_thread->wait();
    delete m_thread;
    LOG_DEBUG() << "pointercontrl::~pointercontrl";
}

// Takes the same mutex under which sendMouse calls the sender, so after this returns the previous
// sender is no longer being called from there. Passing null detaches it; a sender must be detached
// before it is destroyed.
void pointercontrl::setCursorSender(RemoteCursorPause *sender)
{
    QMutexLocker lock(&m_inputMutex);
    m_cursorSender = sender;
}

// Takes effect with the next message handled. Messages that arrive during the pause are read and
// dropped, so nothing is replayed when it ends.
void pointercontrl::setPaused(bool paused)
{
    m_paused.store(paused);
}

void pointercontrl::startConnection()
{
    LOG_DEBUG() << "pointcontrl run ....\n";
    // Stored atomically: the destructor reads it from its own thread.
    std::atomic_store(&m_injector, m_options.injector ? m_options.injector
                                                      : std::shared_ptr<InputInjector>(
                                                            createXTestInputInjector()));
    // Both sockets are created before the address is checked. With an unusable address the thread
    // still runs its loop, without a connection, until the destructor ends it.
    m_forwardSocket = new QUdpSocket;
    m_inputSocket = new QTcpSocket;
    const std::optional<QHostAddress> address = parseIpv4(m_receiverIp);
    if (!address) {
        LOG_WARN() << "pointercontrl: not an IPv4 address, no remote input:" << m_receiverIp;
        return;
    }
    // Small input messages should not wait to be merged into larger segments, hence the low-delay
    // option; keep-alive lets the system notice a peer that vanished without closing.
    connect(m_inputSocket, &QTcpSocket::connected, this, [this] {
        m_inputSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_inputSocket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    });
    ChannelReader::Bounds bounds;
    bounds.messagesPerPass = kMessagesPerPass;
    // The reader is a child of this object, which is possible because both live on the input
    // thread by now. The callback therefore runs there too.
    m_reader = new ChannelReader(
        QStringLiteral("remote input"), std::make_unique<RemoteInputFrames>(),
        [this](const QByteArray &message) { dataReceived2(message); }, bounds, this);
    m_reader->attach(m_inputSocket);
    m_inputSocket->connectToHost(*address, quint16(socketPortTool::instance()->inputPort()),
                                 QIODevice::ReadWrite);
}

void pointercontrl::finishConnection()
{
    // The reader goes before the socket it is attached to. After that no message can add to the
    // log, so the flush below writes out everything still held.
    delete m_reader;
    m_reader = nullptr;
    m_messageLog->flush();
    if (m_inputSocket) {
        m_inputSocket->close();
    }
    delete m_inputSocket;
    m_inputSocket = nullptr;
    delete m_forwardSocket;
    m_forwardSocket = nullptr;
    // The injector's X connection is closed on the thread that used it.
    std::atomic_store(&m_injector, std::shared_ptr<InputInjector>());
    // Back to the constructing thread, which deletes us.
    moveToThread(m_ownerThread);
}

void pointercontrl::updateScreenWidget(int screen)
{
    LOG_DEBUG() << "pointercontrl::updateScreenWidget"
                << "desktop widget resize" << screen;
    // A zero width or height makes mapPoint ask for the rectangle again, and the cleared flag
    // makes extendedScreenInUse ask again whether the virtual monitor is primary or missing. The
    // argument is only logged.
    m_virtualScreen[0] = 0;
    m_virtualScreen[1] = 0;
    m_virtualPlaceKnown = false;
}

void pointercontrl::dataReceived2(const QByteArray &message)
{
    // The handlers read up to byte 7 without checking, so the exact size is the precondition for
    // everything below.
    if (m_stopping.load() || message.size() != kMessageBytes) {
        return;
    }
    // An exception must not travel out through Qt's event loop, which does not support it. The
    // message that threw is given up and the next one is handled normally.
    try {
        handleMessage(reinterpret_cast<const uint8_t *>(message.constData()));
    } catch (const std::exception &) {
        LOG_WARN() << "dataReceived2 error";
    }
    ++m_readCount;
}

void pointercontrl::handleMessage(const uint8_t *message)
{
    if (!gTouchAble.load()) {
        m_messageLog->note(QByteArrayLiteral("touch event the gTouchAble is false"));
        return;
    }
    if (m_paused.load()) {
        m_messageLog->note(QByteArrayLiteral("touch event have pause mirror"));
        return;
    }
    const uint8_t type = message[0];
    const int count = ++m_messageCount;
    // The count covers only messages that passed the two gates above. The level is asked first so
    // that the text is not built when debug logging is off.
    if (count % 10 == 0 && logAdmits(LogLevel::Debug)) {
        m_messageLog->note("count " + QByteArray::number(count) +
                           " touch event msg.pe.type  : " + QByteArray::number(type) +
                           " button mask " + QByteArray::number(message[1]));
    }
    // The keyboard toggle is handled here, ahead of the routing below, so it works on this side
    // even when the remote service would receive the other keysyms. The discarded code is dropped
    // for this type only.
    if (type == RemoteInputType::Keysym) {
        const uint32_t code = be32(message + 4);
        if (code == kKeyboardToggle) {
            handleKeysym(message);
            return;
        }
        if (code == kDiscardedKeysym) {
            return;
        }
    }
    // Virtual keys are injected here whether or not the service runs, and they return before the
    // first-touch signal.
    if (type == RemoteInputType::VirtualKey) {
        handleVirtualKey(message);
        return;
    }
    // Emitted at most once, and only without the service, since the flag is cleared before the
    // signal goes out. Virtual keys, the toggle and the discarded keysym have returned by now and
    // do not count as a touch.
    if (!m_remoteServiceRunning && m_firstTouchPending) {
        LOG_DEBUG() << "point control first touch";
        m_firstTouchPending = false;
        emit signalFirstTouch();
    }
    // One of these is enough to inject here. With the service running and no extended screen in
    // use, a TapMouse message is forwarded, while TapMouseExtended is still handled locally.
    const bool local = extendedScreenInUse() || type == RemoteInputType::TapMouseExtended ||
                       type == RemoteInputType::TouchContactExtended || !m_remoteServiceRunning;
    if (!local) {
        forward(message);
        return;
    }
    switch (type) {
    case RemoteInputType::TapMouse:
    case RemoteInputType::TapMouseExtended:
        handleTapMouse(message);
        break;
    case RemoteInputType::Keysym:
        handleKeysym(message);
        break;
    case RemoteInputType::Character:
        handleCharacter(message);
        break;
    case RemoteInputType::TouchContact:
    case RemoteInputType::TouchContactExtended:
        handleTouchContact(message);
        break;
    case RemoteInputType::Mouse:
        handleMouse(message);
        break;
    default:
        break;
    }
}

// Sends the 8 bytes unchanged, one datagram for each configured port, so the other side decodes
// the same layout.
void pointercontrl::forward(const uint8_t *message)
{
    for (quint16 port : m_options.forwardPorts) {
        m_forwardSocket->writeDatagram(reinterpret_cast<const char *>(message), kMessageBytes,
                                       m_options.forwardAddress, port);
        m_forwardSocket->flush();
    }
}

// The extended types name the virtual screen themselves and win over the setting; other types
// follow the screen in use.
bool pointercontrl::useVirtualScreen(uint8_t type)
{
    if (type == RemoteInputType::TapMouseExtended ||
        type == RemoteInputType::TouchContactExtended) {
        return true;
    }
    return extendedScreenInUse();
}

bool pointercontrl::extendedScreenInUse()
{
    if (!m_extendScreen) {
        return false;
    }
    // The answer is kept until updateScreenWidget clears the flag, so a stream of pointer messages
    // does not query the monitors each time.
    if (!m_virtualPlaceKnown) {
        m_virtualPrimaryOrMissing = isVirtualMonitorPrimaryOrMissing();
        m_virtualPlaceKnown = true;
    }
    // A virtual monitor that is primary needs no special mapping, because mapPoint then reaches it
    // through the primary rectangle.
    return !m_virtualPrimaryOrMissing;
}

QPoint pointercontrl::mapPoint(uint8_t type, uint16_t x, uint16_t y)
{
    // Positions are whole pixels of the desktop, computed in 64 bits: the
    // injector clamps them to the X screen, which spans every monitor.
    if (useVirtualScreen(type)) {
        // The rectangle is fetched on first use and after a screen change. While either size is
        // zero it is fetched again for each point.
        if (m_virtualScreen[0] == 0 || m_virtualScreen[1] == 0) {
            int width = 0;
            int height = 0;
            int left = 0;
            int top = 0;
            getVirtualMonitorRect(width, height, left, top);
            m_virtualScreen[0] = width;
            m_virtualScreen[1] = height;
            m_virtualScreen[2] = left;
            m_virtualScreen[3] = top;
        }
        // Scales, then rounds by adding 0.5 and cutting off; the monitor's offset is added
        // afterwards. On a 2560x1440 monitor at left 1920, x = 960 gives 1280 and ends at 3200; y
        // = 540 gives 720 plus the top.
        const uint16_t vx = uint16_t(int64_t(double(x) * m_virtualScreen[0] / kDesignWidth + 0.5));
        const uint16_t vy = uint16_t(int64_t(double(y) * m_virtualScreen[1] / kDesignHeight + 0.5));
        return QPoint(int(int64_t(vx) + m_virtualScreen[2]), int(int64_t(vy) + m_virtualScreen[3]));
    }
    QRect primary = DisplayTopology::instance()->primaryRect();
    // Without a known primary monitor the injector's whole screen stands in, since an empty
    // rectangle would map every point to its corner.
    if (primary.isEmpty() && m_injector) {
        primary = m_injector->screenRect();
    }
    const float fx = float(x) * float(primary.width()) / float(kDesignWidth);
    const float fy = float(y) * float(primary.height()) / float(kDesignHeight);
    // Same rounding as above: x = 1 on a primary 1366 pixels wide gives 0.71, plus 0.5 is 1.21, so
    // pixel 1.
    const uint16_t px = uint16_t(int64_t(double(fx) + 0.5));
    const uint16_t py = uint16_t(int64_t(double(fy) + 0.5));
    return QPoint(int(int64_t(px) + primary.left()), int(int64_t(py) + primary.top()));
}

void pointercontrl::sendMouse(uint32_t flags, QPoint position, int32_t wheel)
{
    // A press pauses the cursor sender and a release resumes it. The lock is held across the call
    // so that setCursorSender cannot swap the sender out in the middle of it.
    if (flags & MouseFlag::AnyDown) {
        QMutexLocker lock(&m_inputMutex);
        if (m_cursorSender) {
            m_cursorSender->pauseSendMouse(true);
        }
    }
    if (flags & MouseFlag::AnyUp) {
        QMutexLocker lock(&m_inputMutex);
        if (m_cursorSender) {
            m_cursorSender->pauseSendMouse(false);
        }
    }
    MouseInput input;
    input.flags = flags;
    input.x = position.x();
    input.y = position.y();
    input.wheelDelta = wheel;
    m_injector->sendMouse(input);
}

void pointercontrl::handleMouse(const uint8_t *message)
{
    using namespace MouseFlag;
    const QPoint position = mapPoint(message[0], le16(message + 2), le16(message + 4));
    // The amount is unsigned on the wire, 0 to 65535; the direction comes from the action, which
    // is why WheelDown negates it.
    const int32_t amount = le16(message + 6);
    switch (message[1]) {
    case MouseAction::LeftDown:
        sendMouse(Absolute | Move | LeftDown, position, 0);
        break;
    case MouseAction::LeftUp:
        sendMouse(Absolute | Move | LeftUp, position, 0);
        break;
    case MouseAction::Move:
        sendMouse(Absolute | Move, position, 0);
        break;
    case MouseAction::RightDown:
        sendMouse(Absolute | Move | RightDown, position, 0);
        break;
    case MouseAction::RightUp:
        sendMouse(Absolute | Move | RightUp, position, 0);
        break;
    case MouseAction::WheelUp:
        sendMouse(Absolute | Move | Wheel, position, amount);
        break;
    case MouseAction::WheelDown:
        sendMouse(Absolute | Move | Wheel, position, -amount);
        break;
    default:
        break;
    }
}

void pointercontrl::handleTapMouse(const uint8_t *message)
{
    using namespace MouseFlag;
    const QPoint position = mapPoint(message[0], be16(message + 2), be16(message + 4));
    // Tap wheel amounts are scaled by 25 below, unlike those in handleMouse: an amount of 4
    // becomes 100 for WheelUp and -100 for WheelDown.
    const int32_t amount = be16(message + 6);
    switch (message[1]) {
    case TapMouseAction::LeftUp:
        sendMouse(Absolute | Move | LeftUp, position, 0);
        break;
    case TapMouseAction::LeftDown:
        sendMouse(Absolute | LeftDown, position, 0);
        break;
    case TapMouseAction::MiddleClick:
        // A click carries press and release flags in a single input, so no later message is needed
        // to let the button go.
        sendMouse(Absolute | MiddleDown | MiddleUp, position, 0);
        break;
    case TapMouseAction::Move:
        sendMouse(Absolute | Move, position, 0);
        break;
    case TapMouseAction::RightClick:
        sendMouse(Absolute | RightDown | RightUp, position, 0);
        break;
    case TapMouseAction::LeftClick:
        sendMouse(Absolute | LeftDown | LeftUp, position, 0);
        break;
    case TapMouseAction::WheelUp:
        sendMouse(Absolute | Wheel, position, 25 * amount);
        break;
    case TapMouseAction::WheelDown:
        sendMouse(Absolute | Wheel, position, -25 * amount);
        break;
    default:
        break;
    }
}

// Sends the first count entries of m_contacts. Both entries must have their flags set before a
// call with 2, since flags and positions persist between messages.
void pointercontrl::injectTouch(int count)
{
    m_injector->injectTouch(m_contacts, count);
}

void pointercontrl::handleTouchContact(const uint8_t *message)
{
    if (!m_injector->isAvailable()) {
        return; // no touch injection: contacts are dropped
    }
    const QPoint position = mapPoint(message[0], be16(message + 2), be16(message + 4));
    TouchContact &first = m_contacts[0];
    TouchContact &second = m_contacts[1];
    switch (message[1]) {
    case TouchAction::FirstDown: // end whatever was down, then start afresh
        // The lift goes out before setContact overwrites the entry, so the old contact ends where
        // it last was and not at the new position.
        first.pointerFlags = TouchFlag::Up;
        if (m_twoContacts) {
            second.pointerFlags = TouchFlag::Up;
            injectTouch(2);
            m_twoContacts = false;
        } else {
            injectTouch(1);
        }
        setContact(first, 0, position);
        first.pointerFlags = kTouchDown;
        injectTouch(1);
        // The flags stay at update after the press, so a following SecondDown reports the first
        // finger as held and does not press it again.
        first.pointerFlags = kTouchUpdate;
        injectTouch(1);
        break;
    case TouchAction::FirstUp:
        // With two fingers the contacts are lifted by SecondUp, so this only clears the flag.
        // After SecondUp has lifted both, another lift here would be for a contact that is already
        // gone.
        if (m_twoContacts) {
            m_twoContacts = false;
        } else {
            first.pointerFlags = TouchFlag::Up;
            injectTouch(1);
        }
        break;
    case TouchAction::FirstMove:
        first.x = position.x();
        first.y = position.y();
        // With two fingers down the new position is only stored; the next SecondMove sends both
        // contacts together.
        if (!m_twoContacts) {
            first.pointerFlags = kTouchUpdate;
            injectTouch(1);
        }
        break;
    case TouchAction::SecondDown:
        // Starts from a fresh entry so that nothing from an earlier second finger remains. Its id
        // 1 keeps it apart from the first finger, which has 0.
        second = TouchContact();
        setContact(second, 1, position);
        second.pointerFlags = kTouchDown;
        injectTouch(2);
        m_twoContacts = true;
        break;
    case TouchAction::SecondUp:
        // Lifts both fingers at once. m_twoContacts stays set until FirstUp or FirstDown, so a
        // FirstMove in between does not send an update for a lifted contact.
        first.pointerFlags = TouchFlag::Up;
        second.pointerFlags = TouchFlag::Up;
        injectTouch(2);
        break;
    case TouchAction::SecondMove:
        second.x = position.x();
        second.y = position.y();
        first.pointerFlags = kTouchUpdate;
        second.pointerFlags = kTouchUpdate;
        injectTouch(2);
        break;
    default:
        break;
    }
}

void pointercontrl::handleKeysym(const uint8_t *message)
{
    const uint32_t code = be32(message + 4);
    const bool down = message[1] != 0;
    if (code == kKeyboardToggle) {
        // Decides by asking whether the window is open, not from a remembered state, so closing
        // the keyboard by hand does not leave the toggle out of step.
        if (!m_injector->isOnScreenKeyboardWindowOpen()) {
            openOSKeyboard();
        } else {
            m_injector->closeOnScreenKeyboardWindow();
        }
        return;
    }
    KeyboardInput input;
    // In these two ranges a keysym equals its Latin-1 character code, which is also the Unicode
    // value: 0x41 is sent as the character A. Everything else needs the table, and codes it does
    // not hold are ignored.
    if ((code >= 0x20 && code <= 0x7E) || (code >= 0xA0 && code <= 0xFF)) {
        input.scanCode = uint16_t(code);
        input.flags = KeyFlag::Unicode | (down ? 0 : KeyFlag::KeyUp);
        m_injector->sendKeyboard(&input, 1);
        return;
    }
    const KeysymEntry *entry = KeysymTable::find(code);
    if (!entry) {
        return;
    }
    input.virtualKey = entry->virtualKey;
    input.flags = (entry->extended ? KeyFlag::ExtendedKey : 0) | (down ? 0 : KeyFlag::KeyUp);
    m_injector->sendKeyboard(&input, 1);
}

void pointercontrl::handleVirtualKey(const uint8_t *message)
{
    const uint32_t code = be32(message + 4);
    const bool down = message[1] != 0;
    if (code == 0) {
        return;
    }
    KeyboardInput input;
    // Codes 1 to 4095 are scan codes, passed on as they are. Higher ones hold a virtual key
    // shifted up by 4095: 4132 becomes 37, which lies in 33 to 40 and so gets the extended flag.
    if (code <= 0xFFF) {
        input.scanCode = uint16_t(code);
        input.flags = KeyFlag::ScanCode;
    } else {
        const uint16_t virtualKey = uint16_t(code - 4095);
        input.virtualKey = virtualKey;
        const bool extended = (virtualKey >= 33 && virtualKey <= 40) || virtualKey == 45 ||
                              virtualKey == 46 || (virtualKey >= 91 && virtualKey <= 93) ||
                              virtualKey == 111 || virtualKey == 163 || virtualKey == 165;
        input.flags = extended ? KeyFlag::ExtendedKey : 0;
    }
    if (!down) {
        input.flags |= KeyFlag::KeyUp;
    }
    m_injector->sendKeyboard(&input, 1);
}

void pointercontrl::handleCharacter(const uint8_t *message)
{
    // Only the low 16 bits of the code are used. The action byte is not read: one message yields
    // both the press and the release, sent together in that order.
    const uint16_t unit = uint16_t(be32(message + 4) & 0xFFFF);
    KeyboardInput inputs[2];
    inputs[0].scanCode = unit;
    inputs[0].flags = KeyFlag::Unicode;
    inputs[1].scanCode = unit;
    inputs[1].flags = KeyFlag::Unicode | KeyFlag::KeyUp;
    m_injector->sendKeyboard(inputs, 2);
}

void pointercontrl::openOSKeyboard()
{
    const uint32_t now = TickClock::now();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
    // it gives 512. A gap of exactly 2000 ms is still refused.
    if (uint32_t(now - m_lastKeyboardStart) <= kKeyboardRestartMs) {
        return;
    }
    if (m_injector->isOnScreenKeyboardRunning()) {
        m_messageLog->note(QByteArrayLiteral("the osk is running return running osk"));
        return;
    }
    // Recorded before the start and whatever its outcome, so repeated toggles cannot launch a
    // second keyboard while the first is still coming up.
    m_lastKeyboardStart = now;
    // No shell fallback: the keyboard is started directly or reported absent.
    m_injector->startOnScreenKeyboard();
}
