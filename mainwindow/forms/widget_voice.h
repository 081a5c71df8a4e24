#pragma once

#include <QWidget>

namespace Ui
{
class widget_voice;
}

// The volume popup: a vertical slider 0..100 with the value above it. The
// main window keeps it hidden and uses it as the holder of the casting
// volume: every change of the slider's value, by the user or through
// setVolume, is reported once through sliderMoved. GUI thread only.
class widget_voice : public QWidget
{
    Q_OBJECT
public:
    explicit widget_voice(QWidget *parent = nullptr);
    ~widget_voice() override;

    // Scales the value's font; above 1 also the popup and the slider handle.
    void setScale(float s);
    // Moves the slider; a value outside 0..100 ends at the nearer end. The
    // same value reports nothing.
    void setVolume(int value);

signals:
    void sliderMoved(int value);

public slots:
    void dealSliderMove(int value);

private:
    Ui::widget_voice *ui;
};
