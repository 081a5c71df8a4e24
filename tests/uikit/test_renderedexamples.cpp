// The style engine's rendered texts, checked as whole strings: the engine's
// own examples, the kit's combo box and the screen-mirror card on several
// screens, and sizes at factor 1.5 that land exactly on halves.

#include "tests/support/testlocales.h"
#include "tests/uikit/screenoverride.h"
#include "uikit/fontstyle.h"
#include "uikit/paddingproperty.h"
#include "uikit/roundedbackground.h"
#include "uikit/styleblock.h"
#include "uikit/styleproperty.h"
#include "uikit/vcombobox.h"
#include "uikit/vwidgetbutton.h"

#include <QListView>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace
{

// Renders style texts through the engine and the widgets that use it and compares them as whole
// strings, so a changed blank, order or rounding shows up. Small helpers each build one property,
// widget or font style and return its text. The large table pairs such a render call with a screen
// and an expected text; the call must run while that screen is in force, and the whole table runs
// a second time under a locale with a decimal comma. The remaining tests call the engine's classes
// directly.
const char *const kFamily = "font-family:\"微软雅黑\";";

// Two rules for one widget: the plain look and the :checked one. The card renders a single rule
// from them; when checked, the border of the second replaces the transparent one and moves to the
// front, and default-checked does not appear in the output.
const char *const kMirrorCard = "QWidget#widget_screen_mirror_body\n"
                                "{\n"
                                "\tbackground-color: #6D6D6D;\n"
                                "\tborder-radius: 12px;\n"
                                "\tborder:3px solid transparent;\n"
                                "}\n"
                                "\n"
                                "QWidget#widget_screen_mirror_body:checked\n"
                                "{\n"
                                "\tdefault-checked:true;\n"
                                "\tborder:3px solid #009EA1;\n"
                                "}";

// Passing StyleProperty::kTextScale as the scale selects the text for the format; with an ordinary
// scale the value is multiplied and fills the number.
QString property(const char *key, const char *format, const char *text, float value, float scale)
{
    return QString::fromUtf8(StyleProperty(key, format, text, value, scale).toString());
}

// Returns the sheet of the box or of its list, each of which carries its own rules. The parent is
// a plain QWidget, so the scale comes from the screen override that is active during the call.
QString comboStyle(bool listStyle)
{
    QWidget parent;
    VCombobox box(&parent);
    // Set before restyle(), which writes the name into the selectors.
    box.setObjectName(QStringLiteral("city"));
    box.restyle();
    return listStyle ? box.listView()->styleSheet() : box.styleSheet();
}

QString mirrorCard(bool uncheck)
{
    VWidgetButton card;
    // The name has to match the id in the card's style sheet.
    card.setObjectName(QStringLiteral("widget_screen_mirror_body"));
    card.setStyleSheet(QString::fromUtf8(kMirrorCard));
    // Checked first even for the unchecked text, so that text is one rendered by switching back
    // and not the sheet as it was set.
    card.setChecked(true);
    if (uncheck) {
        card.setChecked(false);
    }
    return card.styleSheet();
}

QString roundedPanel(float radius)
{
    QWidget panel;
    panel.setObjectName(QStringLiteral("panel"));
    // Uses the text the function returns; the panel itself is gone when the helper ends.
    return applyRoundedBackground(&panel, radius, QStringLiteral("#FFFFFF"));
}

// Only the size is affected by the scale: 18 x 0.75 = 13.5 becomes 14.
QString fontStyle(float size, float scale)
{
    FontSpec spec;
    spec.size = size;
    spec.family = "微软雅黑";
    spec.colour = "black";
    spec.weight = "normal";
    spec.scale = scale;
    return QString::fromUtf8(FontStyle(spec).toString());
}

// Only the font size and the item border differ between the screens in the table, so those are the
// arguments. The hover and selected rules share one body, and the padding stays the same at every
// scale.
QString expectedListStyle(const char *fontSize, const char *itemBorder)
{
    // Both arguments go into one arg() call, which replaces them in a single pass, so an inserted
    // text is not searched for placeholders again.
    const QString font = QStringLiteral("color:black;font-size:%1;font-weight:normal;%2")
                             .arg(QLatin1String(fontSize), QString::fromUtf8(kFamily));
    // A transparent left border indents the item's text without drawing a line.
    const QString border = QStringLiteral("border-left:%1 solid transparent;outline:none;")
                               .arg(QLatin1String(itemBorder));
    const QString padding = QStringLiteral("padding:2px 0px 2px 0px;");
    const QString itemState = border + font + QStringLiteral("background:#CDE8FF;") + padding;
    return QStringLiteral("QListView#cityListView{") + font + QStringLiteral("outline:none;}") +
           QStringLiteral("QListView#cityListView::item{") + border + padding +
           QStringLiteral("}QListView#cityListView::item:hover{") + itemState +
           QStringLiteral("}QListView#cityListView::item:selected{") + itemState +
           QStringLiteral("}");
}

// The render step is a callable and not a finished string, so it runs after the row's screen has
// been set and can run again under another locale.
struct Case {
    const char *name;
    QSize screen;
    std::function<QString()> render;
    QString expected;
};

} // namespace

TEST(RenderedExamples, MatchTheirTexts)
{
    const QString family = QString::fromUtf8(kFamily);
    // At 1440 x 900 widths scale by 0.75 and the arrow's height by 900 / 1080: the font is 18 x
    // 0.75 = 13.5, so 14, the button 25 x 0.75 = 18.75, so 19, and the arrow 25 x 0.8333 = 20.83,
    // so 21 high. The item border lands on 6 x 0.75 = 4.5 and goes to the even 4. The four-sided
    // padding is not scaled.
    const Case cases[] = {
        // A property renders its key and its format filled with value x scale.
        {"font size",
         {1920, 1080},
         [] { return property("font-size:", "%.0fpx;", "", 18, 1); },
         "font-size:18px;"},
        {"font size 25 x 0.75 rounds up",
         {1920, 1080},
         [] { return property("font-size:", "%.0fpx;", "", 25, 0.75f); },
         "font-size:19px;"},
        {"border with text",
         {1920, 1080},
         [] { return property("border:", "%.0fpx solid %s;", "gray", 1, 1); },
         "border:1px solid gray;"},
        {"text property ignores its value",
         {1920, 1080},
         [] { return property("background:", "%s;", "#CDE8FF", 7, StyleProperty::kTextScale); },
         "background:#CDE8FF;"},
        {"format without placeholders",
         {1920, 1080},
         [] { return property("outline:", "none;", "", 0, 3); },
         "outline:none;"},
        {"size property ignores its text",
         {1920, 1080},
         [] { return property("width:", "%.0fpx;", "red", 10, 2); },
         "width:20px;"},
        // Halves go to even, exactly as printf's "%.0f".
        {"4.5 gives 4",
         {1920, 1080},
         [] { return property("w:", "%.0fpx;", "", 3, 1.5f); },
         "w:4px;"},
        {"12.5 gives 12",
         {1920, 1080},
         [] { return property("w:", "%.0fpx;", "", 12.5f, 1); },
         "w:12px;"},
        {"37.5 gives 38",
         {1920, 1080},
         [] { return property("w:", "%.0fpx;", "", 25, 1.5f); },
         "w:38px;"},
        {"0.5 gives 0",
         {1920, 1080},
         [] { return property("w:", "%.0fpx;", "", 0.5f, 1); },
         "w:0px;"},
        // Formats are substituted, never handed to printf.
        {"percent signs stay literal",
         {1920, 1080},
         [] { return property("width:", "50% %d %x %n;", "", 3, 1); },
         "width:50% %d %x %n;"},
        {"an escaped percent is one percent",
         {1920, 1080},
         [] { return property("width:", "%.0f%%;", "", 40, 1); },
         "width:40%;"},
        {"text is inserted as it stands",
         {1920, 1080},
         [] { return property("image:", "%s", "url(%s%.0f%%);", 0, StyleProperty::kTextScale); },
         "image:url(%s%.0f%%);"},
        {"a text property keeps a number placeholder literal",
         {1920, 1080},
         [] { return property("x:", "%.0f %s;", "t", 5, StyleProperty::kTextScale); },
         "x:%.0f t;"},
        // Both padding forms.
        {"padding, four sides",
         {1920, 1080},
         [] { return QString::fromUtf8(PaddingProperty(0, 0, 2, 8, 1).toString()); },
         "padding:0px 0px 2px 8px;"},
        {"padding, four sides ignore the scale",
         {1920, 1080},
         [] { return QString::fromUtf8(PaddingProperty(0, 0, 2, 8, 3.5f).toString()); },
         "padding:0px 0px 2px 8px;"},
        {"padding, four sides round halves to even",
         {1920, 1080},
         [] { return QString::fromUtf8(PaddingProperty(0.5f, 1.5f, 2.5f, 3.5f, 1).toString()); },
         "padding:0px 2px 2px 4px;"},
        {"padding, one value",
         {1920, 1080},
         [] { return QString::fromUtf8(PaddingProperty(12.5f, 1).toString()); },
         "padding:12.500000px;"},
        {"padding, one value scaled",
         {1920, 1080},
         [] { return QString::fromUtf8(PaddingProperty(12.5f, 1.5f).toString()); },
         "padding:18.750000px;"},
        // Font styles.
        {"font style",
         {1920, 1080},
         [] { return fontStyle(18, 1); },
         "color:black;font-size:18px;font-weight:normal;" + family},
        {"font style at 1.5 (27)",
         {1920, 1080},
         [] { return fontStyle(18, 1.5f); },
         "color:black;font-size:27px;font-weight:normal;" + family},
        {"font style at 0.75 (13.5 gives 14)",
         {1920, 1080},
         [] { return fontStyle(18, 0.75f); },
         "color:black;font-size:14px;font-weight:normal;" + family},
        // The rounded background takes the UI scale factor.
        {"rounded panel at factor 1",
         {1920, 1080},
         [] { return roundedPanel(8); },
         "QWidget#panel{background:#FFFFFF;border-radius:8px;}"},
        {"rounded panel at 1.5",
         {2880, 1620},
         [] { return roundedPanel(8); },
         "QWidget#panel{background:#FFFFFF;border-radius:12px;}"},
        {"rounded panel at 1.5, 7.5 gives 8",
         {2880, 1620},
         [] { return roundedPanel(5); },
         "QWidget#panel{background:#FFFFFF;border-radius:8px;}"},
        {"rounded panel at 1.5, 4.5 gives 4",
         {2880, 1620},
         [] { return roundedPanel(3); },
         "QWidget#panel{background:#FFFFFF;border-radius:4px;}"},
        {"rounded panel in portrait (1080 wide is 1)",
         {1080, 1920},
         [] { return roundedPanel(8); },
         "QWidget#panel{background:#FFFFFF;border-radius:8px;}"},
        // The kit's combo box.
        {"city box at 1920x1080",
         {1920, 1080},
         [] { return comboStyle(false); },
         "QComboBox#city{outline:none;border:1px solid gray;border-radius:5px;background:#E7E7E7;"
         "color:black;font-size:18px;font-weight:normal;" +
             family +
             "padding:0px 0px 2px 8px;}QComboBox#city::drop-down{width:25px;background:"
             "transparent;}QComboBox#city::down-arrow{height:25px;width:25px;image:url(:/res/"
             "ic_v4_guide_hide_black_normal.png);}"},
        {"city list at 1920x1080",
         {1920, 1080},
         [] { return comboStyle(true); },
         expectedListStyle("18px", "6px")},
        {"city box at 1440x900",
         {1440, 900},
         [] { return comboStyle(false); },
         "QComboBox#city{outline:none;border:1px solid gray;border-radius:4px;background:#E7E7E7;"
         "color:black;font-size:14px;font-weight:normal;" +
             family +
             "padding:0px 0px 2px 8px;}QComboBox#city::drop-down{width:19px;background:"
             "transparent;}QComboBox#city::down-arrow{height:21px;width:19px;image:url(:/res/"
             "ic_v4_guide_hide_black_normal.png);}"},
        {"city list at 1440x900 (4.5 gives 4)",
         {1440, 900},
         [] { return comboStyle(true); },
         expectedListStyle("14px", "4px")},
        {"city box in portrait 1080x1920 (factors 1)",
         {1080, 1920},
         [] { return comboStyle(false); },
         "QComboBox#city{outline:none;border:1px solid gray;border-radius:5px;background:#E7E7E7;"
         "color:black;font-size:18px;font-weight:normal;" +
             family +
             "padding:0px 0px 2px 8px;}QComboBox#city::drop-down{width:25px;background:"
             "transparent;}QComboBox#city::down-arrow{height:25px;width:25px;image:url(:/res/"
             "ic_v4_guide_hide_black_normal.png);}"},
        // The screen-mirror card of the source chooser.
        {"mirror card checked at factor 1",
         {1920, 1080},
         [] { return mirrorCard(false); },
         "QWidget#widget_screen_mirror_body{border:3px solid #009EA1;background-color: "
         "#6D6D6D;border-radius: 12px;}"},
        {"mirror card unchecked at factor 1",
         {1920, 1080},
         [] { return mirrorCard(true); },
         "QWidget#widget_screen_mirror_body{background-color: #6D6D6D;border-radius: "
         "12px;border:3px solid transparent;}"},
        {"mirror card checked at 3840",
         {3840, 2160},
         [] { return mirrorCard(false); },
         "QWidget#widget_screen_mirror_body{border:6px solid #009EA1;background-color: "
         "#6D6D6D;border-radius: 24px;}"},
        {"mirror card unchecked at 3840",
         {3840, 2160},
         [] { return mirrorCard(true); },
         "QWidget#widget_screen_mirror_body{background-color: #6D6D6D;border-radius: "
         "24px;border:6px solid transparent;}"},
        {"mirror card at 1.5 (4.5 gives 4, 18)",
         {2880, 1620},
         [] { return mirrorCard(true); },
         "QWidget#widget_screen_mirror_body{background-color: #6D6D6D;border-radius: "
         "18px;border:4px solid transparent;}"},
    };
    // A lambda because the same table is checked twice, under two number formats.
    const auto check = [&cases] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Created inside the loop, so each row's screen ends with that row and cannot leak
            // into the next one.
            ScreenOverride screen(c.screen.width(), c.screen.height());
            EXPECT_EQ(c.render().toStdString(), c.expected.toStdString());
        }
    };
    // The first run uses the number format the test process started with.
    check();
    // Qt's style sheet parser reads a point: the same texts where the
    // person's numbers have a decimal comma.
    KIVRUN_USE_C_LOCALE(german, LC_NUMERIC, "de_DE.UTF-8");
    // Tells a failure of the second run apart from one of the first, since the row names are the
    // same in both.
    SCOPED_TRACE("LC_NUMERIC de_DE.UTF-8");
    // The one-value padding depends on this most: it prints decimals, and a formatter that follows
    // the locale would write 12,500000px.
    check();
}

TEST(StyleBlock, SelectorsAndEmptyBodies)
{
    struct BlockCase {
        StyleBlock block;
        const char *selectorTemplate;
    };
    // Each part brings its own mark only when it is filled: "#" for the name, "::" for the part
    // and ":" for the state. An empty one drops out together with its mark. The %s stands where
    // the body goes.
    const BlockCase cases[] = {
        {StyleBlock("combo", "QComboBox", "drop-down", ""), "QComboBox#combo::drop-down{%s}"},
        {StyleBlock("comboListView", "QListView", "item", "hover"),
         "QListView#comboListView::item:hover{%s}"},
        {StyleBlock("", "QWidget", "", ""), "QWidget{%s}"},
        {StyleBlock("", "QComboBox", "down-arrow", ""), "QComboBox::down-arrow{%s}"},
    };
    for (const BlockCase &c : cases) {
        SCOPED_TRACE(c.selectorTemplate);
        EXPECT_EQ(c.block.selectorTemplate().toStdString(), c.selectorTemplate);
        // A block without properties gives no text at all, while wrap() with an empty body,
        // checked below, still writes the selector and its braces.
        EXPECT_EQ(c.block.toString(), QByteArray()) << "no properties, no rule";
    }

    StyleBlock block("w", "QWidget", "", "");
    EXPECT_EQ(block.wrap(""), "QWidget#w{}");
    // Bodies and names are inserted as text, never read as formats.
    EXPECT_EQ(block.wrap("a:%s%d;"), "QWidget#w{a:%s%d;}");
    // The name contains the same %s that marks the body's place, so filling the selector template
    // blindly would put the body into the name.
    EXPECT_EQ(StyleBlock("a%sb", "QWidget", "", "").wrap("x;"), "QWidget#a%sb{x;}");

    const StyleProperty width("width:", "%.0fpx;", "", 4, 2);
    const StyleProperty colour("color:", "%s;", "red", 0, StyleProperty::kTextScale);
    // Renders the given property without storing it first: 4 x 2 = 8.
    EXPECT_EQ(block.toString(width), "QWidget#w{width:8px;}");
    block.setProperties({width, colour});
    // Properties come out in the order they were set, with nothing between them.
    EXPECT_EQ(block.toString(), "QWidget#w{width:8px;color:red;}");
    // Joins the bare declarations in the order given, with no selector or braces around them.
    EXPECT_EQ(joinProperties({colour, width}), "color:red;width:8px;");
    EXPECT_EQ(joinProperties({}), QByteArray());
    EXPECT_EQ(StyleBlock().wrap("x;"), QByteArray()) << "a default block renders nothing";
}

TEST(FontStyle, ScaleAndColourChangeOnlyTheirOwnPart)
{
    FontSpec spec;
    spec.size = 18;
    spec.family = "Noto Sans";
    spec.colour = "black";
    spec.weight = "normal";
    spec.scale = 1;
    // One style object goes through both changes below, so the second must keep what the first one
    // did.
    FontStyle style(spec);
    EXPECT_EQ(style.toString(),
              "color:black;font-size:18px;font-weight:normal;font-family:\"Noto Sans\";");
    // The setter returns the whole new text: 18 x 0.5 = 9, with the colour untouched.
    EXPECT_EQ(style.setScale(0.5f),
              "color:black;font-size:9px;font-weight:normal;font-family:\"Noto Sans\";");
    // The size is still 9, so changing the colour does not bring back the scale of the spec.
    EXPECT_EQ(style.setColor("#123456"),
              "color:#123456;font-size:9px;font-weight:normal;font-family:\"Noto Sans\";");
    EXPECT_EQ(style.text(), style.toString());
    ASSERT_EQ(style.properties().size(), 4);
    // The list is not in the order of the text: the size is at index 0 and the family at 2,
    // although the text begins with the colour. Code that picks a property by index has to follow
    // the list.
    EXPECT_EQ(style.properties().at(0).key(), "font-size:");
    EXPECT_EQ(style.properties().at(2).key(), "font-family:");
}

TEST(FontStyle, FamilyAndWeightWithPercentStayAsWritten)
{
    FontSpec spec;
    spec.size = 10;
    // A percent sign followed by a blank and a real %s: both must pass through as text. Family
    // names are put in quotes by the style, so the spec holds them without.
    spec.family = "100% Sans %s";
    spec.colour = "red";
    spec.weight = "bold%d";
    spec.scale = 1;
    EXPECT_EQ(FontStyle(spec).toString(),
              "color:red;font-size:10px;font-weight:bold%d;font-family:\"100% Sans %s\";");
}

TEST(NumberToText, SixDecimals)
{
    // The values here are exact in binary, so the six decimals show no rounding of the float
    // itself.
    EXPECT_EQ(numberToText(12.5f), "12.500000");
    EXPECT_EQ(numberToText(0), "0.000000");
    EXPECT_EQ(numberToText(-3.25f), "-3.250000");
    // Far beyond any work buffer a fixed-size formatter would have used.
    EXPECT_EQ(numberToText(3.0e38f).size(), 39 + 7);
}

TEST(StyleProperty, LongTextsAreNeverCut)
{
    // Long enough that a formatter with a fixed buffer of a few thousand bytes would cut it.
    const QByteArray longText(5000, 'a');
    const StyleProperty image("image:", "url(%s);", longText, 0, StyleProperty::kTextScale);
    EXPECT_EQ(image.toString(), "image:url(" + longText + ");");
    StyleBlock block(QByteArray(3000, 'n'), "QWidget", "", "");
    block.setProperties({image});
    // The sum follows the text: "QWidget" is 7, "#" is 1, the name 3000, "{" is 1, then the body,
    // and "}" is 1. The body is 5012 bytes, so the whole rule comes to 8022.
    EXPECT_EQ(block.toString().size(), 7 + 1 + 3000 + 1 + image.toString().size() + 1);
}
