#pragma once

#include <QColor>
#include <QWidget>

#include <memory>

class QButtonGroup;

namespace Ui
{
class DrawPenStyleToolBar;
}

// The pen style toolbar: eight colour buttons, three width buttons and an
// opacity slider (0 to 255, read out as a percentage). It keeps the current
// colour, whose alpha is the opacity, and reports every choice through
// draw_style_color and draw_style_width; it draws nothing itself. A frameless,
// always-on-top tool window placed near the bottom right of the primary screen
// once, at construction; its owner shows and hides it. GUI thread only.
class DrawPenStyleToolBar : public QWidget
{
    Q_OBJECT
public:
    explicit DrawPenStyleToolBar(QWidget *parent);
    ~DrawPenStyleToolBar() override;

    // Makes `color`, alpha included, the current colour and emits it; the
    // opacity and the checked buttons stay as they are.
    void setStyleColor(QColor color);
    // Emits draw_style_width(width).
    void setStyleWidth(int width);

signals:
    void draw_style_color(QColor color);
    void draw_style_width(int width);

private slots:
    void on_horizontalSlider_valueChanged(int value);

private:
    void chooseColor(int presetId);
    void showOpacity();
    QString sliderStyleSheet(int screenWidth) const;

    std::unique_ptr<Ui::DrawPenStyleToolBar> ui;
    QColor m_color;
    std::unique_ptr<QButtonGroup> m_colorGroup;
    std::unique_ptr<QButtonGroup> m_widthGroup;
    qint16 m_opacity = 255;
};
