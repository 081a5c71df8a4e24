#pragma once

#include <QColor>
#include <QMainWindow>

class DrawControlSimpleDialog;
class ScribbleArea;

// The simple draw window: a transparent, frameless, always-on-top window over
// the whole primary screen whose central widget is a single-pen canvas, with
// a pencil cursor and the compact pen strip as its controls. It saves
// nothing; every way of hiding it clears the drawing. It cannot be closed by
// the system's close command and ignores keys. GUI thread only.
class DrawWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit DrawWindow(QWidget *parent);
    ~DrawWindow() override;

    // Clears the canvas and hides the window, the picker and the strip,
    // without a signal.
    void hideAll();

signals:
    // The window hid itself.
    void signalClose();

public slots:
    // Shows the window and, when it is hidden, the strip at the lower left.
    void open_click();
    void Close_All();
    // An invalid colour is ignored.
    void penColor(QColor newColor);
    // Widths of 0 and below are ignored.
    void penWidth(int width);
    void close_click();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ScribbleArea *m_canvas = nullptr;
    DrawControlSimpleDialog *m_penStrip = nullptr;
};
