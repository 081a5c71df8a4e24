#pragma once

#include <QString>

// A widget that can re-apply its own style sheet at another size. It turns
// its style sheet, once, into a template whose pixel sizes are placeholders,
// remembers the design sizes it found, and then applies any size. The kit's
// scaling routines (UiScaleHelper) drive it: buildTemplate(), baseSize(),
// then applySize(base x factor). GUI thread only.
class VResolutionAdapter
{
public:
    virtual ~VResolutionAdapter() = default;

    // 0 when the size was applied, 1 when the widget's style sheet was left
    // alone.
    virtual int applySize(int size) = 0;
    // The design font size in pixels read by buildTemplate().
    virtual int baseSize() = 0;
    // 0 when the template was built now, -1 when it had been built before.
    virtual int buildTemplate() = 0;
    // Keeps the text; no other operation reads it. Returns 0.
    virtual int storeStyleText(const QString &text) = 0;

protected:
    VResolutionAdapter() = default;
    VResolutionAdapter(const VResolutionAdapter &) = default;
    VResolutionAdapter &operator=(const VResolutionAdapter &) = default;
};
