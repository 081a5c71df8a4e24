/*
 * Shows a receiver's screen as a series of still pictures and passes the user's input back. A
 * picture travels from the loader's signal to showPicture, through the decode queue, and returns
 * to showDecodedPicture, which puts it on the label; mouse events go straight to the command
 * worker held by the controls. The loader pointer doubles as the running state: startPreview sets
 * it, stopPreview clears it, and both picture slots drop what arrives while it is null. Window
 * placement goes through showNormalWindow, which depends on the rotation, the owner's free areas
 * and the full-screen flag.
 */
#include "receiverview/desktop_preview.h"

#include "core/loghub.h"
#include "core/screenmetrics.h"
#include "discovery/mylineedit.h"
#include "receiverview/desktop_eventhelper.h"
#include "receiverview/desktop_preview_toolbar.h"
#include "receiverview/imageloader.h"
#include "receiverview/previewdrawwidget.h"
#include "receiverview/receivermenucode.h"
#include "receiverview/stillpicturedecodequeue.h"
#include "receiverview/stillpicturescreen.h"
#include "receiverview/viewplacement.h"
#include "receiverview/viewresources.h"
#include "ui_desktop_preview.h"

#include <QCloseEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace
{
constexpr int kNormalGeometryDelayMs = 100;
constexpr int kRotationRepeatMs = 1000;
} // namespace

desktop_preview::desktop_preview(QWidget *parent)
    : ReceiverViewWidget(parent), ui(new Ui::desktop_preview)
{
    initViewResources();
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // Keeps Qt from guessing whether the label's text is rich text.
    ui->imageLabel->setTextFormat(Qt::PlainText);

    mDecodeQueue = new StillPictureDecodeQueue(this);
    connect(mDecodeQueue, &StillPictureDecodeQueue::decoded, this,
            &desktop_preview::showDecodedPicture);

    mControls =
        new ReceiverViewControls(this, ui->imageLabel, ReceiverViewControls::Refusal::AlwaysTell);
    connect(mControls->fullScreenButton(), &QPushButton::clicked, this,
            &desktop_preview::toggleFullscreen);
    connect(mControls->toolbar(), &desktop_preview_toolbar::onMenuClicked, this,
            &desktop_preview::onMenuClicked);

    // Nothing is shown yet; this gives the view its geometry and mWindowSize a value before the
    // first start.
    showNormalWindow();
}

desktop_preview::~desktop_preview()
{
    // Owners call stopPreview first; whatever is left stops here.
    delete mImageLoader;
    mControls->stopWorker();
    // Frees only the struct of pointers; the widgets it names are children of the view and go with
    // it.
    delete ui;
}

void desktop_preview::startPreview(QString ip, QString localIp, bool isWindows, bool)
{
    // A second start without a stop keeps the running loader and its address, so changing the
    // receiver needs stopPreview first.
    if (!mImageLoader) {
        mImageLoader = new ImageLoader(ip);
        // Queued: the loader emits on its own thread. A failed picture
        // changes nothing, so imageLoadFailed goes nowhere.
        connect(mImageLoader, &ImageLoader::imageLoadSuccess, this, &desktop_preview::showPicture);
        mImageLoader->startThread();
    }
    mControls->startWorker(ip);
    // Placed before it is mapped: it never shows over the owner's controls.
    showNormalWindow();
    QWidget::showNormal();
    activateWindow();
    // Places the window once more after it has been mapped, when a window manager may have moved
    // it. The timer is tied to this object, so it does not fire once the view is gone.
    QTimer::singleShot(kNormalGeometryDelayMs, this, &desktop_preview::showNormalWindow);
    // The window system's "show normally": restored, on top, active.
    QWidget::showNormal();
    raise();
    activateWindow();
    mControls->catchKeys(localIp == ip);
    mControls->toolbar()->setBackBtnVisiable(!isWindows);
    LOG_DEBUG() << "desktop_preview::startPreview";
}

void desktop_preview::setTouchEnable(bool enable)
{
    mControls->setTouchAllowed(enable);
}

void desktop_preview::setPreviewFlag(bool flag)
{
    mControls->setPreviewFlag(flag);
}

void desktop_preview::setRotation(int degrees)
{
    // Only the value and the controls' flags change here; the window keeps its geometry until the
    // next showNormalWindow.
    mRotation = degrees;
    mControls->applyRotationFlags(mRotation);
}

void desktop_preview::resetServerRotation(int degrees)
{
    LOG_DEBUG() << "desktop_preview::resetServerRotation"
                << " rotation " << degrees;
    mRotation = degrees;
    mControls->applyRotationFlags(mRotation);
    // Unlike setRotation, this moves the window at once, and again a second later. The repeat
    // reads mRotation when it fires, so a newer rotation in between is the one applied.
    showNormalWindow();
    QTimer::singleShot(kRotationRepeatMs, this, &desktop_preview::showNormalWindow);
}

void desktop_preview::stopPreview()
{
    if (mImageLoader) {
        // The loader goes first, so no new picture enters the decode queue after it is cleared
        // below. A signal already posted can still arrive; showPicture turns it away on the null
        // pointer.
        mImageLoader->stopThread();
        delete mImageLoader;
        mImageLoader = nullptr;
    }
    // A picture that decodes now is not shown when it comes back.
    mDecodeQueue->clear();
    mControls->stopWorker();
    mControls->toolbar()->setDrawBtnChecked(ReceiverMenuCode::DrawOff);
    hide();
    // Setting text replaces the label's pixmap, so the next start does not open on the last
    // picture of this one.
    ui->imageLabel->setText(tr("Loading..."));
    LOG_DEBUG() << "desktop_preview::stopPreview";
}

void desktop_preview::setMainWindow(QWidget *mainWindow)
{
    mMainWindow = mainWindow;
}

void desktop_preview::setPlacementAreas(PlacementAreas areas)
{
    mPlacementAreas = std::move(areas);
}

bool desktop_preview::isPreviewing()
{
    return mImageLoader != nullptr;
}

void desktop_preview::checkDrawPermission()
{
    mControls->checkDrawPermission();
}

void desktop_preview::showNormal()
{
    // The qualified name matters: unqualified, this would call itself without end.
    QWidget::showNormal();
}

WId desktop_preview::winId() const
{
    return QWidget::winId();
}

void desktop_preview::showPicture(const QByteArray &image)
{
    if (!mImageLoader) {
        return;
    }
    // Fitted to the last normal window size; going full screen does not change mWindowSize.
    mDecodeQueue->decode(image, mWindowSize);
}

void desktop_preview::showDecodedPicture(const StillPictureDecoder::Result &decoded)
{
    // A result that returns after stopPreview must not replace the loading text.
    if (!mImageLoader) {
        return;
    }
    using Outcome = StillPictureDecoder::Outcome;
    // These four outcomes are refusals and get a log line. Other results without an image end
    // silently at the null test below; either way the previous picture stays.
    if (decoded.outcome == Outcome::TooLarge || decoded.outcome == Outcome::TooCostly ||
        decoded.outcome == Outcome::DataPastPixels || decoded.outcome == Outcome::OverBudget) {
        logRefusal(decoded);
        return;
    }
    if (decoded.image.isNull()) {
        return;
    }
    // Decoded, fitted and converted on the worker: this is a copy at most.
    ui->imageLabel->setPixmap(QPixmap::fromImage(decoded.image));
}

// Pictures come again and again: one line for each refusal that differs
// from the one before.
void desktop_preview::logRefusal(const StillPictureDecoder::Result &decoded)
{
    using Outcome = StillPictureDecoder::Outcome;
    QString reason;
    if (decoded.outcome == Outcome::TooLarge) {
        reason = QStringLiteral("its header names %1x%2 (at most %3x%3 is decoded)")
                     .arg(decoded.headerSize.width())
                     .arg(decoded.headerSize.height())
                     .arg(StillPictureDecoder::kMaxSide);
    } else if (decoded.outcome == Outcome::DataPastPixels) {
        reason = QStringLiteral("its compressed rows hold more than its %1x%2 pixels "
                                "(an encoder writes no more)")
                     .arg(decoded.headerSize.width())
                     .arg(decoded.headerSize.height());
    } else if (decoded.outcome == Outcome::OverBudget) {
        reason = QStringLiteral("its decode took the %1 ms of work its %2x%3 pixels allow")
                     .arg(decoded.allowedMs)
                     .arg(decoded.headerSize.width())
                     .arg(decoded.headerSize.height());
    } else {
        // The caller lets only four outcomes in, so what remains here is TooCostly.
        reason = QStringLiteral("it has more than %1 scans (an encoder writes fewer)")
                     .arg(StillPictureScreen::kMaxJpegScans);
    }
    // Only the last reason is kept: refusals A, A, B, A log A, B, A. The sizes are part of the
    // text, so the same kind of refusal at another size is logged again.
    if (reason == mRefusal) {
        return;
    }
    mRefusal = reason;
    LOG_WARN().noquote() << QStringLiteral("desktop_preview: picture refused, ") + reason;
}

void desktop_preview::toggleFullscreen()
{
    if (mFullScreen) {
        // Cleared before the timer is set, because showNormalWindow returns early while the flag
        // is true.
        mFullScreen = false;
        QWidget::showNormal();
        QTimer::singleShot(kNormalGeometryDelayMs, this, &desktop_preview::showNormalWindow);
    } else {
        mFullScreen = true;
        // Where no window manager sizes a full-screen window, the view
        // takes the screen itself.
        setGeometry(ScreenMetrics::primaryScreenGeometry());
        showFullScreen();
    }
    mControls->setFullScreenButtonStyle(mFullScreen);
}

void desktop_preview::showNormalWindow()
{
    // A placement still due from the start, or from a rotation, must not
    // take a full-screen view back to its window.
    if (mFullScreen) {
        return;
    }
    QPushButton *button = mControls->fullScreenButton();
    // An upright picture offers no full-screen button; raise keeps the button above the picture
    // and the drawing layer when it is offered.
    if (ReceiverViewControls::isUpright(mRotation)) {
        button->hide();
    } else {
        button->show();
        button->raise();
    }
    QRect geometry = ReceiverViewControls::normalGeometry(mRotation);
    if (mPlacementAreas) {
        // Asked afresh on each call, so the areas match where the owner's controls are now.
        geometry = placeViewInAreas(geometry, minimumSize(), mPlacementAreas());
    }
    // Taken after the placement, which may have shrunk the window, so pictures are decoded for the
    // size really used.
    mWindowSize = geometry.size();
    setGeometry(geometry);
}

void desktop_preview::closeButtonEvent(bool)
{
    // Goes through closeEvent, so the button and the window's own close end the preview the same
    // way.
    close();
}

void desktop_preview::onMenuClicked(int hint)
{
    LOG_DEBUG() << "Menu clicked " << hint;
    mControls->handleMenuCode(hint);
}

// The still pictures forward the mouse whether or not touch is allowed: the
// receiver decides what a touch may do there.
void desktop_preview::mousePressEvent(QMouseEvent *event)
{
    // There is no worker outside a preview, and the event is then dropped. The view itself is
    // passed, so the point is scaled by the whole window.
    if (desktop_eventhelper *worker = mControls->worker()) {
        worker->sendTouchDown(this, event);
    }
}

void desktop_preview::mouseMoveEvent(QMouseEvent *event)
{
    if (desktop_eventhelper *worker = mControls->worker()) {
        worker->sendTouchMove(this, event);
    }
}

void desktop_preview::mouseReleaseEvent(QMouseEvent *event)
{
    if (desktop_eventhelper *worker = mControls->worker()) {
        worker->sendTouchUp(this, event);
    }
}

void desktop_preview::resizeEvent(QResizeEvent *event)
{
    const int w = width();
    const int h = height();
    QPushButton *button = mControls->fullScreenButton();
    // The left edge sits 42 pixels in from the right border: a width of 1000 puts the button at
    // 958, 10.
    button->move(w - 42, 10);
    // Makes the style sheet be applied to the button afresh.
    button->style()->unpolish(button);
    button->style()->polish(button);
    // The drawing layer must match the view's size, or strokes would not reach the whole picture.
    mControls->drawLayer()->resize(w, h);
    LOG_DEBUG() << "Resize event..." << event->size();
    mControls->layoutFor(w, h, true);
    QWidget::resizeEvent(event);
}

void desktop_preview::closeEvent(QCloseEvent *event)
{
    // Emitted before the stop, so a directly connected slot still finds isPreviewing true.
    emit previewCloseSignal();
    stopPreview();
    // stopPreview has already hidden the window; refusing the close keeps the view alive for
    // another startPreview.
    event->ignore();
}
