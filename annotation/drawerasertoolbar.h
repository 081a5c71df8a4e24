#pragma once

#include <QWidget>

#include <memory>

namespace Ui
{
class DrawEraserToolBar;
}

// The overlay's eraser toolbar: erase with the mouse (a toggle) and clear the
// whole board. A child panel of the full-screen overlay, placed once just
// above the board toolbar's eraser button; it does not follow later changes
// of the desktop's geometry. Its only state is the clean button's checked
// state. GUI thread only.
class DrawEraserToolBar : public QWidget
{
    Q_OBJECT
public:
    explicit DrawEraserToolBar(QWidget *parent);
    ~DrawEraserToolBar() override;

    // Unchecks the clean button without a signal.
    void resetEraserButton();
    // Moves to `point` when one is given, then shows the toolbar.
    void showAt(const QPoint *point);

signals:
    void signal_draw_clean(bool checked);
    void signal_draw_clear();

public slots:
    // Emits signal_draw_clean(checked), then gives the clean button that
    // checked state; the overlay calls it with true to switch erasing on.
    void on_btn_eraser_clean_clicked(bool checked);

private slots:
    void on_btn_eraser_clear_clicked();

private:
    std::unique_ptr<Ui::DrawEraserToolBar> ui;
};
