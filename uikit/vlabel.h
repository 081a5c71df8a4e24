#pragma once

#include <QLabel>
#include <QStringList>

// The kit's label: a QLabel whose style sheet, written one declaration a
// line with the size as "font-size: 14px;", can be re-applied at another
// font size, e.g. "font-size: 14px;\nfont-family: Microsoft YaHei;\ncolor: black;".
// It declares no meta-object of its own, so Qt reports it as "QLabel"; find
// it with dynamic_cast. GUI thread only.
//
// The template is read once, by buildScaleTemplate(); later style sheets are
// not read again. A style sheet that mentions "image" is never rewritten.
class VLabel : public QLabel
{
public:
    explicit VLabel(QWidget *parent = nullptr);

    // Reads the base font size (and line height) from the style sheet of
    // this moment and turns its size into a placeholder. Once only.
    void buildScaleTemplate();
    float baseFontSize() const { return m_baseFontSize; }
    // The style sheet with `pixels` as its font size. -1 (nothing changes)
    // before buildScaleTemplate(), for a style sheet with an image, or when
    // the template holds no font size to set; 0 when applied.
    int applyFontSize(int pixels);
    // Replaces the first "color:" line and re-applies the base size at the
    // current UI scale factor. -1 before buildScaleTemplate(), else 0.
    int setTextColor(const QString &colour);
    // With a base line height, sets `text` wrapped in a paragraph whose line
    // height is that height x factor, and returns 0; otherwise sets the text
    // unchanged and returns -1. The text is plain text: inside the paragraph
    // it is HTML-escaped, so markup in it (a window title, say) shows as
    // written.
    int setLineHeightText(const QString &text, float factor);

    const QString &scaleTemplate() const { return m_template; }
    float baseLineHeight() const { return m_baseLineHeight; }

private:
    QString m_template;
    QString m_styleText;
    QStringList m_lines;
    int m_fontLine = -1;
    int m_colourLine = -1;
    bool m_templatePending = true;
    float m_baseFontSize = 0.0f;
    float m_baseLineHeight = 0.0f;
};
