#pragma once

#include <QPoint>
#include <QWidget>

class StackTopKeeper;

namespace Ui
{
class MirrorBar;
}

// One code per request the user makes on the casting bar.
enum class MirrorBarStatus : int {
    Pause = 0,        // Pause pressed in the not-paused look
    Resume = 1,       // Pause pressed in the paused look
    Stop = 2,         // Stop pressed
    FullScreen = 3,   // Full Screen pressed; checked = casting is full screen now
    SwitchSource = 4, // Source pressed; checked alternates true, false, true ...
    ShareAudio = 5,   // Share Audio pressed; checked = audio is shared now
};

// The floating casting bar at the top edge of the primary screen. It casts
// nothing itself: every press goes out through signalMirrorBarStatus, and the
// main window tells the bar how to look through the setters after acting, so
// a press never changes the bar's own look. Once the bar has the keyboard,
// Tab runs left to right through the drag handle, the fold button and the
// five items, and Space or Return press the one with the focus; to assistive
// technology the bar is the window "Casting Bar" and Share Audio reads as
// checked while the sound is shared. GUI thread only.
class MirrorBar : public QWidget
{
    Q_OBJECT
public:
    explicit MirrorBar(QWidget *parent = nullptr);
    ~MirrorBar() override;

    // Shows the bar without taking the focus: a window of its own that no
    // window manager manages (so none tiles it, lists it on a taskbar or
    // hands it the keyboard, and the main window's minimising leaves it on
    // screen), kept above every managed window, a focused full-screen one
    // included, until hideBar().
    void showBar();
    void hideBar();

    void setPausedState(bool paused);
    void setAudioState(bool on);
    void setFullScreenState(bool on);
    // Shown as given ("00:00", "%1:%2").
    void setElapsedTime(const QString &text);

signals:
    void signalMirrorBarStatus(MirrorBarStatus status, bool checked);

public slots:
    void on_pushButton_fold_clicked();
    void on_pushButton_draw_icon_clicked();
    void on_pushButton_draw_clicked();
    void on_pushButton_mirror_stop_clicked();
    void on_pushButton_mute_clicked(bool checked);
    void on_pushButton_touch_clicked(bool checked);
    void on_pushButton_fullscreen_clicked(bool checked);
    void on_pushButton_pin_clicked(bool checked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // One of the bar's six items (the five actions and the time).
    bool isItem(const QObject *watched) const;
    bool itemPressed(QObject *watched, QEvent *event);
    bool handleDragEvent(QEvent *event);
    void nameItems();
    // The body translucent where a compositor runs, else opaque.
    void applyBodyLook();
    QSize scaledSize(int designWidth, int designHeight) const;

    Ui::MirrorBar *ui;
    StackTopKeeper *m_stackKeeper;
    float m_scale = 1.0f;
    int m_barRadius = 1;
    bool m_opaqueBody = false;
    bool m_dragging = false;
    QPoint m_dragOffset;
    bool m_pausedLook = false;
    bool m_fullScreenLook = false;
    bool m_audioLook = false;
    bool m_sourceToggle = false;
};

Q_DECLARE_METATYPE(MirrorBarStatus)
