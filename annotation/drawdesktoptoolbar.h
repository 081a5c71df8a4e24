#pragma once

#include <QColor>
#include <QWidget>

#include <memory>

namespace Ui
{
class DrawDesktopToolBar;
}

// The floating ball's toolbar: the board toolbar's six-button row, of which
// only draw, save and close act. A frameless, always-on-top tool window near
// the bottom right of the primary screen, moved again when the desktop's
// geometry changes; it starts hidden and hides itself on draw and on close.
// GUI thread only.
class DrawDesktopToolBar : public QWidget
{
    Q_OBJECT
public:
    explicit DrawDesktopToolBar(QWidget *parent);
    ~DrawDesktopToolBar() override;

    // The draw button shows the pen image of the preset that equals `color`,
    // alpha included; any other colour leaves it unchanged.
    void setPenColorIcon(QColor color);

signals:
    void signal_desktop_open_draw();
    void signal_desktop_close();
    void signal_desktop_save();

private slots:
    void on_draw_btn_clicked();
    void on_close_btn_clicked();
    void on_save_btn_clicked();
    // The desktop's resized signal; the screen number is not used.
    void on_desktop_resize(int size);

private:
    std::unique_ptr<Ui::DrawDesktopToolBar> ui;
};
