#pragma once

#include "chooser/windowinfo.h"
#include "platform/windowhandle.h"
#include "platform/windowthumbnails.h"

#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QListWidgetItem;
class QTimer;
class StartMirror;
class VLabel;
class VWidgetButton;
class WindowList;

// One entry of the window list: the window's title and one picture of the
// window: its still picture until a live one comes, which then takes its
// place while the entry shows. Either is fitted once into the picture's
// label from the window's whole picture.
//
// The live picture comes from the chooser's thumbnail service: registered
// lazily (show, move, timer), dropped on hide, on a move that leaves no
// visible place, on a failed update and on destruction. `destinationRect`
// (client coordinates of the top-level window, right and bottom exclusive as
// QRect keeps them) is the part of the picture's label in view, clipped to
// the chooser and the list's viewport.
//
// GUI thread only. The entry does not own its chooser; the list's viewport is
// its parent once the list has placed it.
class MirrorItem : public QWidget
{
    Q_OBJECT
public:
    MirrorItem(WindowInfo info, StartMirror *owner, QWidget *parent = nullptr);
    ~MirrorItem() override;

    HWND sourceWindow() const { return m_info.hwnd; }
    const QString &shownTitle() const { return m_info.title; }
    bool isChecked() const { return m_info.checked; }
    bool isSourceVisible() const { return m_info.sourceVisible; }
    const QPixmap &stillPicture() const { return m_info.thumbnail; }
    const QRect &liveDestination() const { return destinationRect; }
    bool hasThumbnail() const { return thumbnailHandle != 0; }
    // The live picture as painted now; null when none shows.
    QPixmap livePicture() const;
    VWidgetButton *preview() const { return previewButton; }
    // Chooses the entry as a press on its picture does (the same slot, the
    // same signal); a chosen entry stays chosen.
    void pick();
    // The entry's list item is selected exactly while the entry shows
    // chosen, so a screen reader reads which window is picked; the picked
    // item is the list's current one.
    void showPickOnList();

    // The first 24 UTF-16 units, followed by "..." when that many were taken
    // (a title of exactly 24 gets it too).
    static QString cutTitle(const QString &title);

signals:
    // The user chose this entry.
    void signalWindowSelected(HWND);

public slots:
    void OnWindowSelected(bool checked);
    void SetChecked(bool checked);
    // 0 when the record is this entry's window and was applied, -1 when it is
    // another window's (nothing changes).
    int UpdateWinInfo(WindowInfo info);

protected:
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    // The still picture's label settling in the entry's layout (after the
    // entry was placed) moves the live picture with it.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Presses beside the picture stay with the entry: the list under it
    // would take them as a choice or as the start of a drag.
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct Form;

    void registerThumbnail();
    void updateThumbnail();
    void unregisterThumbnail();
    void onTick();
    void onThumbnailPainted(quintptr handle, const QImage &picture);
    // Shows the cut title; the whole one is the entry's accessible name and
    // that of the list item it is placed on.
    void showTitle(const QString &fullTitle);
    // The list item the entry is placed on; null before it is placed.
    QListWidgetItem *listItem() const;
    // Shows the entry's one picture: the live one, else the still one.
    void showStillPicture();
    // Where the live picture goes: over the still picture, within the
    // chooser and the list's viewport.
    void followStillPicture();
    WindowList *windowList();
    WindowThumbnails *thumbnails() const;
    HWND topLevelHandle() const;

    // The window as the entry shows it: its title cut, and sourceVisible
    // from the entry's own looks (a record brought by UpdateWinInfo sets it
    // too, until the next look).
    WindowInfo m_info;
    VWidgetButton *previewButton = nullptr;
    std::unique_ptr<Form> form;
    VLabel *iconLabel = nullptr;
    StartMirror *owner = nullptr;
    QRect destinationRect;
    WindowThumbnails::Handle thumbnailHandle = 0;

    // The record's picture as it came, fitted once into the label.
    QPixmap m_stillSource;
    // The last live picture, shown in the label in the still one's place;
    // null while none came (or the registration was dropped).
    QPixmap m_livePicture;
    // The label's whole rectangle (top-level client coordinates) that the
    // service fits the live picture into; destinationRect is the part of it
    // in view.
    QRect m_pictureRect;
    QTimer *m_timer = nullptr;
    std::unique_ptr<WindowList> m_ownWindowList;
};
