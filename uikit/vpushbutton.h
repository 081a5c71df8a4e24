#pragma once

#include "uikit/fontstyle.h"
#include "uikit/styleproperty.h"
#include "uikit/vresolutionadapter.h"

#include <QPushButton>

// The kit's push button. Through VResolutionAdapter its style sheet (one
// declaration a line) is re-applied at another font size, the corner radius
// following in proportion; restyle() gives it the kit's own button look at
// the current UI scale factor. It declares no meta-object of its own, so Qt
// reports it as "QPushButton"; find it with dynamic_cast. GUI thread only.
class VPushButton : public VResolutionAdapter, public QPushButton
{
public:
    explicit VPushButton(QWidget *parent = nullptr);

    // 1 (nothing changes) when the style sheet has no "font-size" or there
    // is no template to fill; else 0.
    int applySize(int size) override;
    int baseSize() override { return m_baseFontSize; }
    int buildTemplate() override;
    int storeStyleText(const QString &text) override;

    // The kit's font, border, corner radius and background at the current UI
    // scale factor, with the base font size. Returns 0.
    int restyle();
    // Sets the style sheet; returns 0.
    int setButtonStyleSheet(const QString &styleSheet);

    int baseRadius() const { return m_baseRadius; }
    const QString &sizeTemplate() const { return m_sizeTemplate; }

private:
    bool m_templatePending = true;
    int m_baseFontSize = 0;
    int m_baseRadius = 0;
    FontStyle m_fontStyle;
    StyleProperty m_border;
    StyleProperty m_cornerRadius;
    StyleProperty m_background;
    QString m_sizeTemplate;
    QString m_appliedStyle;
    QString m_storedText;
};
