/*
 * Builds the widgets around a receiver's picture and turns their input into commands for a worker.
 * Toolbar codes enter at handleMenuCode(), typed text at inputString() and key codes at sendKey();
 * without a worker nothing is sent. The drawing layer holds a bare pointer to the worker, so it is
 * reset before the worker goes. The toolbar and its handle take turns: a short press on the handle
 * slides the toolbar in, and the end of the slide out brings the handle back.
 */
#include "receiverview/receiverviewcontrols.h"

#include "core/loghub.h"
#include "core/screenmetrics.h"
#include "core/tickclock.h"
#include "discovery/mylineedit.h"
#include "receiverview/desktop_eventhelper.h"
#include "receiverview/desktop_preview_toolbar.h"
#include "receiverview/previewdrawwidget.h"
#include "receiverview/receivermenucode.h"
#include "uikit/dialogowner.h"
#include "uikit/dialogpublic.h"

#include <QCoreApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>

#include <algorithm>

namespace
{
constexpr int kButtonSize = 32;
constexpr int kHandleWidth = 45;
constexpr int kHandleHeight = 99;
constexpr int kToolbarWidth = 75;
constexpr int kToolbarHeight = 320;
constexpr int kSlideMs = 200;
// A handle press shorter than this opens the toolbar; from 200 ms on it counts as a drag.
constexpr std::uint32_t kHandleClickMs = 200;

const char kButtonNormalStyle[] =
    "QPushButton#btn_resize {border-image: url(:/res/menu_normal.png);}";
const char kButtonFullScreenStyle[] =
    "QPushButton#btn_resize {border-image: url(:/res/menu_fullscreen.png);}";
// Each view looks the refusal up in its own translation context, so the text
// is marked for both: marked for one alone, the other view would show it
// untranslated.
const char kRefusal[] = QT_TRANSLATE_NOOP("desktop_preview", "Server has disabled this feature!");
[[maybe_unused]] const char kRefusalOfTheMirrorView[] =
    QT_TRANSLATE_NOOP("desktop_preview_v2", "Server has disabled this feature!");
} // namespace

ReceiverViewControls::ReceiverViewControls(QWidget *view, QWidget *keyHost, Refusal refusal)
    : QObject(view), m_view(view), m_refusal(refusal)
{
    // Made before the other widgets, so they stack above it until Draw on raises it.
    m_drawLayer = new PreviewDrawWidget(view);
    m_drawLayer->hideDrawing();

    m_fullScreenButton = new QPushButton(view);
    m_fullScreenButton->setObjectName(QStringLiteral("btn_resize"));
    m_fullScreenButton->setAccessibleName(tr("Full Screen"));
    m_fullScreenButton->setFixedSize(kButtonSize, kButtonSize);
    // A view starts out of full screen: the button shows the way in.
    m_fullScreenButton->setStyleSheet(QString::fromLatin1(kButtonFullScreenStyle));
    m_fullScreenButton->raise();
    // Tab reaches it from the key catcher; a click leaves the keyboard there.
    m_fullScreenButton->setFocusPolicy(Qt::TabFocus);

    m_handle = new QPushButton(view);
    m_handle->setObjectName(QStringLiteral("btn_toolbar_handle"));
    m_handle->setAccessibleName(tr("Toolbar"));
    m_handle->resize(kHandleWidth, kHandleHeight);
    m_handle->setStyleSheet(QStringLiteral(
        "background-color:transparent;border-image: url(:/res/res/icon_arrow_left.png);"));
    m_handle->move(view->width() - m_handle->width(), view->height() / 2 - m_handle->height() / 2);
    m_handle->installEventFilter(this);
    // Escape, wherever in the view the keyboard is, leaves full screen.
    view->installEventFilter(this);
    // Goes through the button's click, so Escape runs whatever the view has connected to that
    // button.
    m_leaveFullScreen = [this] { m_fullScreenButton->click(); };
    m_handle->setFocusPolicy(Qt::TabFocus);

    m_toolbar = new desktop_preview_toolbar(view);
    m_toolbar->resize(kToolbarWidth, kToolbarHeight);
    m_toolbar->hide();

    m_slideIn = new QPropertyAnimation(m_toolbar, "pos", this);
    m_slideOut = new QPropertyAnimation(m_toolbar, "pos", this);
    for (QPropertyAnimation *animation : {m_slideIn, m_slideOut}) {
        animation->setDuration(kSlideMs);
        animation->setEasingCurve(QEasingCurve::Linear);
    }
    computeToolbarPositions(view->width(), view->height());

    connect(m_handle, &QPushButton::clicked, this, &ReceiverViewControls::showToolBar);
    // The handle returns only when the slide has ended, so it does not cover the toolbar on its
    // way out.
    connect(m_slideOut, &QPropertyAnimation::finished, this, &ReceiverViewControls::showRightMenu);

    m_keyCatcher = new MyLineEdit(keyHost);
    // With no area it is never seen, yet once shown it can hold the keyboard focus.
    m_keyCatcher->resize(0, 0);
    // A screen reader meets it when the view opens: named by what it does.
    m_keyCatcher->setAccessibleName(tr("Keys typed here go to the receiver"));
    connect(m_keyCatcher, &QLineEdit::textChanged, this, &ReceiverViewControls::inputString);
    connect(m_keyCatcher, &MyLineEdit::keyPressSignal, this, &ReceiverViewControls::sendKey);
}

ReceiverViewControls::~ReceiverViewControls()
{
    // Owners stop first; a worker still here stops with the drawing layer
    // no longer pointing at it.
    if (m_worker) {
        m_drawLayer->resetDrawing();
    }
}

void ReceiverViewControls::startWorker(const QString &ip)
{
    // A worker keeps the address it was made with: to change `ip`, stopWorker() has to run first.
    if (m_worker) {
        return;
    }
    m_worker = std::make_unique<desktop_eventhelper>(ip);
    m_worker->startThread();
    m_drawLayer->setCommandSender(m_worker.get());
}

void ReceiverViewControls::stopWorker()
{
    if (!m_worker) {
        return;
    }
    // Before the worker is deleted: the layer and its canvas both hold its bare pointer.
    m_drawLayer->resetDrawing();
    m_worker->stopThread();
    m_worker.reset();
}

void ReceiverViewControls::catchKeys(bool receiverIsThisPc)
{
    if (receiverIsThisPc) {
        m_keyCatcher->hide();
    } else {
        m_keyCatcher->show();
        m_keyCatcher->setFocus();
    }
}

QRect ReceiverViewControls::normalGeometry(int rotation)
{
    const QRect screen = ScreenMetrics::primaryScreenGeometry();
    const int screenWidth = screen.width();
    const int screenHeight = screen.height();
    int width = 960;
    int height = 540;
    // The width is cut to whole pixels before the height is derived. A 2560 x 1440 screen gives
    // 1706 x 959, placed at 427, 240.
    if (screenWidth >= 1921) {
        width = int(screenWidth / 1.5);
        height = width * 9 / 16;
    }
    // Replaces the size chosen above, whatever the screen's width. A 1920 x 1080 screen gives a
    // height of 980 and a width of 551, placed at 684, 50.
    if (isUpright(rotation)) {
        height = screenHeight - 100;
        width = height * 9 / 16;
    }
    return QRect((screenWidth - width) / 2, (screenHeight - height) / 2, width, height);
}

void ReceiverViewControls::applyRotationFlags(int rotation)
{
    Qt::WindowFlags flags = m_view->windowFlags() | Qt::WindowMinimizeButtonHint;
    if (isUpright(rotation)) {
        flags &= ~Qt::WindowMaximizeButtonHint;
    } else {
        flags |= Qt::WindowMaximizeButtonHint;
    }
    // Setting window flags hides the window in Qt, so unchanged flags are left alone and
    // visibility is read before the call.
    if (flags != m_view->windowFlags()) {
        const bool wasVisible = m_view->isVisible();
        m_view->setWindowFlags(flags);
        if (wasVisible) {
            m_view->show();
        }
    }
}

void ReceiverViewControls::setFullScreenButtonStyle(bool fullScreen)
{
    m_fullScreenButton->setStyleSheet(
        QString::fromLatin1(fullScreen ? kButtonNormalStyle : kButtonFullScreenStyle));
    m_fullScreenButton->raise();
}

// Both positions share one height and differ by the toolbar's width. For a 960 x 540 view and the
// 75 x 320 toolbar, y is 110, hidden is x 960, just past the right edge, and shown is x 885. The
// slide out swaps the ends of the slide in. Has to run again whenever the view's size changes, or
// the slides end in the old place.
void ReceiverViewControls::computeToolbarPositions(int width, int height)
{
    const int y = (height - m_toolbar->height()) / 2;
    m_hiddenPos = QPoint(width, y);
    m_shownPos = QPoint(width - m_toolbar->width(), y);
    m_slideIn->setStartValue(m_hiddenPos);
    m_slideIn->setEndValue(m_shownPos);
    m_slideOut->setStartValue(m_shownPos);
    m_slideOut->setEndValue(m_hiddenPos);
}

void ReceiverViewControls::layoutFor(int width, int height, bool handleVisible)
{
    computeToolbarPositions(width, height);
    m_toolbar->move(m_shownPos);
    m_toolbar->hide();
    // Back to the middle of the right edge: a height the user dragged the handle to is lost here.
    // For a 960 x 540 view that is 915, 221.
    m_handle->move(width - m_handle->width(), height / 2 - m_handle->height() / 2);
    m_handle->setVisible(handleVisible);
    m_keyCatcher->move(0, height / 2);
}

void ReceiverViewControls::handleMenuCode(int hint)
{
    // The hint is matched as one whole value, not as bits: 24 is not Draw on plus Draw off but
    // falls to the default.
    switch (hint) {
    case ReceiverMenuCode::Back:
    case ReceiverMenuCode::Home:
        if (!m_touchAllowed) {
            refuse();
        } else if (m_worker) {
            // The two sets of numbers cross: menu code 1 (Back) sends key 4, and menu code 2
            // (Home) sends key 3.
            m_worker->sendKeyEvent(hint == ReceiverMenuCode::Back ? ReceiverKeyCode::Back
                                                                  : ReceiverKeyCode::Home);
        }
        break;
    case ReceiverMenuCode::HideToolbar:
        hideToolBar();
        break;
    case ReceiverMenuCode::DrawOn:
        if (!m_touchAllowed) {
            refuse();
            // The user has just pressed Draw on, so the toolbar's draw buttons are set back to off
            // to match the layer, which stays as it was.
            m_toolbar->setDrawBtnChecked(ReceiverMenuCode::DrawOff);
        } else {
            m_drawLayer->show();
            // The order matters: the layer goes above its siblings and would take the toolbar's
            // clicks, so the toolbar is raised over it again.
            m_drawLayer->raise();
            m_toolbar->raise();
            if (m_worker) {
                m_worker->sendDrawMode(1);
            }
        }
        break;
    case ReceiverMenuCode::DrawOff:
        // Not gated by the touch permission, so that checkDrawPermission() can take the layer down
        // after the permission is gone.
        m_drawLayer->hideDrawing();
        if (m_worker) {
            m_worker->sendDrawMode(0);
        }
        break;
    case ReceiverMenuCode::ClearDrawing:
        if (!m_touchAllowed) {
            refuse();
        } else {
            // Wipes locally and, through the layer's own copy of the sender, at the receiver.
            m_drawLayer->clearDrawing();
        }
        break;
    default:
        break;
    }
}

void ReceiverViewControls::checkDrawPermission()
{
    // Only a layer that is showing needs withdrawing; otherwise the next Draw on is refused by
    // handleMenuCode().
    if (m_touchAllowed || !m_drawLayer->isVisible()) {
        return;
    }
    // Shown directly and not through refuse(), so the message appears even when the preview flag
    // is off.
    showMessage(translated(kRefusal));
    m_toolbar->setDrawBtnChecked(ReceiverMenuCode::DrawOff);
    LOG_DEBUG() << "Menu clicked " << 16;
    // The Draw off code: hides and wipes the layer and tells the worker that draw mode has ended.
    handleMenuCode(16);
}

void ReceiverViewControls::refuse()
{
    LOG_DEBUG() << "touch is not able";
    if (m_refusal == Refusal::AlwaysTell || m_previewFlag) {
        showMessage(translated(kRefusal));
    }
}

void ReceiverViewControls::showMessage(const QString &text)
{
    if (!m_messageDialog) {
        m_messageDialog = std::make_unique<DialogPublic>();
        // Over the view that it speaks for (the owner lives with the view).
        (new DialogOwner(m_view))->adopt(m_messageDialog.get());
    }
    // One dialog serves every message, so an open one is closed before it is moved and given the
    // new text.
    if (m_messageDialog->isVisible()) {
        m_messageDialog->reject();
    }
    // The dialog is placed from the view's own geometry: a view at x 100, 960 wide, puts a 400
    // wide dialog at x 380.
    const QRect frame = m_view->geometry();
    m_messageDialog->move(frame.x() + (frame.width() - m_messageDialog->width()) / 2,
                          frame.y() + (frame.height() - m_messageDialog->height()) / 2);
    m_messageDialog->showMessage(QStringLiteral("Ovela"), text);
}

QString ReceiverViewControls::translated(const char *text) const
{
    // In the view's own context, as each view's translations hold it.
    return QCoreApplication::translate(m_view->metaObject()->className(), text);
}

void ReceiverViewControls::showToolBar()
{
    // m_pressTime is set by eventFilter() on the press. The difference is cut to 32 bits, so it
    // stays right when the tick count wraps: pressed at 4294967290 and released at 10 gives 16 ms.
    if (std::uint32_t(TickClock::now() - m_pressTime) >= kHandleClickMs) {
        return; // the end of a drag, not a click
    }
    m_slideIn->start();
    m_toolbar->show();
    m_toolbar->raise();
    m_handle->hide();
}

void ReceiverViewControls::hideToolBar()
{
    // The toolbar is not hidden afterwards: it ends past the view's right edge, where the view
    // clips it.
    m_slideOut->start();
}

void ReceiverViewControls::showRightMenu()
{
    m_handle->show();
}

void ReceiverViewControls::hideRightMenu()
{
    m_handle->hide();
}

void ReceiverViewControls::inputString(const QString &text)
{
    // Typed text may be a password: its length only, never the text.
    LOG_DEBUG() << m_view->metaObject()->className() << "inputStringEvent" << text.size()
                << "characters";
    if (!text.isEmpty() && m_worker) {
        m_worker->sendInputContentEvent(text);
    }
    // Emptied so that the next change holds only new text. clear() emits textChanged again and
    // re-enters here with an empty text, which is not sent and does not clear a second time.
    if (!m_keyCatcher->text().isEmpty()) {
        m_keyCatcher->clear();
    }
}

void ReceiverViewControls::sendKey(int code)
{
    if (m_worker) {
        m_worker->keySendEvent(code);
    }
}

bool ReceiverViewControls::eventFilter(QObject *watched, QEvent *event)
{
    // Only in full screen: otherwise Escape passes on unchanged. Returning true ends the key press
    // here.
    if (watched == m_view && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && m_view->isFullScreen() &&
        m_leaveFullScreen) {
        LOG_DEBUG() << "Escape: leaving full screen";
        m_leaveFullScreen();
        return true;
    }
    if (watched == m_handle &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove)) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // An exact match: with a second button held as well, neither the press nor the drag is
        // taken.
        if (mouse->buttons() == Qt::LeftButton) {
            if (event->type() == QEvent::MouseButtonPress) {
                m_handlePressY = mouse->globalPos().y();
                m_handleYAtPress = m_handle->y();
                m_pressTime = TickClock::now();
            } else {
                const int bottom = std::max(0, m_view->height() - m_handle->height());
                // Moves by the pointer's travel since the press, in global coordinates, because
                // the handle moves under the pointer. Pressed at 500 with the handle at 300, a
                // pointer at 560 gives 360. The result stays between 0 and `bottom`, which is at
                // least 0 because std::clamp needs its limits in order.
                const int y = std::clamp(mouse->globalPos().y() + m_handleYAtPress - m_handlePressY,
                                         0, bottom);
                m_handle->move(m_handle->x(), y);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
