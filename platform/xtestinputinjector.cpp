#include "platform/inputinjector.h"

#include "core/loghub.h"
#include "core/unaskedbyteslog.h"
#include "platform/helperprocess.h"
#include "platform/inputkeytables.h"
#include "platform/x11display.h"
#include "platform/x11errortrap.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// XInput's macro of the same name as our flag.
#undef Absolute

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

InputInjector::~InputInjector() = default;

namespace
{

constexpr const char *kKeyboardProgram = "onboard";
constexpr const char *kKeyboardWindowClass = "Onboard";
// A character the layout lacks is typed through a spare key code that is
// given its keysym. X clients translate a key event by the keymap they hold
// when they read it, so a borrowed code is given another keysym only once
// no event through it has gone out for this long: a client that reads its
// events late still finds the character the code was typed with. Each
// remapping makes every client (a window manager regrabbing its keys above
// all) reload the keymap, so their lag grows with the rate of remappings:
// under metacity with compositing two seconds were not enough. Every spare
// code of the keymap is used, the least recently used first, so that text
// waits for this only when it holds more distinct characters outside the
// layout than there are spares.
constexpr std::chrono::milliseconds kBorrowedQuietTime{8000};
// X pointer buttons of the wheel.
constexpr unsigned kWheelUpButton = 4;
constexpr unsigned kWheelDownButton = 5;

// Key events go out at most this fast, a short burst above it. Each one the X
// server delivers to the focused window, often this client's own: injected as
// fast as the server takes them, a receiver's flood of characters outran the
// window's thread, whose backlog then held its quit signal for many seconds.
// Far above any typing; the thread waits, so the receiver's stream waits in
// TCP rather than any key being dropped.
constexpr int kKeyEventsPerSecond = 2000;
constexpr int kKeyEventBurst = 200;

// Paces events to a rate: take() waits until the next one may go.
class EventPace
{
public:
    EventPace(int perSecond, int burst)
        : m_interval(std::chrono::nanoseconds(std::chrono::seconds(1)) / perSecond),
          m_burst(m_interval * burst)
    {
    }

    // Returns once an event may go; `beforeWait` runs before a wait.
    template <typename Before> void take(Before beforeWait)
    {
        const auto now = std::chrono::steady_clock::now();
        // Unused time counts up to a burst, no further.
        m_next = std::max(m_next, now - m_burst);
        if (m_next > now) {
            beforeWait();
            std::this_thread::sleep_until(m_next);
        }
        m_next += m_interval;
    }

private:
    std::chrono::nanoseconds m_interval;
    std::chrono::nanoseconds m_burst;
    std::chrono::steady_clock::time_point m_next{};
};

struct XkbKeyboardDeleter {
    void operator()(XkbDescPtr keyboard) const { XkbFreeKeyboard(keyboard, 0, True); }
};

bool isHighSurrogate(uint16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(uint16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

class XTestInputInjector : public InputInjector
{
public:
    explicit XTestInputInjector(const QString &displayName)
    {
        const QByteArray name = displayName.toLocal8Bit();
        m_display.reset(XOpenDisplay(name.isEmpty() ? nullptr : name.constData()));
        if (!m_display) {
            LOG_WARN() << "InputInjector: cannot open the X display"
                       << (name.isEmpty() ? qgetenv("DISPLAY") : name);
            return;
        }
        int eventBase = 0;
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        if (!XTestQueryExtension(m_display.get(), &eventBase, &errorBase, &major, &minor)) {
            LOG_WARN() << "InputInjector: the X server has no XTest extension, input is dropped";
            m_display.reset();
            return;
        }
        // Our own events must not be held back by another client's grab.
        XTestGrabControl(m_display.get(), True);
        XDisplayKeycodes(m_display.get(), &m_minKeycode, &m_maxKeycode);
        loadKeyNames();
        watchKeymap();
        findXTestKeyboard();
        LOG_DEBUG() << "InputInjector: XTest" << major << "." << minor << "keycodes" << m_minKeycode
                    << "-" << m_maxKeycode;
    }

    ~XTestInputInjector() override
    {
        if (!m_display) {
            return;
        }
        releaseHeld();
        giveBackBorrowed();
    }

    bool isAvailable() const override { return m_display != nullptr; }

    QRect screenRect() override
    {
        if (!m_display) {
            return QRect();
        }
        // Asked afresh: RandR may resize the root while we run.
        Window root = 0;
        int x = 0;
        int y = 0;
        unsigned width = 0;
        unsigned height = 0;
        unsigned border = 0;
        unsigned depth = 0;
        if (!XGetGeometry(m_display.get(), DefaultRootWindow(m_display.get()), &root, &x, &y,
                          &width, &height, &border, &depth)) {
            return QRect(0, 0, DisplayWidth(m_display.get(), DefaultScreen(m_display.get())),
                         DisplayHeight(m_display.get(), DefaultScreen(m_display.get())));
        }
        return QRect(0, 0, int(width), int(height));
    }

    void sendMouse(const MouseInput &input) override
    {
        if (!m_display) {
            return;
        }
        Display *display = m_display.get();
        if (input.flags & MouseFlag::Move) {
            if (input.flags & MouseFlag::Absolute) {
                const QRect screen = screenRect();
                const int64_t x = std::clamp<int64_t>(input.x, screen.left(), screen.right());
                const int64_t y = std::clamp<int64_t>(input.y, screen.top(), screen.bottom());
                XTestFakeMotionEvent(display, -1, int(x), int(y), CurrentTime);
            } else {
                const int64_t limit = 1 << 16;
                XTestFakeRelativeMotionEvent(display, int(std::clamp(input.x, -limit, limit)),
                                             int(std::clamp(input.y, -limit, limit)), CurrentTime);
            }
        }
        // A press and a release in one record are a click: down first.
        struct ButtonStep {
            uint32_t flag;
            unsigned button;
            bool press;
        };
        static constexpr ButtonStep kSteps[] = {
            {MouseFlag::LeftDown, 1, true},   {MouseFlag::LeftUp, 1, false},
            {MouseFlag::RightDown, 3, true},  {MouseFlag::RightUp, 3, false},
            {MouseFlag::MiddleDown, 2, true}, {MouseFlag::MiddleUp, 2, false},
        };
        for (const ButtonStep &step : kSteps) {
            if (input.flags & step.flag) {
                fakeButton(step.button, step.press);
            }
        }
        if (input.flags & MouseFlag::Wheel) {
            wheel(input.wheelDelta);
        }
        XFlush(display);
    }

    void sendKeyboard(const KeyboardInput *inputs, int count) override
    {
        if (!m_display || !inputs) {
            return;
        }
        for (int i = 0; i < count; ++i) {
            sendKey(inputs[i]);
        }
        XFlush(m_display.get());
    }

    bool injectTouch(const TouchContact *contacts, int count) override
    {
        if (!m_display) {
            return false;
        }
        for (int i = 0; i < count; ++i) {
            const TouchContact &contact = contacts[i];
            if (contact.pointerId != 0) {
                continue; // only the first finger drives the pointer
            }
            if (contact.pointerFlags & TouchFlag::Down) {
                moveTo(contact.x, contact.y);
                if (!m_touchDown) {
                    fakeButton(1, true);
                    m_touchDown = true;
                }
            } else if (contact.pointerFlags & TouchFlag::Update) {
                if (m_touchDown) {
                    moveTo(contact.x, contact.y);
                }
            } else if (contact.pointerFlags & TouchFlag::Up) {
                if (m_touchDown) {
                    fakeButton(1, false);
                    m_touchDown = false;
                }
            }
        }
        XFlush(m_display.get());
        return true;
    }

    void stopWaiting() override
    {
        {
            const std::lock_guard<std::mutex> lock(m_stopMutex);
            m_stopWaiting = true;
        }
        m_stopCondition.notify_all();
    }

    bool isOnScreenKeyboardWindowOpen() override { return findKeyboardWindow() != 0; }

    bool closeOnScreenKeyboardWindow() override
    {
        const Window window = findKeyboardWindow();
        if (!window) {
            return false;
        }
        Display *display = m_display.get();
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        X11ErrorTrap trap(display);
        XSendEvent(display, window, False, NoEventMask, &event);
        // The window may have gone in between: then there is nothing to close.
        return !trap.failed();
    }

    bool isOnScreenKeyboardRunning() override
    {
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString &entry : entries) {
            bool isPid = false;
            entry.toInt(&isPid);
            if (!isPid) {
                continue;
            }
            QFile comm(QStringLiteral("/proc/") + entry + QStringLiteral("/comm"));
            if (comm.open(QIODevice::ReadOnly) &&
                comm.read(64).trimmed().toLower() == kKeyboardProgram) {
                return true;
            }
        }
        return false;
    }

    bool startOnScreenKeyboard() override
    {
        const QString program =
            QStandardPaths::findExecutable(QString::fromLatin1(kKeyboardProgram));
        if (program.isEmpty()) {
            LOG_INFO() << "InputInjector: no on-screen keyboard installed (" << kKeyboardProgram
                       << "not found)";
            return false;
        }
        if (!HelperProcess::startDetached(program)) {
            LOG_WARN() << "InputInjector: the on-screen keyboard did not start:" << program;
            return false;
        }
        return true;
    }

private:
    using Clock = std::chrono::steady_clock;

    struct Borrowed {
        int keycode;
        KeySym keysym;
        Clock::time_point lastUse; // of the last event typed through it
        bool repeated;             // before it was borrowed
    };

    void moveTo(int64_t x, int64_t y)
    {
        const QRect screen = screenRect();
        XTestFakeMotionEvent(
            m_display.get(), -1, int(std::clamp<int64_t>(x, screen.left(), screen.right())),
            int(std::clamp<int64_t>(y, screen.top(), screen.bottom())), CurrentTime);
    }

    void fakeButton(unsigned button, bool press)
    {
        XTestFakeButtonEvent(m_display.get(), button, press ? True : False, CurrentTime);
    }

    // Wheel units to button clicks: 120 a notch, the rest kept for the next
    // event in the same direction.
    void wheel(int32_t delta)
    {
        if ((m_wheelRemainder > 0 && delta < 0) || (m_wheelRemainder < 0 && delta > 0)) {
            m_wheelRemainder = 0;
        }
        m_wheelRemainder += delta;
        const int64_t notches = m_wheelRemainder / kWheelDelta;
        m_wheelRemainder -= notches * kWheelDelta;
        const unsigned button = notches > 0 ? kWheelUpButton : kWheelDownButton;
        for (int64_t i = 0; i < (notches > 0 ? notches : -notches); ++i) {
            fakeButton(button, true);
            fakeButton(button, false);
        }
    }

    void sendKey(const KeyboardInput &input)
    {
        const bool press = !(input.flags & KeyFlag::KeyUp);
        if (input.flags & KeyFlag::Unicode) {
            sendUnicodeUnit(input.scanCode, press);
            return;
        }
        if (input.flags & KeyFlag::ScanCode) {
            const int keycode = keycodeForScanCode(input.scanCode);
            if (keycode) {
                fakeKey(keycode, press);
            }
            return;
        }
        const uint32_t keysym = InputKeyTables::keysymForVirtualKey(
            input.virtualKey, (input.flags & KeyFlag::ExtendedKey) != 0);
        if (!keysym) {
            // A receiver may send such keys without end: a few lines a
            // second.
            m_unknownKeys.note(QByteArray::number(input.virtualKey));
            return;
        }
        sendKeysym(keysym, press);
    }

    void sendUnicodeUnit(uint16_t unit, bool press)
    {
        uint32_t codePoint = unit;
        if (isHighSurrogate(unit)) {
            // The character comes with the low half.
            if (press) {
                m_pendingHighSurrogate = unit;
            }
            return;
        }
        if (isLowSurrogate(unit)) {
            if (press) {
                if (!m_pendingHighSurrogate) {
                    return; // half a character
                }
                m_lastJoined = 0x10000u + ((uint32_t(m_pendingHighSurrogate) - 0xD800u) << 10) +
                               (uint32_t(unit) - 0xDC00u);
                m_pendingHighSurrogate = 0;
            }
            if (!m_lastJoined) {
                return;
            }
            codePoint = m_lastJoined;
        } else if (press) {
            m_pendingHighSurrogate = 0;
        }
        const uint32_t keysym = InputKeyTables::keysymForCodePoint(codePoint);
        if (!keysym) {
            return;
        }
        typeCharacter(codePoint, keysym, press);
    }

    // A character goes down through the key that gives it as programs read
    // it under the keyboard's state now (Caps Lock, a held Shift, the active
    // group), with Shift or the third-level shift pressed around it where
    // that gives it, so its key code never changes meaning; only a character
    // that no key gives is typed through a borrowed code. It comes up
    // through the same key.
    void typeCharacter(uint32_t codePoint, uint32_t keysym, bool press)
    {
        if (!press) {
            const auto typed = m_typedKeys.find(codePoint);
            if (typed != m_typedKeys.end()) {
                const int keycode = typed.value();
                m_typedKeys.erase(typed);
                fakeKey(keycode, false);
            }
            return;
        }
        takeTheKeyboard();
        LayoutKey key = layoutKey(codePoint, keysym);
        if (!key.keycode) {
            const int borrowed = borrowKeycode(keysym, m_layout != nullptr);
            if (!borrowed) {
                return;
            }
            // A letter borrowed under Caps Lock goes down with Shift.
            key = layoutKey(codePoint, keysym);
            if (key.keycode != borrowed) {
                key = LayoutKey{};
                key.keycode = borrowed;
            }
        }
        for (int i = 0; i < key.modifierCount; ++i) {
            fakeKey(key.modifiers[i], true);
        }
        fakeKey(key.keycode, true);
        for (int i = key.modifierCount - 1; i >= 0; --i) {
            fakeKey(key.modifiers[i], false);
        }
        m_typedKeys.insert(codePoint, key.keycode);
    }

    // A key whose first level is the keysym, else a borrowed key code.
    void sendKeysym(uint32_t keysym, bool press)
    {
        int keycode = baseKeycode(keysym);
        if (!keycode) {
            keycode = press ? borrowKeycode(keysym) : borrowedKeycode(keysym);
        }
        if (keycode) {
            fakeKey(keycode, press);
        }
    }

    void fakeKey(int keycode, bool press)
    {
        // What is queued goes out before a wait, not after it.
        m_keyPace.take([this] { XFlush(m_display.get()); });
        XTestFakeKeyEvent(m_display.get(), unsigned(keycode), press ? True : False, CurrentTime);
        const int borrowed = borrowedIndex(keycode);
        if (borrowed >= 0) {
            m_borrowed[size_t(borrowed)].lastUse = Clock::now();
        }
        if (press) {
            m_held.push_back(keycode);
        } else {
            m_held.erase(std::remove(m_held.begin(), m_held.end(), keycode), m_held.end());
        }
    }

    // Keys we pressed and never released are released when we go, so that a
    // session that ends mid-chord leaves no key stuck down.
    void releaseHeld()
    {
        std::vector<int> held = m_held;
        std::sort(held.begin(), held.end());
        held.erase(std::unique(held.begin(), held.end()), held.end());
        for (int keycode : held) {
            XTestFakeKeyEvent(m_display.get(), unsigned(keycode), False, CurrentTime);
        }
        if (m_touchDown) {
            fakeButton(1, false);
        }
        XSync(m_display.get(), False);
    }

    // The server's keymap, read afresh: the layout may change while we run.
    struct Keymap {
        X11FreePtr<KeySym> symbols;
        int perKeycode = 0;
        KeySym at(int keycode, int column) const
        {
            return symbols.get()[(keycode - minKeycode) * perKeycode + column];
        }
        int minKeycode = 0;
    };

    bool readKeymap(Keymap *keymap)
    {
        const int count = m_maxKeycode - m_minKeycode + 1;
        if (count <= 0) {
            return false;
        }
        keymap->minKeycode = m_minKeycode;
        keymap->symbols.reset(XGetKeyboardMapping(m_display.get(), KeyCode(m_minKeycode), count,
                                                  &keymap->perKeycode));
        return keymap->symbols && keymap->perKeycode > 0;
    }

    int baseKeycode(uint32_t keysym)
    {
        Keymap keymap;
        if (!readKeymap(&keymap)) {
            return 0;
        }
        for (int keycode = m_minKeycode; keycode <= m_maxKeycode; ++keycode) {
            if (keymap.at(keycode, 0) == keysym) {
                return keycode;
            }
        }
        return 0;
    }

    int borrowedKeycode(uint32_t keysym) const
    {
        for (const Borrowed &borrowed : m_borrowed) {
            if (borrowed.keysym == keysym) {
                return borrowed.keycode;
            }
        }
        return 0;
    }

    // A key code that now types keysym and only it: one already borrowed
    // for it, a spare one, or the least recently used borrowed one once it
    // has been quiet long enough. `layoutLacksIt`: the keymap just read has
    // no key for it, so a code borrowed for it has lost its keysym (a new
    // layout) and gets it again.
    int borrowKeycode(uint32_t keysym, bool layoutLacksIt = false)
    {
        int keycode = borrowedKeycode(keysym);
        if (keycode && !layoutLacksIt) {
            return keycode;
        }
        Keymap keymap;
        if (!readKeymap(&keymap)) {
            return 0;
        }
        if (keycode) {
            // Remapped to the keysym it stood for: no event can change meaning.
        } else if ((keycode = spareKeycode(keymap))) {
            m_borrowed.push_back({keycode, NoSymbol, Clock::time_point(), repeats(keycode)});
            // No physical key behind it, and the receiver sends its own
            // repeats: the server must not repeat it while a busy moment
            // holds back its release.
            setAutoRepeat(keycode, false);
        } else {
            if (m_borrowed.empty()) {
                if (!m_reportedNoSpare) {
                    m_reportedNoSpare = true;
                    LOG_WARN() << "InputInjector: the keymap has no free key code, characters "
                                  "outside the layout are dropped";
                }
                return 0;
            }
            Borrowed &oldest = leastRecentlyUsed();
            keycode = oldest.keycode;
            if (std::find(m_held.begin(), m_held.end(), keycode) != m_held.end()) {
                fakeKey(keycode, false); // every spare is held down: free the oldest
            }
            XFlush(m_display.get());
            std::unique_lock<std::mutex> lock(m_stopMutex);
            if (m_stopCondition.wait_until(lock, oldest.lastUse + kBorrowedQuietTime,
                                           [this] { return m_stopWaiting; })) {
                return 0;
            }
        }
        X11ErrorTrap trap(m_display.get());
        giveKeysym(keycode, KeySym(keysym), keymap);
        m_layoutStale = true;
        if (trap.failed()) {
            LOG_WARN() << "InputInjector: remapping key code" << keycode << "failed, X error"
                       << trap.errorCode();
            return 0;
        }
        m_borrowed[size_t(borrowedIndex(keycode))].keysym = keysym;
        announceKeyboardState();
        return keycode;
    }

    // Gives keycode keysym alone, through the core protocol: the server
    // makes it a key whose type uses Shift only, and programs apply Caps
    // Lock to it themselves, which changes nothing but a lower-case letter.
    // Under Caps Lock such a letter goes through XKB instead, as a letter
    // key of its own: the letter and its upper case on a type that uses
    // Shift and Lock, typed with both, as the layout's letters are (GTK
    // upper-cases a key that gives the letter at both levels).
    void giveKeysym(int keycode, KeySym keysym, const Keymap &keymap)
    {
        KeySym lower = NoSymbol;
        KeySym upper = NoSymbol;
        XConvertCase(keysym, &lower, &upper);
        if (upper != keysym && lockInForce()) {
            // With the server's part, which a resize of the key touches.
            std::unique_ptr<XkbDescRec, XkbKeyboardDeleter> xkb(
                XkbGetMap(m_display.get(), XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask,
                          XkbUseCoreKbd));
            int types[XkbNumKbdGroups] = {XkbAlphabeticIndex};
            XkbMapChangesRec changes{};
            if (xkb && xkb->map && xkb->server && xkb->map->num_types > XkbAlphabeticIndex &&
                XkbChangeTypesOfKey(xkb.get(), keycode, 1, XkbGroup1Mask, types, &changes) ==
                    Success &&
                XkbKeyNumSyms(xkb.get(), keycode) >= 2) {
                KeySym *symbols = XkbKeySymsPtr(xkb.get(), keycode);
                symbols[0] = keysym;
                symbols[1] = upper;
                changes.changed = XkbKeySymsMask;
                changes.first_key_sym = KeyCode(keycode);
                changes.num_key_syms = 1;
                XkbChangeMap(m_display.get(), xkb.get(), &changes);
                return;
            }
        }
        std::vector<KeySym> row(size_t(keymap.perKeycode), keysym);
        XChangeKeyboardMapping(m_display.get(), keycode, keymap.perKeycode, row.data(), 1);
    }

    bool lockInForce()
    {
        XkbStateRec state{};
        return m_xkbEventBase >= 0 &&
               XkbGetState(m_display.get(), XkbUseCoreKbd, &state) == Success &&
               (state.mods & LockMask);
    }

    // Qt's programs reload the keymap at each change of it and then take
    // the keyboard for one with nothing held, no lock and the first group,
    // until the state next changes: a held Shift, Caps Lock or the second
    // layout is lost for every key after. A latch that is taken back at
    // once changes the state and leaves it as it was; each state event
    // carries the whole state, which they then read.
    void announceKeyboardState()
    {
        XkbStateRec state{};
        if (m_xkbEventBase < 0 || XkbGetState(m_display.get(), XkbUseCoreKbd, &state) != Success ||
            (state.mods == 0 && state.group == 0)) {
            return;
        }
        // A modifier in force already (its latch changes nothing a key
        // reads), else one no key sets; never one the person has latched.
        unsigned free = state.mods & ~unsigned(state.latched_mods);
        if (!free) {
            free = m_unusedModifier & ~unsigned(state.latched_mods);
        }
        const unsigned modifier = free & (~free + 1);
        if (!modifier) {
            return;
        }
        XkbLatchModifiers(m_display.get(), XkbUseCoreKbd, modifier, modifier);
        XkbLatchModifiers(m_display.get(), XkbUseCoreKbd, modifier, 0);
        XFlush(m_display.get());
    }

    // The keys of the PC's own keyboard and ours come from two devices
    // behind the one keyboard, and at the first key from the other one the
    // server announces a new keyboard: Qt's programs then reload the keymap
    // and forget its state as at a remap, for that key already. When the
    // state is more than the bare keyboard's and the last key came from
    // elsewhere, a key without any symbol goes first (programs read nothing
    // from it), and the state is announced again.
    void takeTheKeyboard()
    {
        XkbStateRec state{};
        if (!m_xtestKeyboard || m_xkbEventBase < 0 ||
            XkbGetState(m_display.get(), XkbUseCoreKbd, &state) != Success ||
            (state.mods == 0 && state.group == 0) || keyboardSource() == m_xtestKeyboard) {
            return;
        }
        Keymap keymap;
        const int keycode = readKeymap(&keymap) ? spareKeycode(keymap) : 0;
        if (!keycode) {
            return;
        }
        fakeKey(keycode, true);
        fakeKey(keycode, false);
        XSync(m_display.get(), False);
        announceKeyboardState();
    }

    // XInput 2's device of our XTest key events, and the keyboard it is
    // attached to; 0 when the server has no XInput 2.
    void findXTestKeyboard()
    {
        Display *display = m_display.get();
        int opcode = 0;
        int event = 0;
        int error = 0;
        int major = 2;
        int minor = 0;
        if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
            XIQueryVersion(display, &major, &minor) != Success || major < 2) {
            return;
        }
        int count = 0;
        XIDeviceInfo *devices = XIQueryDevice(display, XIAllDevices, &count);
        for (int i = 0; devices && i < count; ++i) {
            if (devices[i].use == XISlaveKeyboard && devices[i].name &&
                qstrcmp(devices[i].name, "Virtual core XTEST keyboard") == 0) {
                m_xtestKeyboard = devices[i].deviceid;
                m_masterKeyboard = devices[i].attachment;
            }
        }
        if (devices) {
            XIFreeDeviceInfo(devices);
        }
    }

    // The device whose keys the keyboard took last.
    int keyboardSource()
    {
        int count = 0;
        X11ErrorTrap trap(m_display.get());
        XIDeviceInfo *device = XIQueryDevice(m_display.get(), m_masterKeyboard, &count);
        int source = 0;
        for (int i = 0; device && count == 1 && i < device->num_classes; ++i) {
            if (device->classes[i]->type == XIKeyClass) {
                source = device->classes[i]->sourceid;
            }
        }
        if (device) {
            XIFreeDeviceInfo(device);
        }
        return source;
    }

    // A key code without any symbol, from the top of the range where layouts
    // leave gaps; 0 when none is left.
    int spareKeycode(const Keymap &keymap) const
    {
        for (int candidate = m_maxKeycode; candidate >= m_minKeycode; --candidate) {
            if (borrowedIndex(candidate) >= 0) {
                continue;
            }
            bool empty = true;
            for (int column = 0; column < keymap.perKeycode; ++column) {
                empty = empty && keymap.at(candidate, column) == NoSymbol;
            }
            if (empty) {
                return candidate;
            }
        }
        return 0;
    }

    // The borrowed code used longest ago, preferring one that is not held.
    Borrowed &leastRecentlyUsed()
    {
        auto isHeld = [this](const Borrowed &borrowed) {
            return std::find(m_held.begin(), m_held.end(), borrowed.keycode) != m_held.end();
        };
        auto oldest = m_borrowed.end();
        for (auto it = m_borrowed.begin(); it != m_borrowed.end(); ++it) {
            if (oldest == m_borrowed.end() || (isHeld(*oldest) && !isHeld(*it)) ||
                (isHeld(*oldest) == isHeld(*it) && it->lastUse < oldest->lastUse)) {
                oldest = it;
            }
        }
        return *oldest;
    }

    bool repeats(int keycode)
    {
        XKeyboardState state{};
        XGetKeyboardControl(m_display.get(), &state);
        return keycode >= 0 && keycode < 256 &&
               ((state.auto_repeats[keycode / 8] >> (keycode % 8)) & 1);
    }

    void setAutoRepeat(int keycode, bool on)
    {
        XKeyboardControl control{};
        control.key = keycode;
        control.auto_repeat_mode = on ? AutoRepeatModeOn : AutoRepeatModeOff;
        XChangeKeyboardControl(m_display.get(), KBKey | KBAutoRepeatMode, &control);
    }

    // The borrowed codes go back to the layout, so that the next session
    // finds its spares again.
    void giveBackBorrowed()
    {
        if (m_borrowed.empty()) {
            return;
        }
        X11ErrorTrap trap(m_display.get());
        for (const Borrowed &borrowed : m_borrowed) {
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(m_display.get(), borrowed.keycode, 1, &none, 1);
            setAutoRepeat(borrowed.keycode, borrowed.repeated);
        }
        XSync(m_display.get(), False);
        announceKeyboardState();
        XSync(m_display.get(), False);
    }

    // Keymap changes (a new layout, our own remaps) mark the layout for a
    // fresh read; the events arrive on our own connection.
    void watchKeymap()
    {
        Display *display = m_display.get();
        int opcode = 0;
        int error = 0;
        int major = XkbMajorVersion;
        int minor = XkbMinorVersion;
        if (!XkbQueryExtension(display, &opcode, &m_xkbEventBase, &error, &major, &minor)) {
            m_xkbEventBase = -1;
            return;
        }
        const unsigned long events = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        XkbSelectEvents(display, XkbUseCoreKbd, events, events);
    }

    XkbDescPtr layout()
    {
        if (m_xkbEventBase < 0) {
            return nullptr;
        }
        Display *display = m_display.get();
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MappingNotify || event.type == m_xkbEventBase) {
                m_layoutStale = true;
            }
        }
        if (m_layoutStale || !m_layout) {
            m_layout.reset(XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd));
            m_layoutStale = false;
            findModifierKeys();
        }
        return m_layout.get();
    }

    // The layout's Shift and third-level shift keys, the modifiers they set,
    // and a modifier no key sets.
    void findModifierKeys()
    {
        XkbDescPtr xkb = m_layout.get();
        m_shiftKeycode = 0;
        m_level3Keycode = 0;
        m_level3Mask = 0;
        unsigned used = 0;
        for (int keycode = xkb ? xkb->min_key_code : 1; xkb && keycode <= xkb->max_key_code;
             ++keycode) {
            const unsigned modifiers = xkb->map->modmap ? xkb->map->modmap[keycode] : 0;
            used |= modifiers;
            if (!modifiers || XkbKeyNumSyms(xkb, keycode) < 1) {
                continue;
            }
            const KeySym first = XkbKeySymsPtr(xkb, keycode)[0];
            if (first == XK_Shift_L && !m_shiftKeycode && (modifiers & ShiftMask)) {
                m_shiftKeycode = keycode;
            } else if (first == XK_ISO_Level3_Shift && !m_level3Keycode) {
                m_level3Keycode = keycode;
                m_level3Mask = modifiers;
            }
        }
        m_unusedModifier = 0;
        for (unsigned mask = Mod1Mask; mask <= Mod5Mask && xkb; mask <<= 1) {
            if (!(used & mask)) {
                m_unusedModifier = mask;
                break;
            }
        }
    }

    struct LayoutKey {
        int keycode = 0;
        // Pressed around the key, in order: Shift, the third-level shift.
        int modifiers[2] = {0, 0};
        int modifierCount = 0;
    };

    // The keysym a program reads from keycode under a core state: the
    // key's level there, upper-cased under Caps Lock when the key's type
    // leaves Lock unused, as Xlib's and GTK's lookups and libxkbcommon do.
    static KeySym readKeysym(XkbDescPtr xkb, int keycode, unsigned core)
    {
        KeySym produced = NoSymbol;
        unsigned consumed = 0;
        if (!XkbTranslateKeyCode(xkb, KeyCode(keycode), core, &consumed, &produced)) {
            return NoSymbol;
        }
        if (core & ~consumed & LockMask) {
            KeySym lower = NoSymbol;
            KeySym upper = NoSymbol;
            XConvertCase(produced, &lower, &upper);
            produced = upper;
        }
        return produced;
    }

    // The key that types the character under the modifiers and group in
    // force now, else one that types it with Shift, the third-level shift
    // or both added. Keys are compared by the character they type: a layout
    // gives letters by legacy keysyms (Cyrillic_a, EuroSign), the receiver's
    // text comes as Unicode.
    LayoutKey layoutKey(uint32_t codePoint, uint32_t keysym)
    {
        XkbDescPtr xkb = layout();
        XkbStateRec state{};
        if (!xkb || XkbGetState(m_display.get(), XkbUseCoreKbd, &state) != Success) {
            return {};
        }
        const unsigned mods = state.mods;
        const bool canShift = m_shiftKeycode && !(mods & ShiftMask);
        const bool canLevel3 = m_level3Keycode && m_level3Mask && !(mods & m_level3Mask);
        LayoutKey additions[4];
        unsigned masks[4] = {0, 0, 0, 0};
        int count = 1;
        if (canShift) {
            masks[count] = ShiftMask;
            additions[count].modifiers[0] = m_shiftKeycode;
            additions[count++].modifierCount = 1;
        }
        if (canLevel3) {
            masks[count] = m_level3Mask;
            additions[count].modifiers[0] = m_level3Keycode;
            additions[count++].modifierCount = 1;
        }
        if (canShift && canLevel3) {
            masks[count] = ShiftMask | m_level3Mask;
            additions[count].modifiers[0] = m_shiftKeycode;
            additions[count].modifiers[1] = m_level3Keycode;
            additions[count++].modifierCount = 2;
        }
        for (int i = 0; i < count; ++i) {
            const unsigned core = XkbBuildCoreState(mods | masks[i], state.group);
            for (int keycode = xkb->min_key_code; keycode <= xkb->max_key_code; ++keycode) {
                const KeySym produced = readKeysym(xkb, keycode, core);
                if (produced != NoSymbol &&
                    (produced == KeySym(keysym) ||
                     InputKeyTables::codePointOfKeysym(uint32_t(produced)) == codePoint)) {
                    LayoutKey key = additions[i];
                    key.keycode = keycode;
                    return key;
                }
            }
        }
        return {};
    }

    int borrowedIndex(int keycode) const
    {
        for (size_t i = 0; i < m_borrowed.size(); ++i) {
            if (m_borrowed[i].keycode == keycode) {
                return int(i);
            }
        }
        return -1;
    }

    // Key codes by XKB key name, read once; scan codes name keys by place.
    void loadKeyNames()
    {
        Display *display = m_display.get();
        int major = XkbMajorVersion;
        int minor = XkbMinorVersion;
        int opcode = 0;
        int event = 0;
        int error = 0;
        if (!XkbQueryExtension(display, &opcode, &event, &error, &major, &minor)) {
            LOG_DEBUG() << "InputInjector: no XKB, scan codes map as evdev codes";
            return;
        }
        std::unique_ptr<XkbDescRec, XkbKeyboardDeleter> keyboard(
            XkbGetMap(display, 0, XkbUseCoreKbd));
        if (!keyboard || XkbGetNames(display, XkbKeyNamesMask, keyboard.get()) != Success ||
            !keyboard->names || !keyboard->names->keys) {
            LOG_DEBUG() << "InputInjector: no XKB key names, scan codes map as evdev codes";
            return;
        }
        for (int keycode = keyboard->min_key_code; keycode <= keyboard->max_key_code; ++keycode) {
            const char *name = keyboard->names->keys[keycode].name;
            const QByteArray text(name, int(qstrnlen(name, XkbKeyNameLength)));
            if (!text.isEmpty() && !m_keyNames.contains(text)) {
                m_keyNames.insert(text, keycode);
            }
        }
    }

    int keycodeForScanCode(uint16_t scanCode) const
    {
        const char *name = InputKeyTables::xkbKeyNameForScanCode(scanCode);
        if (!name) {
            return 0;
        }
        if (!m_keyNames.isEmpty()) {
            return m_keyNames.value(QByteArray(name), 0);
        }
        // Linux input codes equal the set-1 make codes for these keys; X adds 8.
        const int keycode = int(scanCode) + 8;
        return keycode >= m_minKeycode && keycode <= m_maxKeycode ? keycode : 0;
    }

    // The on-screen keyboard's top-level window (or its client window below a
    // window manager's frame); 0 when there is none.
    Window findKeyboardWindow()
    {
        if (!m_display) {
            return 0;
        }
        Display *display = m_display.get();
        X11ErrorTrap trap(display);
        const Window root = DefaultRootWindow(display);
        std::vector<Window> level = children(root);
        for (int depth = 0; depth < 2; ++depth) {
            std::vector<Window> next;
            for (Window window : level) {
                if (hasKeyboardClass(window)) {
                    return window;
                }
                if (depth == 0) {
                    const std::vector<Window> inner = children(window);
                    next.insert(next.end(), inner.begin(), inner.end());
                }
            }
            level.swap(next);
        }
        return 0;
    }

    std::vector<Window> children(Window parent)
    {
        Window root = 0;
        Window parentOut = 0;
        Window *list = nullptr;
        unsigned count = 0;
        std::vector<Window> result;
        const bool ok = XQueryTree(m_display.get(), parent, &root, &parentOut, &list, &count);
        const X11FreePtr<Window> owner(list);
        if (ok && list) {
            result.assign(list, list + count);
        }
        return result;
    }

    bool hasKeyboardClass(Window window)
    {
        XClassHint hint{};
        if (!XGetClassHint(m_display.get(), window, &hint)) {
            return false;
        }
        const X11FreePtr<char> name(hint.res_name);
        const X11FreePtr<char> windowClass(hint.res_class);
        return windowClass && qstrcmp(windowClass.get(), kKeyboardWindowClass) == 0;
    }

    X11DisplayPtr m_display;
    int m_minKeycode = 8;
    int m_maxKeycode = 255;
    QHash<QByteArray, int> m_keyNames;
    std::vector<Borrowed> m_borrowed;
    std::unique_ptr<XkbDescRec, XkbKeyboardDeleter> m_layout;
    bool m_layoutStale = true;
    int m_xkbEventBase = -1;
    int m_shiftKeycode = 0;
    int m_xtestKeyboard = 0;
    int m_masterKeyboard = 0;
    int m_level3Keycode = 0;
    unsigned m_level3Mask = 0;
    unsigned m_unusedModifier = 0;
    std::mutex m_stopMutex;
    std::condition_variable m_stopCondition;
    bool m_stopWaiting = false;
    // Characters down, by code point: the key each went down through.
    QHash<uint32_t, int> m_typedKeys;
    bool m_reportedNoSpare = false;
    std::vector<int> m_held;
    int64_t m_wheelRemainder = 0;
    bool m_touchDown = false;
    uint16_t m_pendingHighSurrogate = 0;
    uint32_t m_lastJoined = 0;
    EventPace m_keyPace{kKeyEventsPerSecond, kKeyEventBurst};
    UnaskedBytesLog m_unknownKeys{"InputInjector: no key for virtual key", LogLevel::Debug};
};

} // namespace

std::unique_ptr<InputInjector> createXTestInputInjector(const QString &displayName)
{
    return std::make_unique<XTestInputInjector>(displayName);
}
