/*
 * Holds a combo box's look as style records and renders them into two style sheets, one for the
 * box and one for its popup list. The constructor fills the records, scaled by the primary
 * screen's width factor, but applies no style sheet; that happens in restyle(). There, part of the
 * records take the scale of the parent's screen, are joined into rule bodies and wrapped in
 * selectors built from the object names. Call restyle() again after the name or the screen
 * changes.
 */
#include "uikit/vcombobox.h"

#include "core/screenmetrics.h"
#include "uikit/styleblock.h"
#include "uikit/vwidget.h"

#include <QListView>
#include <QWheelEvent>

namespace
{

struct ScreenFactors {
    float width = 1.0f;
    float height = 1.0f;
};

// Width and height of a screen over the design size, which is portrait
// (1080 x 1920) when the primary screen is taller than wide.
ScreenFactors factorsFor(const QRect &screen)
{
    const QRect primary = ScreenMetrics::primaryScreenGeometry();
    const bool portrait = primary.width() < primary.height();
    ScreenFactors factors;
    // The orientation comes from the primary screen even when another one is measured. A 2560 x
    // 1440 screen beside a landscape primary gives 1.33 for both factors; a 1080 x 1920 one gives
    // 0.56 for width and 1.78 for height.
    factors.width = static_cast<float>(screen.width() / (portrait ? 1080.0 : 1920.0));
    factors.height = static_cast<float>(screen.height() / (portrait ? 1920.0 : 1080.0));
    return factors;
}

// The box and the list each build their own record from this, so that their scales can be set
// separately.
FontSpec boxFontSpec(float scale)
{
    FontSpec spec;
    spec.size = 18.0f;
    spec.family = "微软雅黑";
    spec.colour = "black";
    spec.weight = "normal";
    spec.scale = scale;
    return spec;
}

} // namespace

// Delegating lets one computed factor serve every record in the initialiser list and the body.
VCombobox::VCombobox(QWidget *parent)
    : VCombobox(parent, factorsFor(ScreenMetrics::primaryScreenGeometry()).width)
{
}

// Everything is sized with the primary screen's width factor of this moment.
VCombobox::VCombobox(QWidget *parent, float f)
    : QComboBox(parent), m_listView(new QListView), m_boxFont(boxFontSpec(f)),
      m_listFont(boxFontSpec(f)), m_boxPadding(0, 0, 2, 8, f), m_itemPadding(2, 0, 2, 0, f)
{
    // Records that hold a colour or an image take this scale in place of the screen factor, since
    // they have no pixel length to scale.
    const float text = StyleProperty::kTextScale;
    m_outline = StyleProperty("outline:", "none;", QByteArray(), 0, f);
    m_border = StyleProperty("border:", "%.0fpx solid %s;", "gray", 1, f);
    m_itemBorder = StyleProperty("border-left:", "%.0fpx solid %s;", "transparent", 6, f);
    m_itemBackground = StyleProperty("background:", "%s;", "#CDE8FF", 0, text);
    m_cornerRadius = StyleProperty("border-radius:", "%.0fpx;", QByteArray(), 5, f);
    m_boxBackground = StyleProperty("background:", "%s;", "#E7E7E7", 0, text);
    m_buttonWidth = StyleProperty("width:", "%.0fpx;", QByteArray(), 25, f);
    m_buttonHeight = StyleProperty("height:", "%.0fpx;", QByteArray(), 25, f);
    m_arrowImage =
        StyleProperty("image:", "%s", "url(:/res/ic_v4_guide_hide_black_normal.png);", 0, text);
    // The box owns the view from here on.
    setView(m_listView);
}

int VCombobox::parentScreenNumber() const
{
    int number = 0;
    // Only the direct parent is asked. The number recorded by a VWidget takes precedence over a
    // fresh lookup, and a box without a parent uses screen 0.
    if (const auto *recorded = dynamic_cast<const VWidget *>(parentWidget())) {
        number = recorded->screenNumber();
    } else if (parentWidget()) {
        number = ScreenMetrics::screenNumber(parentWidget());
    }
    // A negative number falls back to screen 0, so that restyle() does not ask for the geometry of
    // a negative index.
    return number < 0 ? 0 : number;
}

void VCombobox::restyle()
{
    const QByteArray boxName = objectName().toUtf8();
    const StyleBlock boxBlock(boxName, "QComboBox", QByteArray(), QByteArray());
    const StyleBlock dropDownBlock(boxName, "QComboBox", "drop-down", QByteArray());
    const StyleBlock arrowBlock(boxName, "QComboBox", "down-arrow", QByteArray());

    // The view's name derives from the box's, e.g. "cityBox" gives "cityBoxListView", so the list
    // rules of differently named boxes stay apart. It must be set before the list selectors below
    // are built from it.
    m_listView->setObjectName(objectName() + QStringLiteral("ListView"));
    const QByteArray viewName = m_listView->objectName().toUtf8();
    const StyleBlock listBlock(viewName, "QListView", QByteArray(), QByteArray());
    const StyleBlock itemBlock(viewName, "QListView", "item", QByteArray());
    const StyleBlock hoverBlock(viewName, "QListView", "item", "hover");
    const StyleBlock selectedBlock(viewName, "QListView", "item", "selected");

    const ScreenFactors factors = factorsFor(ScreenMetrics::screenGeometry(parentScreenNumber()));
    // Each scale has to be set before the record's toString() below, which renders it into the
    // rule bodies.
    m_listFont.setScale(factors.width);
    m_itemBorder.setScale(factors.width);
    m_itemPadding.setScale(factors.width);

    // Frame, border, corners and background keep the scale of construction.
    const QList<StyleProperty> boxProperties{m_outline, m_border, m_cornerRadius, m_boxBackground};
    QByteArray boxBody = joinProperties(boxProperties);

    // The box font and button width follow the screen's width, the button height its height.
    // m_boxPadding is not rescaled and keeps the factor of construction.
    m_boxFont.setScale(factors.width);
    m_buttonWidth.setScale(factors.width);
    m_buttonHeight.setScale(factors.height);
    boxBody += m_boxFont.toString() + m_boxPadding.toString();

    const QByteArray arrowBody =
        m_buttonHeight.toString() + m_buttonWidth.toString() + m_arrowImage.toString();
    const QByteArray dropDownBody = m_buttonWidth.toString() + "background:transparent;";
    // Hovered and selected items share this body. It repeats the transparent left border and
    // padding of the plain item, so an item's text does not shift sideways when its state changes.
    const QByteArray itemStateBody = m_itemBorder.toString() + m_outline.toString() +
                                     m_listFont.toString() + m_itemBackground.toString() +
                                     m_itemPadding.toString();
    const QByteArray itemBody =
        m_itemBorder.toString() + m_outline.toString() + m_itemPadding.toString();
    const QByteArray listBody = m_listFont.toString() + m_outline.toString();

    const QByteArray listStyle = listBlock.wrap(listBody) + itemBlock.wrap(itemBody) +
                                 hoverBlock.wrap(itemStateBody) + selectedBlock.wrap(itemStateBody);
    const QByteArray boxStyle =
        boxBlock.wrap(boxBody) + dropDownBlock.wrap(dropDownBody) + arrowBlock.wrap(arrowBody);

    m_listView->setStyleSheet(QString::fromUtf8(listStyle));
    setStyleSheet(QString::fromUtf8(boxStyle));
}

void VCombobox::wheelEvent(QWheelEvent *e)
{
    // The base class is not called, so the selection stays; ignoring the event lets Qt offer it to
    // the parent, and a surrounding scroll area can still scroll.
    e->ignore();
}
