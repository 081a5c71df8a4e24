#include "mainwindow/keyboardowner.h"

#include "platform/keyboardholder.h"
#include "platform/windowfront.h"
#include "platform/windowgeometry.h"
#include "uikit/lastwindowkeeper.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <QX11Info>

#include <algorithm>
#include <utility>

namespace
{
constexpr int kStepMs = 50;
// Long enough for a loaded manager to minimise; one that says it minimises
// and never does has the keyboard handed over after it.
constexpr int kMaxSteps = 60;
// How long a manager is given to hand the keyboard on as asked; one that
// keeps it in the main window (dwm hands it only where the pointer goes)
// leaves the person in the client.
constexpr int kKeptMs = 1000;
// The stop's pop to front: above every window for this long.
constexpr int kTopmostReleaseMs = 1000;
// How long after the last question closed the keyboard goes back to the
// main window.
constexpr int kGiveBackMs = 200;
// How many steps after that the client leaves the give-back to a busy
// manager before it asks for the main window itself.
constexpr int kGiveBackLooks = 16;
// A window shown without the keyboard refuses it until the manager has had
// it on screen for this many steps (a loaded manager decides late), or for
// the most steps at all; a press into it ends the refusal at once.
constexpr int kRefuseShownSteps = 20;
constexpr int kMaxRefuseSteps = 80;
} // namespace

KeyboardOwner::KeyboardOwner(QWidget *mainWindow, QWidget *castingBar,
                             std::function<void()> pageFocus)
    : QObject(mainWindow), m_main(mainWindow), m_bar(castingBar), m_pageFocus(std::move(pageFocus)),
      m_wait(new QTimer(this)), m_kept(new QTimer(this)), m_refuse(new QTimer(this)),
      m_giveBack(new QTimer(this))
{
    m_refuse->setInterval(kStepMs);
    connect(m_refuse, &QTimer::timeout, this, &KeyboardOwner::refuseStep);
    m_wait->setInterval(kStepMs);
    connect(m_wait, &QTimer::timeout, this, &KeyboardOwner::step);
    m_giveBack->setSingleShot(true);
    connect(m_giveBack, &QTimer::timeout, this, &KeyboardOwner::giveBackAfterQuestions);
    m_kept->setSingleShot(true);
    m_kept->setInterval(kKeptMs);
    connect(m_kept, &QTimer::timeout, this, &KeyboardOwner::checkKept);
    mainWindow->installEventFilter(this);
    if (castingBar) {
        castingBar->installEventFilter(this);
    }
    // Every window of the client: a question is any of them that opens.
    qApp->installEventFilter(this);

    auto *watch = new ActiveWindowWatch(this);
    connect(watch, &ActiveWindowWatch::activeWindowChanged, this, &KeyboardOwner::noteActiveWindow);
    noteActiveWindow(KeyboardHolder::activeWindow());
    // Where no manager tells the active window, the keyboard's holder is
    // read as the client's windows lose it.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *now) {
        if (!now && !KeyboardHolder::managerRuns()) {
            noteActiveWindow(holder());
        }
    });
}

KeyboardOwner::~KeyboardOwner()
{
    if (qApp) {
        qApp->removeEventFilter(this);
    }
}

quintptr KeyboardOwner::holder() const
{
    return KeyboardHolder::holder();
}

bool KeyboardOwner::isOurs(quintptr window) const
{
    return window != 0 && KeyboardHolder::isOwnWindow(window);
}

KeyboardOwner::Where KeyboardOwner::where() const
{
    const quintptr now = holder();
    if (now == 0) {
        return Where::Nowhere;
    }
    return isOurs(now) ? Where::Client : Where::Elsewhere;
}

void KeyboardOwner::noteActiveWindow(quintptr window)
{
    leaveAboveLayer(window);
    if (window != 0 && !isOurs(window) && KeyboardHolder::isViewable(window)) {
        m_lastOther = window;
    }
}

KeyboardOwner::Target KeyboardOwner::lastOtherOr(Target::Kind fallback) const
{
    Target target;
    if (m_lastOther != 0 && KeyboardHolder::isViewable(m_lastOther)) {
        target.kind = Target::Window;
        target.window = m_lastOther;
    } else {
        target.kind = fallback;
    }
    return target;
}

bool KeyboardOwner::mayMoveFocus()
{
    if (m_main && m_main->isMinimized()) {
        m_pageFocusPending = true;
        return false;
    }
    return true;
}

void KeyboardOwner::castAsked(CastRoad road)
{
    m_asked = road;
}

void KeyboardOwner::castStarted()
{
    m_road = std::exchange(m_asked, CastRoad::Person);
}

void KeyboardOwner::bringCastWindowForward(HWND castWindow)
{
    if (m_road == CastRoad::Restart ||
        (m_road == CastRoad::Receiver && where() == Where::Elsewhere)) {
        return;
    }
    const quintptr window = quintptr(castWindow);
    if (WindowGeometry::windowRect(castWindow).isEmpty()) {
        return;
    }
    if (!isWindowMaximized(window) && !WindowGeometry::isWindowShown(castWindow)) {
        restoreWindow(window);
    } else {
        raiseWindow(window);
    }
    setWindowAbove(window, true);
    setWindowAbove(window, false);
}

void KeyboardOwner::castLive(HWND castWindow)
{
    if (!m_main) {
        return;
    }
    const CastRoad road = std::exchange(m_road, CastRoad::Person);
    if (road == CastRoad::Restart) {
        // Set up again by the client, not by the person: the main window as
        // it was before the loss, the keyboard where it is.
        if (std::exchange(m_minimiseAfterRestart, false) && !m_main->isActiveWindow()) {
            minimiseMain();
        }
        return;
    }
    const Where now = where();
    Target target;
    if (castWindow != 0 && (now != Where::Elsewhere || road == CastRoad::Person)) {
        target.kind = Target::Window;
        target.window = castWindow;
    } else if (castWindow == 0 && now != Where::Elsewhere) {
        target = lastOtherOr(Target::Bar);
    }
    // Nothing moves inside the window that goes: Qt would hand the focus of
    // a control that a page change hides to the next one, and a screen
    // reader would read it while the keys go elsewhere.
    if (QWidget *focused = m_main->focusWidget()) {
        focused->clearFocus();
        m_pageFocusPending = true;
    }
    minimiseMain();
    keepMainBelowWhileCasting();
    handOver(target);
}

void KeyboardOwner::keepMainBelowWhileCasting()
{
    const quintptr main = quintptr(m_main->winId());
    if (!m_mainBelow && !KeyboardHolder::managerMinimises(main) &&
        WindowGeometry::isWindowShown(HWND(main))) {
        m_mainBelow = true;
        m_belowPending = true;
        leaveAboveLayer(KeyboardHolder::activeWindow());
    }
}

void KeyboardOwner::leaveAboveLayer(quintptr active)
{
    // A manager that minimises nothing (a tiling one) keeps the window in
    // its tile, and in the above layer it would lie over the program the
    // person presents full screen: it leaves that layer for the cast. Only
    // once another window is the manager's active one: bspwm takes every
    // window over its focused one out of full screen as that one changes
    // layer.
    if (!m_belowPending || !m_main || active == 0 || active == quintptr(m_main->winId())) {
        return;
    }
    m_belowPending = false;
    setWindowAbove(m_main->winId(), false);
}

bool KeyboardOwner::castPaused()
{
    if (!m_main) {
        return false;
    }
    // Only where the person was in the client: a pause by a hotkey, typed
    // in another program, leaves the keyboard there.
    const bool inMain = m_main->isActiveWindow() || holder() == quintptr(m_main->winId());
    m_kept->stop();
    minimiseMain();
    // A manager that minimises nothing (a tiling one) leaves the window on
    // screen, the keyboard in it: the person is in the client still.
    if (!inMain || !KeyboardHolder::managerMinimises(quintptr(m_main->winId()))) {
        return false;
    }
    Target bar;
    bar.kind = Target::Bar;
    handOver(bar);
    return true;
}

void KeyboardOwner::castResumed()
{
    // The bar had the keyboard for the pause: back to where it went before.
    if (m_bar && m_bar->isVisible() && holder() == quintptr(m_bar->winId())) {
        handOver(lastOtherOr(Target::None));
    }
}

void KeyboardOwner::castFailed()
{
    if (!m_main) {
        return;
    }
    // Left with another program, a minimised window goes back once the
    // session is set up again.
    m_minimiseAfterRestart = m_main->isMinimized() && where() == Where::Elsewhere;
    castStopped(StopRoad::Receiver);
}

void KeyboardOwner::castStopped(StopRoad road)
{
    if (!m_main) {
        return;
    }
    castEnded();
    // The stop's pop to front decides its layer now.
    m_mainBelow = false;
    m_belowPending = false;
    const bool withKeyboard = road == StopRoad::Person || where() != Where::Elsewhere;
    if (withKeyboard) {
        unminimiseMain();
    } else {
        showWithoutKeyboard();
    }
    // The stop's pop to front: above everything for a moment.
    setWindowAbove(m_main->winId(), true);
    QPointer<QWidget> main = m_main;
    QTimer::singleShot(kTopmostReleaseMs, m_main, [main] {
        if (main) {
            setWindowAbove(main->winId(), false);
        }
    });
    if (withKeyboard) {
        Target target;
        target.kind = Target::Main;
        handOver(target);
    }
}

void KeyboardOwner::castEnded()
{
    m_wait->stop();
    m_kept->stop();
    m_plan = Target();
    m_road = CastRoad::Person;
}

void KeyboardOwner::bringBack()
{
    if (!m_main) {
        return;
    }
    m_wait->stop();
    m_kept->stop();
    unminimiseMain();
    m_belowPending = false;
    if (std::exchange(m_mainBelow, false)) {
        setWindowAbove(m_main->winId(), true);
    }
    m_main->raise();
    Target target;
    target.kind = Target::Main;
    handOver(target);
}

void KeyboardOwner::showWithoutKeyboard()
{
    if (!m_main) {
        return;
    }
    const quintptr main = quintptr(m_main->winId());
    if (!KeyboardHolder::managerMinimises(main) && WindowGeometry::isWindowShown(HWND(main))) {
        // A manager that minimises nothing (a tiling one) has it on screen
        // still: only Qt's state goes. Mapped again or raised, it would be
        // taken for a window that asks for the keyboard there.
        if (m_main->isMinimized()) {
            m_main->setWindowState(m_main->windowState() & ~Qt::WindowMinimized);
        }
        return;
    }
    // A minimised window that the manager keeps mapped (mutter) is let go
    // and mapped afresh: it restores it otherwise only on an activation.
    // Elsewhere it is mapped from its icon, as a manager expects.
    if (m_main->isMinimized() && KeyboardHolder::isViewable(main)) {
        m_main->hide();
        m_main->setWindowState(m_main->windowState() & ~Qt::WindowMinimized);
    }
    // Every stacking manager may hand the keyboard to a window it is asked
    // to map or restore (openbox and xfwm4 do, even for one shown without
    // activating); none hands it to a window that takes no keyboard. So the
    // main window takes none until the manager has it on screen (the hint
    // set once a withdrawn window is no longer minimised: it goes with its
    // initial state).
    refuseKeyboard(true);
    unminimiseMain();
    m_main->raise();
    m_refusing = 0;
    m_refuse->start();
}

void KeyboardOwner::refuseKeyboard(bool refuse)
{
    if (QWindow *handle = m_main ? m_main->windowHandle() : nullptr) {
        handle->setFlag(Qt::WindowDoesNotAcceptFocus, refuse);
    }
    if (!refuse) {
        m_refuse->stop();
    }
}

void KeyboardOwner::refuseStep()
{
    // On screen for a moment (a compositing manager decides the keyboard
    // after it has drawn the window), or given up on: it takes the keyboard
    // again.
    const bool shown = m_main && WindowGeometry::isWindowShown(HWND(m_main->winId()));
    m_refusing =
        shown ? std::max(m_refusing, kMaxRefuseSteps - kRefuseShownSteps) + 1 : m_refusing + 1;
    if (m_refusing >= kMaxRefuseSteps) {
        refuseKeyboard(false);
    }
}

void KeyboardOwner::hideToTray()
{
    if (!m_main) {
        return;
    }
    const bool had = holder() == quintptr(m_main->winId()) || m_main->isActiveWindow();
    m_main->hide();
    if (had) {
        handOver(lastOtherOr(Target::None));
    }
}

void KeyboardOwner::hideWhileAsked()
{
    if (m_main) {
        // Not hidden to the tray: back once the question is gone.
        m_main->setProperty(LastWindowKeeper::kStandInProperty, true);
        m_main->hide();
    }
}

void KeyboardOwner::minimise()
{
    if (!m_main) {
        return;
    }
    const bool had = holder() == quintptr(m_main->winId()) || m_main->isActiveWindow();
    minimiseMain();
    if (had) {
        handOver(lastOtherOr(Target::None));
    }
}

void KeyboardOwner::minimiseMain()
{
    // A window hidden to the tray stays hidden: showing it minimised would
    // put it on the task list again.
    if (m_main->isVisible() && !m_main->isMinimized()) {
        m_main->showMinimized();
    }
}

void KeyboardOwner::unminimiseMain()
{
    // Without a window manager nothing ever takes the minimised state back,
    // and Qt would go on treating the shown window as minimised. The state
    // is dropped alone, so a maximised window stays maximised.
    if (m_main->isMinimized()) {
        m_main->setWindowState(m_main->windowState() & ~Qt::WindowMinimized);
    }
    m_main->show();
}

void KeyboardOwner::handOver(Target target)
{
    m_plan = target;
    m_steps = 0;
    m_kept->stop();
    if (target.kind == Target::None) {
        m_wait->stop();
        return;
    }
    const quintptr main = quintptr(m_main->winId());
    // The manager hands the keyboard on itself as it takes a minimised
    // window off the screen: after that, not before.
    const bool going = m_main->isMinimized() && KeyboardHolder::managerMinimises(main) &&
                       WindowGeometry::isWindowShown(HWND(main));
    if (going) {
        m_wait->start();
    } else {
        m_wait->stop();
        perform(!WindowGeometry::isWindowShown(HWND(main)));
    }
}

void KeyboardOwner::step()
{
    const bool hidden = !m_main || !WindowGeometry::isWindowShown(HWND(m_main->winId()));
    if (!hidden && ++m_steps < kMaxSteps) {
        return;
    }
    m_wait->stop();
    // A manager that never took the window away: the person may have gone
    // to another program meanwhile, and keeps the keyboard there.
    if (!hidden && where() == Where::Elsewhere) {
        m_plan = Target();
        return;
    }
    perform(hidden);
}

void KeyboardOwner::perform(bool mainHidden)
{
    const Target target = std::exchange(m_plan, Target());
    switch (target.kind) {
    case Target::None:
        break;
    case Target::Window:
        if (!KeyboardHolder::isViewable(target.window)) {
            break;
        }
        if (KeyboardHolder::managerRuns()) {
            // The bar is no window the manager knows: to it the program is
            // still the focused one, and a request to activate it changes
            // nothing (openbox, xfwm4). The keyboard is handed from the bar
            // itself then.
            if (m_bar && m_bar->isVisible() && holder() == quintptr(m_bar->winId())) {
                giveWindowKeyboard(target.window);
            }
            activateWindow(target.window);
            m_kept->start();
        } else {
            giveWindowKeyboard(target.window);
        }
        break;
    case Target::Bar:
        if (mainHidden && m_bar && m_bar->isVisible()) {
            giveWindowKeyboard(m_bar->winId());
        }
        break;
    case Target::Main:
        if (m_main && m_main->isVisible()) {
            refuseKeyboard(false);
            // A manager that keeps windows from stealing the focus
            // (metacity) grants an activation only with a user time newer
            // than what the person last did elsewhere; the step that brings
            // the window back was the person's deed (read by the bar, the
            // hotkey's own connection, the tray), so the server's time now
            // stands for it.
            if (QX11Info::isPlatformX11()) {
                const unsigned long now = QX11Info::getTimestamp();
                QX11Info::setAppTime(now);
                QX11Info::setAppUserTime(now);
            }
            // Already the window the keys go to: asked again as a person's
            // pick, a tiling manager would take a program of the person's
            // out of full screen to show it.
            if (m_main->isActiveWindow() && holder() == quintptr(m_main->winId())) {
                break;
            }
            m_main->activateWindow();
            // As a person's pick too: a manager that keeps a minimised
            // window mapped (mutter) brings it back only for that.
            activateWindow(m_main->winId());
        }
        break;
    }
}

void KeyboardOwner::checkKept()
{
    if (!m_main || holder() != quintptr(m_main->winId()) ||
        !WindowGeometry::isWindowShown(HWND(m_main->winId()))) {
        return;
    }
    // The manager kept the keyboard in the main window, on screen: the
    // person is in the client, where the page's first control takes it.
    if (m_main->isMinimized()) {
        m_main->setWindowState(m_main->windowState() & ~Qt::WindowMinimized);
    }
    // A control the person went to since keeps the focus.
    const bool chosen = m_main->focusWidget() != nullptr;
    m_pageFocusPending = false;
    if (!chosen) {
        m_pageFocus();
    }
}

bool KeyboardOwner::isQuestion(const QWidget *window) const
{
    if (!window->isWindow() || window == m_main || window == m_bar) {
        return false;
    }
    const Qt::WindowType type = window->windowType();
    const Qt::WindowFlags flags = window->windowFlags();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen &&
           type != Qt::Desktop && !(flags & Qt::WindowDoesNotAcceptFocus) &&
           !(flags & Qt::WindowTransparentForInput) &&
           !window->testAttribute(Qt::WA_ShowWithoutActivating) &&
           !window->testAttribute(Qt::WA_DontShowOnScreen) &&
           !window->inherits("QSystemTrayIconSys");
}

void KeyboardOwner::questionShown(QWidget *question)
{
    m_questions.removeAll(nullptr);
    if (m_questions.contains(question)) {
        return;
    }
    // The first of a series; one that opens while the give-back of the last
    // still waits belongs to the same series, where the keyboard was before
    // it kept.
    if (m_questions.isEmpty() && !m_giveBack->isActive()) {
        const quintptr now = holder();
        m_minimisedBeforeQuestions = m_main && m_main->isMinimized();
        m_beforeQuestions = Target();
        if (m_main && now == quintptr(m_main->winId())) {
            m_beforeQuestions.kind = Target::Main;
        } else if (m_bar && now == quintptr(m_bar->winId())) {
            m_beforeQuestions.kind = Target::Bar;
        } else if (now != 0) {
            m_beforeQuestions.kind = Target::Window;
            m_beforeQuestions.window = now;
        }
    }
    m_giveBack->stop();
    m_questions.append(question);
}

void KeyboardOwner::questionHidden(QWidget *question)
{
    if (!m_questions.removeAll(question)) {
        return;
    }
    m_questions.removeAll(nullptr);
    if (m_questions.isEmpty()) {
        // After the step that closed it, which may open the next one or
        // decide the keyboard itself (a cast that starts). Back to another
        // program at once: the person may go into the main window any time
        // after. Back to the main window a moment later, once the manager
        // has dealt with the window gone (it hands the keyboard back to the
        // window a dialog stood over) and a question that follows (the
        // connect's wait gives way to its password prompt) has come up.
        const bool toMain =
            m_beforeQuestions.kind == Target::None || m_beforeQuestions.kind == Target::Main;
        m_giveBackLooks = 0;
        m_giveBack->start(toMain ? kGiveBackMs : 0);
    }
}

void KeyboardOwner::giveBackAfterQuestions()
{
    m_questions.removeAll(nullptr);
    if (!m_questions.isEmpty() || !m_main) {
        return; // a new question is up: the give-back waits for it
    }
    Target target = std::exchange(m_beforeQuestions, Target());
    const bool minimised = std::exchange(m_minimisedBeforeQuestions, false);
    // A hand-over is planned (a cast that starts), or the person went on to
    // another program: theirs to decide.
    if (m_wait->isActive()) {
        return;
    }
    if (minimised) {
        minimiseMain();
    }
    if (where() == Where::Elsewhere) {
        return;
    }
    const bool mainShown = m_main->isVisible() && !m_main->isMinimized();
    if (target.kind == Target::None || target.kind == Target::Main) {
        // A question over the shown main window gives the keyboard back to
        // it; where the keyboard was nowhere, to it too (the first start).
        // Where the manager gave it back to a shown window of the client
        // already, it stays there.
        const QWidget *now = QWidget::find(WId(holder()));
        if (!mainShown || (now && now->isVisible())) {
            return;
        }
        // A manager hands the keyboard back to the window a dialog stood
        // over by itself, a busy one late: an activation asked for meanwhile
        // would reach it after the next question had opened (the password
        // prompt that follows the connect's notice) and take the keyboard
        // from that one. So it is asked for only once the manager has not.
        if (m_giveBackLooks < kGiveBackLooks) {
            ++m_giveBackLooks;
            m_beforeQuestions = target;
            m_giveBack->start(kStepMs);
            return;
        }
        target.kind = Target::Main;
    }
    handOver(target);
}

bool KeyboardOwner::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->isWindow() && isQuestion(widget)) {
            if (type == QEvent::Show) {
                questionShown(widget);
            } else {
                questionHidden(widget);
            }
        }
    }
    // A press on the bar's body (its items and handle keep theirs): the
    // person asks for the bar, and the client hands it the keyboard.
    if (watched == m_bar && type == QEvent::MouseButtonPress) {
        giveWindowKeyboard(m_bar->winId());
        return false;
    }
    // The person clicks into the main window while it refuses the keyboard:
    // it takes it.
    if (type == QEvent::MouseButtonPress && m_refuse->isActive() && m_main &&
        watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == m_main) {
        refuseKeyboard(false);
        giveWindowKeyboard(m_main->winId());
    }
    if (watched == m_main && m_main) {
        if (type == QEvent::WindowActivate) {
            // The person went into the main window: a session set up again
            // leaves it where it is.
            m_minimiseAfterRestart = false;
            // A manager that minimises nothing leaves Qt thinking so.
            if (m_main->isMinimized() && WindowGeometry::isWindowShown(HWND(m_main->winId()))) {
                m_main->setWindowState(m_main->windowState() & ~Qt::WindowMinimized);
            }
        }
        if (m_pageFocusPending &&
            (type == QEvent::WindowStateChange || type == QEvent::Show ||
             type == QEvent::WindowActivate) &&
            !m_main->isMinimized()) {
            m_pageFocusPending = false;
            QTimer::singleShot(0, m_main, [pageFocus = m_pageFocus] { pageFocus(); });
        }
    }
    return false;
}
