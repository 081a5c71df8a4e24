/*
 * Walks the object tree below a window and re-applies scaled fonts, sizes or style sheets to the
 * widgets it selects. The operations on a root flatten the tree with collectDescendants(), then
 * pick widgets by dynamic_cast or by the class name Qt reports. Font scaling first has each widget
 * capture its template and base size, then applies base x factor, so repeated passes start from
 * the design size and do not compound. setKitFont() stands apart and changes one given widget.
 */
#include "uikit/uiscalehelper.h"

#include "core/loghub.h"
#include "uikit/stylestateparser.h"
#include "uikit/vcombobox.h"
#include "uikit/veditline.h"
#include "uikit/veditplaintext.h"
#include "uikit/vlabel.h"
#include "uikit/vpushbutton.h"

#include <QWidget>

#include <algorithm>

namespace
{

constexpr int kMaxKitFontPixels = 299;

// Kit classes without Q_OBJECT share the meta-object of their Qt base, so qobject_cast could not
// tell them from plain Qt widgets. The list holds bare pointers gathered beforehand: an action
// must not delete an object still ahead in it.
template <typename Kit, typename Action>
void forEachKit(const QList<QObject *> &objects, Action action)
{
    for (QObject *object : objects) {
        if (Kit *kit = dynamic_cast<Kit *>(object)) {
            action(kit);
        }
    }
}

void scaleAdapter(VResolutionAdapter *adapter, float factor)
{
    // The template has to come first because building it is what reads the base size. A base of 14
    // at factor 0.75 gives 10.5, applied as 10.
    adapter->buildTemplate();
    adapter->applySize(static_cast<int>(static_cast<float>(adapter->baseSize()) * factor));
}

QList<QWidget *> pushButtonsByName(const QList<QObject *> &objects)
{
    QList<QWidget *> buttons;
    for (QObject *object : objects) {
        // The name must match exactly, so a subclass with its own Q_OBJECT reports another name
        // and is passed over.
        if (qstrcmp(object->metaObject()->className(), "QPushButton") == 0) {
            if (QWidget *widget = qobject_cast<QWidget *>(object)) {
                buttons.append(widget);
            }
        }
    }
    return buttons;
}

} // namespace

UiScaleHelper *UiScaleHelper::instance()
{
    // A function-local static is created once even when first calls race;
    // it is never destroyed, so it outlives every caller.
    static UiScaleHelper *const helper = new UiScaleHelper;
    return helper;
}

QList<QObject *> UiScaleHelper::collectDescendants(QObject *root) const
{
    QList<QObject *> result;
    if (!root) {
        return result;
    }
    const QObjectList children = root->children();
    result = children;
    // The loop runs over `children` because `result` grows inside it. For children A and B, where
    // A has a child C, the list becomes A, B, C; the root itself is not in it.
    for (QObject *child : children) {
        result += collectDescendants(child);
    }
    return result;
}

void UiScaleHelper::scaleLabelFonts(QWidget *root, float factor)
{
    forEachKit<VLabel>(collectDescendants(root), [factor](VLabel *label) {
        label->buildScaleTemplate();
        // A label without a font size in its style sheet has an empty template, and
        // applyFontSize() then leaves it unchanged.
        label->applyFontSize(static_cast<int>(label->baseFontSize() * factor));
    });
}

void UiScaleHelper::scaleAdapterChildren(QWidget *root, float factor)
{
    forEachKit<VPushButton>(collectDescendants(root),
                            [factor](VPushButton *button) { scaleAdapter(button, factor); });
}

void UiScaleHelper::scaleEditLineChildren(QWidget *root, float factor)
{
    forEachKit<VEditLine>(collectDescendants(root),
                          [factor](VEditLine *edit) { scaleAdapter(edit, factor); });
}

void UiScaleHelper::scalePlainTextEditChildren(QWidget *root, float factor)
{
    forEachKit<VEditPlainText>(collectDescendants(root),
                               [factor](VEditPlainText *edit) { scaleAdapter(edit, factor); });
}

void UiScaleHelper::restylePushButtons(QWidget *root)
{
    forEachKit<VPushButton>(collectDescendants(root), [](VPushButton *button) {
        // This must precede restyle(), which takes its font size from the base read here and then
        // replaces the style sheet it was read from.
        static_cast<VResolutionAdapter *>(button)->buildTemplate();
        button->restyle();
    });
}

void UiScaleHelper::restyleComboBoxes(QWidget *root)
{
    forEachKit<VCombobox>(collectDescendants(root), [](VCombobox *box) { box->restyle(); });
}

void UiScaleHelper::resizePushButtons(QWidget *root, int width, int height, float factor)
{
    const int scaledWidth = static_cast<int>(static_cast<float>(width) * factor);
    const int scaledHeight = static_cast<int>(static_cast<float>(height) * factor);
    for (QWidget *button : pushButtonsByName(collectDescendants(root))) {
        // A plain resize lets a layout change the size again; fixPushButtonSizes() sets minimum
        // and maximum too, so layouts keep to it.
        button->resize(scaledWidth, scaledHeight);
    }
}

void UiScaleHelper::fixPushButtonSizes(QWidget *root, int width, int height, float factor)
{
    const int scaledWidth = static_cast<int>(static_cast<float>(width) * factor);
    const int scaledHeight = static_cast<int>(static_cast<float>(height) * factor);
    for (QWidget *button : pushButtonsByName(collectDescendants(root))) {
        button->setFixedSize(scaledWidth, scaledHeight);
    }
}

void UiScaleHelper::applyNamedStyles(QWidget *root, const QStringList &typeNames)
{
    for (QObject *object : collectDescendants(root)) {
        const QString className = QString::fromLatin1(object->metaObject()->className());
        // The entry has to contain the class name, not the other way round: class "QLabel" matches
        // an entry "MyQLabel", but class "MyQLabel" does not match "QLabel". The first match wins,
        // so the order of typeNames matters.
        const auto entry =
            std::find_if(typeNames.cbegin(), typeNames.cend(),
                         [&className](const QString &name) { return name.contains(className); });
        if (entry == typeNames.cend()) {
            continue;
        }
        QWidget *widget = qobject_cast<QWidget *>(object);
        if (!widget) {
            continue;
        }
        QByteArray style;
        // The widget's own style sheet is both input and output, so a second call parses what the
        // first one wrote.
        for (const StyleBlock &block :
             parseNamedStyle(widget->styleSheet(), widget->objectName(), *entry)) {
            style += block.toString();
        }
        // When parsing yields nothing, the present style sheet stays instead of being wiped.
        if (style.isEmpty()) {
            continue;
        }
        widget->setStyleSheet(QString::fromUtf8(style));
        LOG_DEBUG().noquote() << QStringLiteral("named style: ") + QString::fromUtf8(style);
    }
}

void UiScaleHelper::setKitFont(QWidget *widget, int pixelSize, int weight)
{
    if (!widget || pixelSize < 1 || pixelSize > kMaxKitFontPixels) {
        return;
    }
    // Starting from the widget's current font keeps the attributes not set here, such as italic.
    QFont font = widget->font();
    font.setFamily(QStringLiteral("Microsoft YaHei UI"));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    widget->setFont(font);
}
