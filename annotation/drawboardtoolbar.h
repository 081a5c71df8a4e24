#pragma once

#include <QColor>
#include <QWidget>

#include <initializer_list>
#include <memory>

class QAbstractButton;

namespace Ui
{
class DrawBoardToolBar;
}

// The board toolbar: pen, eraser, undo, redo, save and close. Each click
// unchecks the buttons it lists and emits one signal; the public operations
// keep the looks in step with the drawing (pen or eraser active, undo and
// redo available, pen colour). It decides nothing itself. A child of the
// full-screen overlay, so its coordinates are screen coordinates; placed near
// the bottom right of the primary screen and moved again when the desktop's
// geometry changes. GUI thread only.
class DrawBoardToolBar : public QWidget
{
    Q_OBJECT
public:
    explicit DrawBoardToolBar(QWidget *parent);
    ~DrawBoardToolBar() override;

    // The pen button shows the pen image of the preset that equals `color`,
    // alpha included; any other colour leaves it unchanged.
    void setPenColorIcon(QColor color);
    // Undo and redo available (hover highlight) or not (no highlight).
    void onLastLine();
    void closeLastLine();
    void onNextLine();
    void closeNextLine();
    // Gives the close button back the hover highlight that a click removed.
    void resetCloseButton();

signals:
    void signal_btn_open_clicked(bool checked);
    void signal_btn_clear_clicked();
    void signal_btn_last_clicked();
    void signal_btn_next_clicked();
    void signal_btn_save_clicked();
    void signal_btn_close_clicked(bool checked);

public slots:
    // True: the eraser shows active and the pen unchecked; false: the pen
    // checked and the eraser idle. Emits nothing.
    void drawCursorChange(bool isErase);
    // Undo, redo and eraser stop (or start again) being checkable.
    void eraserAndLastAndNextClose();
    void eraserAndLastAndNextOpen();
    // The desktop's resized signal; the screen number is not used.
    void on_desktop_resize(int size);

private slots:
    void on_btn_open_clicked(bool checked);
    void on_btn_clear_clicked();
    void on_btn_last_clicked();
    void on_btn_next_clicked();
    void on_btn_save_clicked();
    void on_btn_close_clicked(bool checked);

private:
    void uncheck(std::initializer_list<QAbstractButton *> buttons);

    std::unique_ptr<Ui::DrawBoardToolBar> ui;
};
