// The kit's label, edit fields, push button, slider, plain widget and combo
// box.

#include "tests/uikit/screenoverride.h"
#include "uikit/vcombobox.h"
#include "uikit/veditline.h"
#include "uikit/veditplaintext.h"
#include "uikit/vlabel.h"
#include "uikit/vpushbutton.h"
#include "uikit/vslider.h"
#include "uikit/vwidget.h"
#include "uikit/vwidgetbutton.h"

#include <QApplication>
#include <QListView>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Checks the kit's widgets by the style sheet text they hold after scaling and by how they answer
// mouse and wheel events. Labels, edit fields and push buttons share one order of calls: set a
// style sheet, build the template from it once, then apply sizes to that template. The slider and
// the combo box compose their own style text instead. ScreenOverride supplies the screen geometry
// and has to be created before the widget whose scale depends on it.
const char *const kLabelStyle =
    "font-size: 14px;\nfont-family: Microsoft YaHei;\nfont-weight: 400;\ncolor: black;";

// Compared as std::string, so that a failing check prints readable text.
std::string text(const QString &s)
{
    return s.toStdString();
}

} // namespace

TEST(KitClasses, MetaObjectClassNames)
{
    VLabel label;
    VCombobox combo;
    VPushButton push;
    VEditPlainText plain;
    VEditLine line;
    VWidgetButton widgetButton;
    VSlider slider;
    VWidget widget;
    // className() names the nearest class in the hierarchy that has its own meta-object. VLabel
    // therefore answers as QLabel, while VEditLine, VWidgetButton, VSlider and VWidget answer with
    // their own names.
    const std::pair<QObject *, const char *> cases[] = {
        {&label, "QLabel"},         {&combo, "QComboBox"}, {&push, "QPushButton"},
        {&plain, "QPlainTextEdit"}, {&line, "VEditLine"},  {&widgetButton, "VWidgetButton"},
        {&slider, "VSlider"},       {&widget, "VWidget"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(c.first->metaObject()->className(), c.second);
    }
    // indexOfSignal() wants the normalized signature and returns -1 when there is none, so
    // renaming a signal or changing its arguments fails here.
    EXPECT_GE(line.metaObject()->indexOfSignal("signalLongPress()"), 0);
    EXPECT_GE(slider.metaObject()->indexOfSignal("jumpClicked(int)"), 0);
}

TEST(VLabel, Templates)
{
    struct Case {
        const char *name;
        const char *style;
        float base;
        int size;
        int result;
        const char *applied;
    };
    // A result of 0 does not mean that the text changed: the case without a blank returns 0 and
    // keeps its sheet. -1 comes back where an image is present or where there is no font size at
    // all.
    const Case cases[] = {
        {"the form's style", kLabelStyle, 14, 20, 0,
         "font-size: 20px;\nfont-family: Microsoft YaHei;\nfont-weight: 400;\ncolor: black;"},
        {"applying the base restores it", kLabelStyle, 14, 14, 0, kLabelStyle},
        // Without the blank the size reads 0 and the line is no placeholder.
        {"no blank after the colon", "font-size:14px;\ncolor: black;", 0, 20, 0,
         "font-size:14px;\ncolor: black;"},
        // Without its semicolon the line becomes a placeholder that the
        // lookup (whole line, semicolon included) never finds.
        {"no semicolon", "color: black;\nfont-size: 14px", 0, 20, 0,
         "color: black;\nfont-size: %1px"},
        {"an image is never rewritten", "font-size: 14px;\nborder-image: url(:/a.png);", 0, 20, -1,
         "font-size: 14px;\nborder-image: url(:/a.png);"},
        // Nothing to scale: the label keeps its other declarations.
        {"no font size", "background: transparent;", 0, 20, -1, "background: transparent;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VLabel label;
        label.setStyleSheet(QString::fromUtf8(c.style));
        // Both setters need the template. Before it is built they return -1 and leave the sheet
        // exactly as it was set.
        EXPECT_EQ(label.applyFontSize(c.size), -1) << "nothing before the template";
        EXPECT_EQ(label.setTextColor(QStringLiteral("red")), -1);
        EXPECT_EQ(text(label.styleSheet()), c.style);
        label.buildScaleTemplate();
        EXPECT_EQ(label.baseFontSize(), c.base);
        EXPECT_EQ(label.applyFontSize(c.size), c.result);
        EXPECT_EQ(text(label.styleSheet()), c.applied);
    }

    VLabel label;
    label.setStyleSheet(QString::fromUtf8(kLabelStyle));
    label.buildScaleTemplate();
    // A new sheet does not reset the template: the second build is ignored, the base stays 14, and
    // the next applied size brings the first sheet's declarations back.
    label.setStyleSheet(QStringLiteral("font-size: 30px;"));
    label.buildScaleTemplate();
    EXPECT_EQ(label.baseFontSize(), 14) << "the template is read once";
    label.applyFontSize(16);
    // Two sizes in a row show that each one is filled into the template and not into the previous
    // result.
    label.applyFontSize(18);
    EXPECT_EQ(text(label.styleSheet()),
              "font-size: 18px;\nfont-family: Microsoft YaHei;\nfont-weight: 400;\ncolor: black;");
}

TEST(VLabel, TextColour)
{
    // 2880 / 1920 gives the factor 1.5.
    ScreenOverride screen(2880, 1620);
    VLabel label;
    label.setStyleSheet(QString::fromUtf8(kLabelStyle));
    label.buildScaleTemplate();
    // No size was applied before this call, so the 21 pixels in the result come from the colour
    // call's own scaling.
    EXPECT_EQ(label.setTextColor(QStringLiteral("#FFFFFF")), 0);
    // The base size at the current factor (14 x 1.5), and the colour line
    // with the line break it brings.
    EXPECT_EQ(
        text(label.styleSheet()),
        "font-size: 21px;\nfont-family: Microsoft YaHei;\nfont-weight: 400;\ncolor:#FFFFFF;\n");
}

TEST(VLabel, LineHeight)
{
    struct Case {
        QSize screen;
        const char *style;
        const char *text;
    };
    // The line height is scaled by the screen width: 24 x 1440 / 1920 = 18, and 16 x 2048 / 1920 =
    // 17.0667, written with six significant digits. Without a line-height declaration the text is
    // not wrapped in HTML.
    const Case cases[] = {
        {{1440, 900},
         "font-size: 14px;\nline-height: 24px;",
         "<html><head/><body><p style='line-height:18px'>Hello</p></body></html>"},
        {{2048, 1152},
         "font-size: 14px;\nline-height: 16px;",
         "<html><head/><body><p style='line-height:17.0667px'>Hello</p></body></html>"},
        {{1440, 900}, "font-size: 14px;", "Hello"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        ScreenOverride screen(c.screen.width(), c.screen.height());
        VLabel label;
        // The text has to be there before the template is built, since building is what wraps it
        // in the paragraph.
        label.setText(QStringLiteral("Hello"));
        label.setStyleSheet(QString::fromUtf8(c.style));
        label.buildScaleTemplate();
        EXPECT_EQ(text(label.text()), c.text);
    }

    VLabel plain;
    // With no line height known the call reports -1 but still sets the text, unwrapped.
    EXPECT_EQ(plain.setLineHeightText(QStringLiteral("x"), 2), -1);
    EXPECT_EQ(text(plain.text()), "x");

    ScreenOverride screen(1920, 1080);
    VLabel spaced;
    spaced.setStyleSheet(QStringLiteral("line-height: 20px;"));
    spaced.buildScaleTemplate();
    // The factor is the argument and not the screen's, which is 1 here: 20 x 1.5 = 30. The text
    // ends up inside HTML, so its own markup has to be escaped to show literally.
    EXPECT_EQ(spaced.setLineHeightText(QStringLiteral("<b>A & B</b>"), 1.5f), 0);
    EXPECT_EQ(text(spaced.text()), "<html><head/><body><p style='line-height:30px'>&lt;b&gt;A "
                                   "&amp; B&lt;/b&gt;</p></body></html>");
}

TEST(ResolutionAdapters, EditLine)
{
    struct Case {
        const char *style;
        int base;
        const char *templ;
        int size;
        int result;
        const char *applied;
    };
    // Here 0 means applied and 1 means the sheet was left alone. The base size is read only from
    // "font-size: " with a blank at the start of a declaration; without the blank, or behind a
    // selector's brace, it reads 0 while the placeholder is still made. An image blocks the
    // applying but not the template.
    const Case cases[] = {
        {"font-size: 14px; color: #333;", 14, "font-size: %1px; color: #333;", 21, 0,
         "font-size: 21px; color: #333;"},
        {"color: #333; font-size: 14px;", 14, "color: #333; font-size: %1px;", 7, 0,
         "color: #333; font-size: 7px;"},
        {"font-size:14px; color: #333;", 0, "font-size: %1px; color: #333;", 21, 0,
         "font-size: 21px; color: #333;"},
        {"QLineEdit{font-size: 14px; color: #333;}", 0, "QLineEdit{font-size: %1px; color: #333;}",
         21, 0, "QLineEdit{font-size: 21px; color: #333;}"},
        {"font-size: 14px; image: url(:/a.png);", 14, "font-size: %1px; image: url(:/a.png);", 21,
         1, "font-size: 14px; image: url(:/a.png);"},
        {"color: #333;", 0, "", 21, 1, "color: #333;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        VEditLine edit;
        edit.setStyleSheet(QString::fromUtf8(c.style));
        EXPECT_EQ(edit.applySize(c.size), 1) << "no template yet: the style sheet stays";
        EXPECT_EQ(edit.buildTemplate(), 0);
        // The template is built once; a second build reports -1 and the values checked below are
        // those of the first.
        EXPECT_EQ(edit.buildTemplate(), -1);
        EXPECT_EQ(edit.baseSize(), c.base);
        EXPECT_EQ(text(edit.scaleTemplate()), c.templ);
        EXPECT_EQ(edit.applySize(c.size), c.result);
        EXPECT_EQ(text(edit.styleSheet()), c.applied);
        // Returns 0 in every case of the table, also where the template is empty.
        EXPECT_EQ(edit.storeStyleText(QStringLiteral("kept")), 0);
    }
}

TEST(ResolutionAdapters, PlainTextRadiusFollowsTheWholeRatio)
{
    struct Case {
        const char *style;
        int size;
        const char *applied;
    };
    // The ratio of new size to base size is cut to a whole number before it multiplies the radius:
    // 28 / 14 = 2 gives 16, 21 / 14 = 1 keeps 8, 10 / 14 = 0 gives 0 and 42 / 14 = 3 gives 24. The
    // rewritten radius also loses the blank after its colon.
    const Case cases[] = {
        {"font-size: 14px; border-radius: 8px;", 28, "font-size: 28px; border-radius:16px;"},
        {"font-size: 14px; border-radius: 8px;", 21, "font-size: 21px; border-radius:8px;"},
        {"font-size: 14px; border-radius: 8px;", 10, "font-size: 10px; border-radius:0px;"},
        {"font-size: 14px; border-radius:8px;", 42, "font-size: 42px; border-radius:24px;"},
        // No base size to divide by: the design radius stays.
        {"font-size:14px; border-radius: 8px;", 28, "font-size: 28px; border-radius:8px;"},
        {"font-size: 14px; border-image: url(:/a.png); border-radius: 8px;", 28,
         "font-size: 14px; border-image: url(:/a.png); border-radius: 8px;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        VEditPlainText edit;
        edit.setStyleSheet(QString::fromUtf8(c.style));
        edit.buildTemplate();
        edit.applySize(c.size);
        EXPECT_EQ(text(edit.styleSheet()), c.applied);
    }
    // Declarations separated by a line break are read just like those separated by a blank.
    VEditPlainText edit;
    edit.setStyleSheet(QStringLiteral("font-size: 14px;\nborder-radius: 8px;"));
    EXPECT_EQ(edit.buildTemplate(), 0);
    EXPECT_EQ(edit.baseSize(), 14);
    EXPECT_EQ(edit.baseRadius(), 8);
}

TEST(ResolutionAdapters, PushButton)
{
    struct Case {
        const char *style;
        int base;
        int radius;
        int size;
        int result;
        const char *applied;
    };
    // Unlike the plain text field, the button scales its radius by the exact ratio: 21 / 14 = 1.5
    // turns 7 into 10.5. Without a font size nothing is applied and the result is 1, even though a
    // radius was read.
    const Case cases[] = {
        {"font-size: 14px;\nborder-radius: 7px;", 14, 7, 28, 0,
         "font-size: 28px;\nborder-radius:14px;"},
        {"font-size: 14px;\nborder-radius: 7px;", 14, 7, 21, 0,
         "font-size: 21px;\nborder-radius:10.5px;"},
        // Without the blank the base reads 0; the radius keeps its design
        // value rather than dividing by it.
        {"font-size:14px;\nborder-radius: 7px;", 0, 7, 28, 0,
         "font-size: 28px;\nborder-radius:7px;"},
        {"color: red;\nborder-radius: 7px;", 0, 7, 28, 1, "color: red;\nborder-radius: 7px;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        VPushButton button;
        button.setStyleSheet(QString::fromUtf8(c.style));
        // Calls go through the adapter base class, the way code that resizes mixed widgets would
        // hold them; only baseRadius() is asked of the button itself.
        VResolutionAdapter *adapter = &button;
        EXPECT_EQ(adapter->applySize(c.size), 1) << "no template yet: the style sheet stays";
        EXPECT_EQ(adapter->buildTemplate(), 0);
        EXPECT_EQ(adapter->buildTemplate(), -1);
        EXPECT_EQ(adapter->baseSize(), c.base);
        EXPECT_EQ(button.baseRadius(), c.radius);
        EXPECT_EQ(adapter->applySize(c.size), c.result);
        EXPECT_EQ(text(button.styleSheet()), c.applied);
    }
}

TEST(VPushButton, Restyle)
{
    const QString family = QStringLiteral("font-family:\"微软雅黑\";");
    struct Case {
        QSize screen;
        QString expected;
    };
    // The half-pixel border rounds to even: 0 at factor 1, 1 at 1.5 and 2.
    const Case cases[] = {
        {{1920, 1080},
         "color:black;font-size:14px;font-weight:normal;" + family +
             "border:0px solid #E1E1E1;border-radius:5px;background:#D6D7D7;"},
        {{2880, 1620},
         "color:black;font-size:21px;font-weight:normal;" + family +
             "border:1px solid #E1E1E1;border-radius:8px;background:#D6D7D7;"},
        {{3840, 2160},
         "color:black;font-size:28px;font-weight:normal;" + family +
             "border:1px solid #E1E1E1;border-radius:10px;background:#D6D7D7;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen.width());
        ScreenOverride screen(c.screen.width(), c.screen.height());
        VPushButton button;
        // Only the font size is given. Colour, weight, family, border, radius and background in
        // the expected text are supplied by the button.
        button.setButtonStyleSheet(QStringLiteral("font-size: 14px;"));
        button.buildTemplate();
        // Everything in pixels follows the screen factor: at 1.5 the font becomes 14 x 1.5 = 21
        // and the radius 5 x 1.5 = 7.5, which rounds to 8.
        EXPECT_EQ(button.restyle(), 0);
        EXPECT_EQ(text(button.styleSheet()), text(c.expected));
    }
}

TEST(VSlider, ClickValues)
{
    VSlider slider;
    slider.setOrientation(Qt::Horizontal);
    slider.setRange(0, 100);
    slider.setValue(40);
    // 200 pixels for a range of 100 makes one pixel half a step, so the expected values can be
    // worked out by hand.
    slider.resize(200, 20);
    slider.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
    QSignalSpy jumped(&slider, &VSlider::jumpClicked);

    // Middle, right end and left end: 50 gives 25, 199 gives 99.5 and is cut to 99, and 0 gives 0.
    for (int x : {50, 199, 0}) {
        QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, 10));
        QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, 10));
    }
    // The right button must add nothing, which is why the count below is still three.
    QTest::mouseClick(&slider, Qt::RightButton, Qt::NoModifier, QPoint(100, 10));
    ASSERT_EQ(jumped.count(), 3);
    EXPECT_EQ(jumped.at(0).at(0).toInt(), 25);
    EXPECT_EQ(jumped.at(1).at(0).toInt(), 99);
    EXPECT_EQ(jumped.at(2).at(0).toInt(), 0);
    // A press only reports the wanted value through the signal; moving the slider is left to
    // whoever receives it.
    EXPECT_EQ(slider.value(), 40) << "the slider itself never moves on a press";
    EXPECT_FALSE(slider.isSliderDown());

    // Halves of a pixel round upward; a range that overflows int products.
    struct Case {
        double x;
        int minimum;
        int maximum;
        int value;
    };
    // The position is rounded to a whole pixel first and the value is cut afterwards: 49.5 becomes
    // 50 and gives 25, 49.4 becomes 49 and gives 24.5, so 24. The range from -2000000000 to
    // 2000000000 spans 4000000000, more than an int holds, and its middle must still come out as
    // 0.
    const Case cases[] = {
        {49.5, 0, 100, 25},
        {49.4, 0, 100, 24},
        {100, -50, 50, 0},
        {100, -2000000000, 2000000000, 0},
        {150, 0, 2000000000, 1500000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        slider.setRange(c.minimum, c.maximum);
        jumped.clear();
        const QPointF at(c.x, 10);
        // Built by hand because QTest's mouse functions take whole pixels only.
        QMouseEvent press(QEvent::MouseButtonPress, at, slider.mapToGlobal(at.toPoint()),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&slider, &press);
        ASSERT_EQ(jumped.count(), 1);
        EXPECT_EQ(jumped.at(0).at(0).toInt(), c.value);
    }
}

TEST(VSlider, Style)
{
    ScreenOverride screen(1440, 900);
    VSlider slider;
    // 13, 3 and 6 design pixels at 0.75: 9.75, 2.25 and 4.5, truncated.
    const std::string rules =
        "QSlider::groove:horizontal,QSlider::add-page:horizontal{background:#808080;height:4px;"
        "border-radius:2px;}QSlider::sub-page:horizontal{height:4px;border-radius:2px;background:"
        "qlineargradient(spread:pad,x1:0,y1:0,x2:0,y2:1,stop:0 #dc4b29, stop:1 "
        "#dc4b29);}QSlider::handle:horizontal{width:9px;margin-top:-2px;margin-bottom:-2px;border-"
        "radius:4px;background:qradialgradient(spread:pad, cx:1, cy:1, radius:1, fx:1, fy:1,stop:0 "
        "#dc4b29, stop:1 #dc4b29);}";
    EXPECT_EQ(text(slider.styleText()), rules) << "built once by the constructor";
    EXPECT_TRUE(slider.styleSheet().isEmpty()) << "and not applied";

    // The colour is passed without its number sign; the style text adds it.
    slider.setColor(QStringLiteral("00ff00"));
    EXPECT_EQ(slider.applyStyle(), 0);
    slider.applyStyle();
    // One set of rules from the constructor and one from each applyStyle() call: every apply
    // appends to the text, and setColor() adds none. Among equal selectors the last rule wins, so
    // the new colour takes effect.
    EXPECT_EQ(slider.styleText().count(QStringLiteral("QSlider::groove")), 3);
    EXPECT_EQ(slider.styleSheet(), slider.styleText());
    EXPECT_TRUE(slider.styleText().endsWith(QStringLiteral("stop:1 #00ff00);}")));
}

namespace
{
// Counts the moves that reach the parent, which happens when a child leaves its event ignored.
class MoveRecorder : public QWidget
{
public:
    int moves = 0;

protected:
    void mouseMoveEvent(QMouseEvent *) override { ++moves; }
};
} // namespace

TEST(VWidget, RecordsItsScreenAndSwallowsMoves)
{
    // Two screens side by side: x from 1920 on belongs to the second, so 2000 is on screen 1 and
    // 100 on screen 0.
    ScreenOverride screens(QVector<QRect>{{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}});
    QWidget window;
    window.move(2000, 100);
    window.resize(400, 300);
    VWidget onSecond(&window);
    EXPECT_EQ(onSecond.screenNumber(), 1);
    EXPECT_EQ(onSecond.createdWidth(), onSecond.width());
    window.move(100, 100);
    EXPECT_EQ(onSecond.screenNumber(), 1) << "recorded at construction";
    // Built after the window moved back, so this one records the first screen while its older
    // sibling keeps the second.
    VWidget onFirst(&window);
    EXPECT_EQ(onFirst.screenNumber(), 0);

    MoveRecorder parent;
    QWidget plain(&parent);
    VWidget kit(&parent);
    for (QWidget *child : {static_cast<QWidget *>(&plain), static_cast<QWidget *>(&kit)}) {
        // A drag: Qt drops button-less moves to widgets that do not track.
        QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        // Sent through the application because that is where an ignored mouse event is handed on
        // to the parent; calling the handler directly would skip this step.
        QApplication::sendEvent(child, &move);
    }
    EXPECT_EQ(parent.moves, 1) << "only the plain child passes its move on";
}

TEST(VCombobox, RestyleMeasuresTheParentsScreen)
{
    ScreenOverride screens(QVector<QRect>{{0, 0, 1920, 1080}, {1920, 0, 3840, 2160}});
    QWidget window;
    window.move(2500, 200);
    // Created after the window has moved, because a VWidget keeps the screen it was built on.
    VWidget parent(&window);
    VCombobox box(&parent);
    box.setObjectName(QStringLiteral("city"));
    box.restyle();
    const QString style = box.styleSheet();
    // Fonts and the button follow the second screen; the frame keeps the
    // primary screen's scale of construction.
    EXPECT_TRUE(style.contains(QStringLiteral("font-size:36px;"))) << text(style);
    EXPECT_TRUE(style.contains(QStringLiteral("width:50px;background:transparent;")));
    EXPECT_TRUE(style.contains(QStringLiteral("height:50px;width:50px;")));
    EXPECT_TRUE(style.contains(QStringLiteral("border:1px solid gray;border-radius:5px;")));
    // The list follows the second screen too: the 6 pixel item border of a 1920 wide screen
    // doubles to 12.
    EXPECT_TRUE(box.listView()->styleSheet().contains(QStringLiteral("border-left:12px")));

    box.restyle();
    EXPECT_EQ(box.styleSheet(), style) << "nothing accumulates";

    // A parent that is no VWidget: the screen it is on now.
    QWidget other;
    other.move(2500, 200);
    VCombobox second(&other);
    second.restyle();
    EXPECT_TRUE(second.styleSheet().contains(QStringLiteral("font-size:36px;")));
}

TEST(VCombobox, EmptyNameAndWheel)
{
    ScreenOverride screen(1920, 1080);
    QWidget parent;
    VCombobox box(&parent);
    box.restyle();
    // The list is named after the box with "ListView" appended, so an empty box name leaves just
    // that suffix.
    EXPECT_EQ(box.listView()->objectName(), QStringLiteral("ListView"));
    // With no object name the selectors carry no number sign, since a lone one would not be a
    // valid id.
    EXPECT_TRUE(box.styleSheet().startsWith(QStringLiteral("QComboBox{")));
    EXPECT_TRUE(box.styleSheet().contains(QStringLiteral("}QComboBox::drop-down{")));
    EXPECT_TRUE(box.styleSheet().contains(QStringLiteral("}QComboBox::down-arrow{")));
    EXPECT_TRUE(box.listView()->styleSheet().startsWith(QStringLiteral("QListView#ListView{")));
    EXPECT_EQ(box.view(), box.listView());

    box.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // The middle entry leaves room in both directions, so a wheel step that got through would show
    // as a changed index.
    box.setCurrentIndex(1);
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&box, &wheel);
    // Left unaccepted, the wheel event can go on to a surrounding scroll area.
    EXPECT_FALSE(wheel.isAccepted());
    EXPECT_EQ(box.currentIndex(), 1);
}
