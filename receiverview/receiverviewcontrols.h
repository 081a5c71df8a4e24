#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class DialogPublic;
class MyLineEdit;
class PreviewDrawWidget;
class QPropertyAnimation;
class QPushButton;
class QWidget;
class desktop_eventhelper;
class desktop_preview_toolbar;

// What both receiver views (still pictures and the TV mirror) put around the
// receiver's screen, made once for each view: the drawing layer, the
// full-screen button, the side toolbar with its handle and slide animations,
// the hidden keyboard catcher, the message dialog, the command worker and the
// menu codes 1 to 32 that the side toolbar sends. The views keep their window
// modes, their mouse handling and the codes only one of them knows.
//
// GUI thread only. The widgets are children of the view; the worker and the
// dialog are owned here and end with this object.
class ReceiverViewControls : public QObject
{
    Q_OBJECT
public:
    enum class Refusal {
        // The still-picture view tells the user every time.
        AlwaysTell,
        // The TV mirror tells only while its preview flag is set.
        TellWhilePreviewFlag,
    };

    // `keyHost` holds the keyboard catcher (the view's picture or video).
    ReceiverViewControls(QWidget *view, QWidget *keyHost, Refusal refusal);
    ~ReceiverViewControls() override;

    PreviewDrawWidget *drawLayer() const { return m_drawLayer; }
    QPushButton *fullScreenButton() const { return m_fullScreenButton; }
    QPushButton *handle() const { return m_handle; }
    desktop_preview_toolbar *toolbar() const { return m_toolbar; }
    MyLineEdit *keyCatcher() const { return m_keyCatcher; }
    DialogPublic *messageDialog() const { return m_messageDialog.get(); }
    desktop_eventhelper *worker() const { return m_worker.get(); }

    bool touchAllowed() const { return m_touchAllowed; }
    void setTouchAllowed(bool allowed) { m_touchAllowed = allowed; }
    bool previewFlag() const { return m_previewFlag; }
    void setPreviewFlag(bool flag) { m_previewFlag = flag; }

    // Makes and starts a worker for `ip` when there is none and hands it to
    // the drawing layer; an existing worker is kept.
    void startWorker(const QString &ip);
    // Drops the drawing layer's sender, then stops the worker (it writes what
    // is queued first, so a command just sent still goes) and deletes it.
    void stopWorker();

    // The receiver is this PC: typing would reach this PC again, so the
    // catcher is hidden. Otherwise it is shown and takes the focus.
    void catchKeys(bool receiverIsThisPc);

    static bool isUpright(int degrees) { return degrees == 90 || degrees == 270; }
    // The free window's geometry on the primary screen for the rotation:
    // 960 x 540 up to 1920 pixels wide, else two thirds of the width at 16:9;
    // upright, the screen height less 100 at 9:16. Centred.
    static QRect normalGeometry(int rotation);
    // Takes the maximise button away for 90 and 270, keeps the minimise
    // button; a visible window is shown again after the change.
    void applyRotationFlags(int rotation);
    // The button's picture: "normal" in full screen, "full screen" otherwise.
    void setFullScreenButtonStyle(bool fullScreen);

    // What Escape does while the view is full screen: the full-screen
    // button's press unless the view names another way out. Escape is the
    // view's own then and never reaches the receiver.
    void setLeaveFullScreen(std::function<void()> leave) { m_leaveFullScreen = std::move(leave); }

    // Lays the toolbar, its handle and the catcher out for the view's size;
    // the toolbar is hidden at its shown position.
    void layoutFor(int width, int height, bool handleVisible);

    // Codes 1 back, 2 home, 4 close the toolbar, 8 draw on, 16 draw off,
    // 32 clear; other codes do nothing. Refused while touch is not allowed
    // (4 and 16 never are).
    void handleMenuCode(int hint);
    // Withdraws the drawing layer when touch is not allowed while it shows.
    void checkDrawPermission();
    // "Server has disabled this feature!", shown as the refusal kind says.
    void refuse();
    // The text under "Ovela" in the message dialog, centred on the view.
    void showMessage(const QString &text);

    void showToolBar();
    void hideToolBar();
    void showRightMenu();
    void hideRightMenu();
    void inputString(const QString &text);
    void sendKey(int code);

protected:
    // The handle's drag: never consumes the event, so its click still fires.
    // Escape in the full-screen view: leaves full screen.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void computeToolbarPositions(int width, int height);
    QString translated(const char *text) const;

    QWidget *const m_view;
    const Refusal m_refusal;
    PreviewDrawWidget *m_drawLayer = nullptr;
    QPushButton *m_fullScreenButton = nullptr;
    QPushButton *m_handle = nullptr;
    desktop_preview_toolbar *m_toolbar = nullptr;
    QPropertyAnimation *m_slideIn = nullptr;
    QPropertyAnimation *m_slideOut = nullptr;
    QPoint m_hiddenPos;
    QPoint m_shownPos;
    MyLineEdit *m_keyCatcher = nullptr;
    std::unique_ptr<DialogPublic> m_messageDialog; // made on first use, no parent
    std::unique_ptr<desktop_eventhelper> m_worker;
    bool m_touchAllowed = true;
    bool m_previewFlag = true;
    int m_handlePressY = 0;
    int m_handleYAtPress = 0;
    std::uint32_t m_pressTime = 0;
    std::function<void()> m_leaveFullScreen;
};
