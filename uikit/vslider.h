#pragma once

#include <QSlider>

// A slider look built from three rule templates (groove, sub-page, handle)
// sized at the current UI scale factor, which reports the value under a left
// press through jumpClicked() instead of moving or starting a drag; the owner
// sets the value from the signal. The rules address the horizontal
// sub-controls and the press maps along x, so owners make it horizontal.
// GUI thread only.
class VSlider : public QSlider
{
    Q_OBJECT
public:
    explicit VSlider(QWidget *parent = nullptr);

    // Appends the three rules to the style text; each call appends another
    // copy (later copies win). Returns 0.
    int buildStyle();
    // buildStyle(), then the style text becomes the style sheet. Returns 0.
    int applyStyle();
    // The colour as hexadecimal digits without "#", such as "dc4b29".
    int setColor(const QString &colour);

    const QString &styleText() const { return m_styleText; }

signals:
    void jumpClicked(int value);

protected:
    void mousePressEvent(QMouseEvent *e) override;

private:
    QString m_styleText;
    QString m_colour = QStringLiteral("dc4b29");
    QString m_grooveTemplate;
    QString m_subPageTemplate;
    QString m_handleTemplate;
};
