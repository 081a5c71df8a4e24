#pragma once

#include <QList>
#include <QStringList>

class QObject;
class QWidget;

// Re-applies the sizes of the kit widgets inside a window built for a
// 1920-pixel-wide screen. Each operation takes the window's descendants once
// (collectDescendants) and handles the kit widgets of one kind among them, in
// that order; every other widget, plain labels, buttons, edits and combo
// boxes included, is left alone. Kit widgets are found with dynamic_cast,
// except by resizePushButtons, fixPushButtonSizes and applyNamedStyles, which
// match the class names Qt reports. The window computes the factor (usually
// ScreenMetrics::uiScaleFactor()) and passes it in; products are truncated.
//
// One helper per process, created on first use and never destroyed; the
// operations keep no state. GUI thread only.
class UiScaleHelper
{
public:
    static UiScaleHelper *instance();

    // The children of `root` in Qt's order, followed by each child's own
    // descendants, child by child. Empty for a null root.
    QList<QObject *> collectDescendants(QObject *root) const;

    // Every VLabel: its template, then its base font size x factor.
    void scaleLabelFonts(QWidget *root, float factor);
    // Every VPushButton, through its resolution adapter: template, then its
    // base size x factor.
    void scaleAdapterChildren(QWidget *root, float factor);
    // The same for every VEditLine.
    void scaleEditLineChildren(QWidget *root, float factor);
    // The same for every VEditPlainText.
    void scalePlainTextEditChildren(QWidget *root, float factor);
    // Every VPushButton: its template, then the kit's own button look.
    void restylePushButtons(QWidget *root);
    // Every VCombobox restyled for its screen.
    void restyleComboBoxes(QWidget *root);
    // Every widget that Qt reports as "QPushButton" (VPushButton included)
    // resized to width x factor by height x factor.
    void resizePushButtons(QWidget *root, int width, int height, float factor);
    // The same, as fixed sizes.
    void fixPushButtonSizes(QWidget *root, int width, int height, float factor);
    // Every widget whose class name is contained in one of `typeNames` is
    // restyled from its own state style text (uikit/stylestateparser.h), with
    // the first such entry as selector type: its normal, hover, disabled and
    // checked rules, in that order, those without declarations left out.
    // The disabled and checked rules carry no state, so they apply always.
    void applyNamedStyles(QWidget *root, const QStringList &typeNames);
    // The kit's font family at `pixelSize` (1 to 299, otherwise nothing
    // changes) and `weight` (Qt's weight scale).
    void setKitFont(QWidget *widget, int pixelSize, int weight);

private:
    UiScaleHelper() = default;
};
