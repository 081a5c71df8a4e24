#pragma once

#include "uikit/vresolutionadapter.h"

#include <QLineEdit>

// A single-line edit whose style sheet font size can be re-applied at
// another size: "font-size: 14px; color: #333;" becomes the template
// "font-size: %1px; color: #333;" with base size 14. A style sheet that
// mentions "image" is never rewritten. GUI thread only.
class VEditLine : public QLineEdit, public VResolutionAdapter
{
    Q_OBJECT
public:
    explicit VEditLine(QWidget *parent = nullptr);

    int applySize(int size) override;
    int baseSize() override { return m_baseSize; }
    int buildTemplate() override;
    int storeStyleText(const QString &text) override;

    const QString &scaleTemplate() const { return m_template; }

signals:
    // Declared for callers that connect to it; the edit never emits it.
    void signalLongPress();

private:
    bool m_templatePending = true;
    int m_baseSize = 0;
    QString m_template;
    QString m_appliedStyle;
    QString m_storedText;
};
