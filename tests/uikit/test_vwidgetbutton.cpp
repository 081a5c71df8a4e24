// The stateful widget button: when it parses its style text, how it renders
// its states, and which signals its input produces.

#include "tests/uikit/screenoverride.h"
#include "uikit/vwidgetbutton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTouchDevice>

#include <gtest/gtest.h>

// The button's signals carry event pointers; QSignalSpy needs their types.
Q_DECLARE_METATYPE(QMouseEvent *)
Q_DECLARE_METATYPE(QWheelEvent *)
Q_DECLARE_METATYPE(QEvent *)

namespace
{

// Gives a VWidgetButton style text with normal, hover and checked rules, then compares the style
// sheet it writes for itself, its state and its signals. The text is parsed once: at the first
// paint, at the first setChecked, or when parseStateStyles is called. After that the button swaps
// its own sheet to show its state, so tests must set the text before any of these. Input tests
// show the window first and attach their spies last, so the counts hold only what the test sends.
const char *const kCard = "QWidget#card\n"
                          "{\n"
                          "\tbackground-color: #6D6D6D;\n"
                          "\tborder:3px solid transparent;\n"
                          "}\n"
                          "QWidget#card:hover\n"
                          "{\n"
                          "\tbackground-color: #7D7D7D;\n"
                          "}\n"
                          "QWidget#card:checked\n"
                          "{\n"
                          "%1"
                          "\tborder:3px solid #009EA1;\n"
                          "}";

// The normal rule as the button writes it back: on one line, without the line breaks and tabs of
// the source text.
const char *const kNormal = "QWidget#card{background-color: #6D6D6D;border:3px solid transparent;}";
const char *const kHover = "QWidget#card:hover{background-color: #7D7D7D;}";
// The checked rule comes first, followed by the normal declarations it does not set itself. So the
// border is the checked one and the background colour is taken over from the normal rule. The
// selector has no :checked, because the button shows this state by changing its whole sheet.
const char *const kChecked = "QWidget#card{border:3px solid #009EA1;background-color: #6D6D6D;}";

// The marker fills the %1 inside the checked rule. By default the card starts checked, and with an
// empty marker it is checkable but starts unchecked.
QString cardText(const char *marker = "\tdefault-checked:true;\n")
{
    return QString::fromUtf8(kCard).arg(QString::fromUtf8(marker));
}

class VWidgetButtonTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Runs once for the suite, before any spy exists. A spy can only record arguments whose
        // types are registered.
        qRegisterMetaType<QMouseEvent *>();
        qRegisterMetaType<QWheelEvent *>();
        qRegisterMetaType<QEvent *>();
    }

    void SetUp() override
    {
        // The selectors in the style texts name #card, so the button needs this object name.
        button.setObjectName(QStringLiteral("card"));
        button.resize(120, 80);
    }

    std::string style() const { return button.styleSheet().toStdString(); }

    // Declared before the button, so the override stands when the button is built and goes away
    // after it. This is the design size, so lengths such as the 3px border come back unscaled.
    ScreenOverride screen{1920, 1080};
    VWidgetButton button;
};

} // namespace

TEST_F(VWidgetButtonTest, ParsesAtFirstPaint)
{
    button.setStyleSheet(cardText());
    EXPECT_FALSE(button.isCheckable()) << "nothing is parsed before the first paint";
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    // The window can be exposed before the button has painted, so this waits for the parse that
    // the paint brings, for up to five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(button.isCheckable(), 5000);
    EXPECT_TRUE(button.isChecked());
    EXPECT_EQ(style(), std::string(kChecked) + kHover);

    // Later style sheets from outside are not parsed again.
    button.setStyleSheet(QStringLiteral("QWidget#card\n{\n\tcolor: red;\n}"));
    // Forces a second paint at once, which must not parse the new text.
    button.repaint();
    button.setChecked(false);
    // The sheet is built again from the rules of the first parse, and the red text set from
    // outside is gone.
    EXPECT_EQ(style(), std::string(kNormal) + kHover);
}

TEST_F(VWidgetButtonTest, SetCheckedParsesBeforeTheFirstPaint)
{
    button.setStyleSheet(cardText());
    // The false given here wins over the marker, which on its own would start the card checked. In
    // this test the return value equals the state asked for.
    EXPECT_FALSE(button.setChecked(false));
    EXPECT_TRUE(button.isCheckable());
    EXPECT_EQ(style(), std::string(kNormal) + kHover);
    EXPECT_TRUE(button.setChecked(true));
    EXPECT_EQ(style(), std::string(kChecked) + kHover);
}

// Each row is one style text, with the flags and the sheet it must give after parsing.
TEST_F(VWidgetButtonTest, StyleStates)
{
    struct Case {
        const char *name;
        QString text;
        bool checkable;
        bool checked;
        std::string style;
    };
    const Case cases[] = {
        {"marker starts checked", cardText(), true, true, std::string(kChecked) + kHover},
        {"without the marker", cardText(""), true, false, std::string(kNormal) + kHover},
        // With a blank after the colon the marker is an ordinary declaration.
        {"marker with a blank", cardText("\tdefault-checked: true;\n"), true, false,
         std::string(kNormal) + kHover},
        {"no checked rule",
         QStringLiteral("QWidget#card\n{\n\tcolor: red;\n}\nQWidget#card:hover\n{\n\tcolor: "
                        "blue;\n}"),
         false, false, "QWidget#card{color: red;}QWidget#card:hover{color: blue;}"},
        // The later checked rule wins and resets checked before its marker.
        {"two checked rules",
         QStringLiteral("QWidget#card\n{\n\tcolor: red;\n}\n"
                        "QWidget#card:checked\n{\n\tdefault-checked:true;\n\tcolor: green;\n}\n"
                        "QWidget#card:checked\n{\n\tcolor: blue;\n}"),
         true, false, "QWidget#card{color: red;}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VWidgetButton b;
        b.setObjectName(QStringLiteral("card"));
        b.setStyleSheet(c.text);
        // Parses directly, so the rows need neither a window nor a paint.
        b.parseStateStyles();
        EXPECT_EQ(b.isCheckable(), c.checkable);
        EXPECT_EQ(b.isChecked(), c.checked);
        EXPECT_EQ(b.styleSheet().toStdString(), c.style);
    }

    // The marker with a blank stays a declaration of the checked rule.
    VWidgetButton b;
    b.setObjectName(QStringLiteral("card"));
    b.setStyleSheet(cardText("\tdefault-checked: true;\n"));
    // The table compares only the unchecked sheet for this text, where the odd declaration cannot
    // be seen. Checking the button brings it out, at the front because the checked rule comes
    // first.
    b.setChecked(true);
    EXPECT_EQ(b.styleSheet().toStdString(),
              "QWidget#card{default-checked: true;border:3px solid #009EA1;background-color: "
              "#6D6D6D;}" +
                  std::string(kHover));
}

TEST_F(VWidgetButtonTest, SetCheckedWithoutACheckedRuleShowsOnlyHover)
{
    button.setStyleSheet(
        QStringLiteral("QWidget#card\n{\n\tcolor: red;\n}\nQWidget#card:hover\n{\n\tcolor: "
                       "blue;\n}"));
    EXPECT_TRUE(button.setChecked(true));
    EXPECT_FALSE(button.isCheckable());
    // With no checked rule there is nothing to show for the checked state, and the normal rule is
    // not used in its place. So the red colour is gone and only the hover rule is left.
    EXPECT_EQ(style(), "QWidget#card:hover{color: blue;}");
}

TEST_F(VWidgetButtonTest, SetCheckedBeforeTheStyleTextParsesNothing)
{
    // With no style text set yet, this call uses up the one parse. The text set afterwards is then
    // kept as it is, and its checked rule does not make the button checkable.
    button.setChecked(false);
    button.setStyleSheet(cardText());
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    // Makes sure a paint has taken place with the text set, so the checks below do not pass merely
    // because none came.
    button.repaint();
    EXPECT_FALSE(button.isCheckable());
    EXPECT_EQ(button.styleSheet(), cardText()) << "the text set later is shown as Qt reads it";
}

TEST_F(VWidgetButtonTest, LeftPressTogglesACheckableButton)
{
    button.setStyleSheet(cardText(""));
    // Parses at once, so the button is checkable before the first press.
    button.setChecked(false);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QSignalSpy checked(&button, &VWidgetButton::checked);
    QSignalSpy clicked(&button, &VWidgetButton::clicked);
    QSignalSpy pressed(&button, &VWidgetButton::signalMousePress);
    QSignalSpy released(&button, &VWidgetButton::signalMouseRelease);

    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_EQ(checked.count(), 1);
    // The signal carries the new state, which here is true after starting from false.
    EXPECT_TRUE(checked.at(0).at(0).toBool());
    EXPECT_TRUE(button.isChecked());
    EXPECT_EQ(style(), std::string(kChecked) + kHover);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(released.count(), 1);
    // A checkable button reports a press through checked and never through clicked.
    EXPECT_EQ(clicked.count(), 0);

    for (Qt::MouseButton other : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseClick(&button, other);
    }
    EXPECT_EQ(checked.count(), 1) << "only the left button toggles";
    EXPECT_TRUE(button.isChecked());
    // One left, one right and one middle press: signalMousePress comes for all of them, though
    // only the left one toggles.
    EXPECT_EQ(pressed.count(), 3);
    EXPECT_EQ(clicked.count(), 0);
}

// Without a checked rule a left press emits clicked in place of checked. The right press adds to
// signalMousePress only, hence two presses and one click.
TEST_F(VWidgetButtonTest, PressOnAPlainButtonClicks)
{
    button.setStyleSheet(QStringLiteral("QWidget#card\n{\n\tcolor: red;\n}"));
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QSignalSpy checked(&button, &VWidgetButton::checked);
    QSignalSpy clicked(&button, &VWidgetButton::clicked);
    QSignalSpy pressed(&button, &VWidgetButton::signalMousePress);
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::RightButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(pressed.count(), 2);
    EXPECT_EQ(checked.count(), 0);
}

TEST_F(VWidgetButtonTest, DoubleClickTogglesTwice)
{
    button.setStyleSheet(cardText(""));
    button.setChecked(false);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QSignalSpy checked(&button, &VWidgetButton::checked);
    QSignalSpy doubleClicked(&button, &VWidgetButton::doubleClicked);
    QSignalSpy doubleClick(&button, &VWidgetButton::signalDoubleClick);
    QSignalSpy pressed(&button, &VWidgetButton::signalMousePress);
    // The filter's signal comes before the handler's.
    QStringList order;
    // Direct connections in one thread run as the signal is emitted, so the list holds the true
    // order of the two signals.
    QObject::connect(&button, &VWidgetButton::doubleClicked, &button,
                     [&order] { order << QStringLiteral("filter"); });
    QObject::connect(&button, &VWidgetButton::signalDoubleClick, &button,
                     [&order] { order << QStringLiteral("handler"); });

    // Qt delivers a double-click as press, release, double-click, release.
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseDClick(&button, Qt::LeftButton);
    QTest::mouseRelease(&button, Qt::LeftButton);
    ASSERT_EQ(checked.count(), 2);
    EXPECT_TRUE(checked.at(0).at(0).toBool());
    EXPECT_FALSE(checked.at(1).at(0).toBool());
    EXPECT_FALSE(button.isChecked()) << "back in its state before the double-click";
    EXPECT_EQ(doubleClicked.count(), 1);
    EXPECT_EQ(doubleClick.count(), 1);
    // There is no second press event. Qt's default handling of a double-click calls the press
    // handler, so it counts as the second press and toggles the button back.
    EXPECT_EQ(pressed.count(), 2);
    EXPECT_EQ(order, QStringList({QStringLiteral("filter"), QStringLiteral("handler")}));
}

TEST_F(VWidgetButtonTest, OtherInputSignals)
{
    button.show();
    // Real enter and activation events can arrive while the window opens, so the spies are created
    // only after it is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QSignalSpy moved(&button, &VWidgetButton::signalMouseMove);
    QSignalSpy wheel(&button, &VWidgetButton::signalWheel);
    QSignalSpy entered(&button, &VWidgetButton::signalEnter);
    QSignalSpy left(&button, &VWidgetButton::signalLeave);
    QSignalSpy active(&button, &VWidgetButton::signalActive);
    QSignalSpy inactive(&button, &VWidgetButton::signalDeactive);
    QSignalSpy hover(&button, &VWidgetButton::hover);

    // A drag: moves without a button are dropped unless the widget tracks.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), button.mapToGlobal(QPoint(5, 5)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so every count can be read below without waiting.
    QApplication::sendEvent(&button, &move);
    // The empty point is the pixel delta. The 120 is the angle delta, which is one step of a
    // common mouse wheel.
    QWheelEvent wheelEvent(QPointF(5, 5), button.mapToGlobal(QPoint(5, 5)), QPoint(),
                           QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&button, &wheelEvent);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&button, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&button, &activate);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&button, &deactivate);

    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(wheel.count(), 1);
    EXPECT_EQ(entered.count(), 1);
    EXPECT_EQ(left.count(), 1);
    EXPECT_EQ(active.count(), 1);
    EXPECT_EQ(inactive.count(), 1);
    // None of these events emits hover, the enter event included.
    EXPECT_EQ(hover.count(), 0);
}

TEST_F(VWidgetButtonTest, TouchSignals)
{
    QTouchDevice *device = QTest::createTouchDevice();
    // Without this attribute Qt does not hand touch events to the widget, and signalTouchEvent
    // would have nothing to report.
    button.setAttribute(Qt::WA_AcceptTouchEvents);
    button.setStyleSheet(cardText(""));
    button.setChecked(false);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QSignalSpy checked(&button, &VWidgetButton::checked);
    QList<QEvent::Type> types;
    // Keeps only the type of each event, because the pointer is not valid after the signal
    // returns.
    QObject::connect(&button, &VWidgetButton::signalTouchEvent, &button,
                     [&types](QEvent *e) { types << e->type(); });

    // The base handling leaves the begin unaccepted, so Qt sends the rest of
    // the touch as mouse input, which presses the button once; updates and
    // the end reach only a widget that accepted the begin.
    QTest::touchEvent(&button, device).press(0, QPoint(10, 10), &button);
    // Each statement sends its touch event when its temporary object is destroyed, so the three
    // events go out one by one. The same id 0 makes them one finger.
    QTest::touchEvent(&button, device).move(0, QPoint(20, 10), &button);
    QTest::touchEvent(&button, device).release(0, QPoint(20, 10), &button);
    EXPECT_EQ(types, QList<QEvent::Type>{QEvent::TouchBegin});
    EXPECT_EQ(checked.count(), 1);
}

TEST_F(VWidgetButtonTest, CheckableFlagsApplyNothing)
{
    button.setStyleSheet(cardText());
    button.parseStateStyles();
    const std::string before = style();
    // The text made the button checkable and checked. The flip turns checkable off, returns that
    // new value, and isChecked() gives false as well.
    EXPECT_FALSE(button.toggleCheckable());
    EXPECT_FALSE(button.isChecked());
    EXPECT_TRUE(button.setCheckState(true, false));
    // The sheet is still the one from the parse, with the checked look. These two calls change
    // flags only, so isChecked() and what is shown can differ after them.
    EXPECT_EQ(style(), before);
}
