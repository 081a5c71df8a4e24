#pragma once

#include "uikit/vresolutionadapter.h"

#include <QPlainTextEdit>

// A plain-text edit whose style sheet font size and corner radius can be
// re-applied at another size; the radius follows the whole-number ratio of
// the new size to the base size. It declares no meta-object of its own, so
// Qt reports it as "QPlainTextEdit"; find it with dynamic_cast. A style sheet
// that mentions "image" is never rewritten. GUI thread only.
class VEditPlainText : public QPlainTextEdit, public VResolutionAdapter
{
public:
    explicit VEditPlainText(QWidget *parent = nullptr);

    int applySize(int size) override;
    int baseSize() override { return m_baseSize; }
    int buildTemplate() override;
    int storeStyleText(const QString &text) override;

    const QString &scaleTemplate() const { return m_template; }
    int baseRadius() const { return m_baseRadius; }

private:
    bool m_templatePending = true;
    int m_baseSize = 0;
    int m_baseRadius = 0;
    QString m_template;
    QString m_appliedStyle;
    QString m_storedText;
};
