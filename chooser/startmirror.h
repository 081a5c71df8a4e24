#pragma once

#include "chooser/mirrortool.h"
#include "chooser/windowinfo.h"
#include "platform/windowhandle.h"

#include <QMap>
#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>
#include <QWidget>

#include <atomic>
#include <memory>

class ChooserShadow;
class MirrorItem;
class QItemSelection;
class QModelIndex;
class VWidgetButton;
struct WindowDescription;
class WindowList;
class WindowThumbnails;

// The source chooser: the whole screen, the extended screen (the mode row,
// shown by ShowIt(true)) or one window from the live window list.
//
// The window scan runs on the chooser's own one-thread pool ("kv-winscan")
// and reaches the GUI thread only through queued signals. Requests coalesce:
// at most one scan runs and one waits (queued in the pool), and a request
// made while one waits folds into it, so every request is followed by a
// whole scan. Scans run one after the other
// (m_scanMutex). listMutex guards windowMap and the copies of the GUI
// thread's state that the scan reads (the mode buttons, currentTool); the
// scan takes it only around its steps on the map, never while it reads or
// pictures a window, so the GUI thread never waits for the scan: the chooser
// shows at once and fills as windows are found.
//
// Destruction waits for a running scan (which stops at its next window) and
// drops a waiting one.
//
// GUI thread only, except updateWindowList(), the scan itself.
class StartMirror : public QWidget
{
    Q_OBJECT
public:
    explicit StartMirror(QWidget *parent = nullptr);
    ~StartMirror() override;

    // The main window's widget: its top-level window is never listed.
    void setMainWidget(QWidget *widget);

    // Window queries of the GUI thread (the entries' timers use them too).
    WindowList *windowQueries();
    // The live-picture service of the entries, made at first use.
    WindowThumbnails *thumbnails();

    MirrorTool tool() const;
    // The records of the listed windows, in handle order (a copy).
    QMap<HWND, WindowInfo> windows() const;
    VWidgetButton *modeButton(MirrorTool tool) const;

signals:
    void signalStartMirrorTool(MirrorTool index);
    void signalSelectedWindowChange(HWND);
    void signalAddWinItem(WindowInfo);
    void signalUpdateWindowList();
    void signalUpdateWinItem(WindowInfo);
    void signalUpdateListPos();

public slots:
    void ShowIt(bool fullConfig);
    void HideIt();
    void OnMirrorTool(bool checked);
    void OnWindowSelected(HWND selected);
    void startUpdateListAsync();
    void MirrorToolChanged(MirrorTool tool);
    void uncheckAllWindow();

private slots:
    void updateWindowList();
    void OnNewWindowUpdate(WindowInfo info);

private:
    struct Form;

    void scanJob();
    // Clears the pick of every record of the map; the records it cleared,
    // as they are now. The caller holds listMutex.
    QList<WindowInfo> takeCheckedLocked();
    // Tells the entries of the records whose pick was cleared.
    void showCleared(const QList<WindowInfo> &cleared);
    // The chosen window of the map, or 0 when none is chosen.
    HWND chosenWindowLocked() const;
    void syncModeCopyLocked();
    // A list item selected from outside the entries (a screen reader's
    // action on it, the keyboard) picks its entry's window as a press on the
    // entry does; the picked entry's item stays selected.
    void onListSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    // The entry placed on the list's item at `index`; null when none is.
    MirrorItem *entryAt(const QModelIndex &index) const;
    static bool isListable(const WindowDescription &window, HWND handle, HWND own, HWND desktop);
    // One of this process's own windows (the process and machine it names).
    static bool isOwnProcessWindow(const WindowDescription &window);

    QWidget *mainWidget = nullptr;
    std::unique_ptr<Form> form;
    mutable QMutex listMutex;
    QMap<MirrorTool, VWidgetButton *> modeButtons;
    QMap<HWND, WindowInfo> windowMap;
    MirrorTool currentTool = MirrorTool::Screen;

    // Under listMutex: what the scan reads of the GUI thread's state.
    QMap<MirrorTool, bool> m_modeChecked;

    // Scan requests (under m_requestMutex): one may wait, one may run.
    QMutex m_requestMutex;
    QWaitCondition m_jobsDone;
    bool m_scanWaiting = false;
    int m_jobs = 0;
    HWND m_ownWindow = 0;
    bool m_closing = false;
    std::atomic<bool> m_stopScan{false};
    // Scans run one after the other; the next waits here.
    QMutex m_scanMutex;

    std::unique_ptr<WindowList> m_windowQueries;
    std::unique_ptr<WindowThumbnails> m_thumbnails;
    // The drop shadow round the panel's contents (owned by its widget).
    ChooserShadow *m_shadow = nullptr;
    // Last, so it goes first: its thread is joined while the rest still
    // exists (no scan runs by then, the destructor waited for them).
    QThreadPool m_scanPool;
};
