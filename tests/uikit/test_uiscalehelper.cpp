// Screen scaling of the kit widgets inside a window.

#include "core/loghub.h"
#include "tests/support/capturedlog.h"
#include "tests/uikit/screenoverride.h"
#include "uikit/uiscalehelper.h"
#include "uikit/vcombobox.h"
#include "uikit/veditline.h"
#include "uikit/veditplaintext.h"
#include "uikit/vlabel.h"
#include "uikit/vpushbutton.h"
#include "uikit/vwidgetbutton.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

// Runs the shared UiScaleHelper over small widget trees and compares the style sheets, sizes and
// fonts it leaves behind. The trees mix kit widgets with plain Qt ones at several depths, so each
// test shows both what a call reaches and what it leaves alone. Scaling calls get their factor as
// an argument, while restyling and named styles depend on the screen, which is overridden before
// the widgets are built. Parents own the widgets, so each tree goes away with its root.
const char *const kLabelStyle = "font-size: 14px;\ncolor: black;";

// Builds the text of kLabelStyle with another size. labelStyle(14) equals it exactly, which the
// row with factor 1 relies on.
QString labelStyle(int size)
{
    return QStringLiteral("font-size: %1px;\ncolor: black;").arg(size);
}

// root
//   VLabel a
//   QWidget child
//     QLabel plain
//     QWidget grandchild
//       VLabel b
//       VLabel c (in a VWidgetButton, one level deeper)
//   QTimer (not a widget)
struct Tree {
    Tree()
    {
        a->setObjectName(QStringLiteral("a"));
        child->setObjectName(QStringLiteral("child"));
        plain->setObjectName(QStringLiteral("plain"));
        grandchild->setObjectName(QStringLiteral("grandchild"));
        b->setObjectName(QStringLiteral("b"));
        card->setObjectName(QStringLiteral("card"));
        c->setObjectName(QStringLiteral("c"));
        timer->setObjectName(QStringLiteral("timer"));
        // The casts give the list one element type, since the braces mix VLabel and QLabel
        // pointers.
        for (QLabel *label : {static_cast<QLabel *>(a), plain, static_cast<QLabel *>(b),
                              static_cast<QLabel *>(c)}) {
            label->setStyleSheet(QString::fromUtf8(kLabelStyle));
        }
    }
    // Has to stay the first member, because the ones below take its address as their parent. It
    // also deletes them all, so the bare pointers are never deleted by hand. Their declaration
    // order is their order as children, which the test of collectDescendants expects.
    QWidget root;
    VLabel *a = new VLabel(&root);
    QWidget *child = new QWidget(&root);
    QLabel *plain = new QLabel(child);
    QWidget *grandchild = new QWidget(child);
    VLabel *b = new VLabel(grandchild);
    VWidgetButton *card = new VWidgetButton(grandchild);
    VLabel *c = new VLabel(card);
    QTimer *timer = new QTimer(&root);
};

} // namespace

// Eight threads ask for the instance at once. They race for its creation only if nothing earlier
// in the process has asked for it.
TEST(UiScaleHelper, OneInstanceUnderConcurrentFirstCalls)
{
    std::vector<UiScaleHelper *> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        // Each thread writes its own element and the vector never grows meanwhile, so no lock is
        // needed. The elements are read only after every join.
        threads.emplace_back([&seen, i] { seen[i] = UiScaleHelper::instance(); });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    for (UiScaleHelper *helper : seen) {
        EXPECT_EQ(helper, UiScaleHelper::instance());
    }
    // The comparison above would also hold if every call returned null.
    EXPECT_NE(UiScaleHelper::instance(), nullptr);
}

TEST(UiScaleHelper, CollectsChildrenFirstThenEachSubtree)
{
    Tree tree;
    QStringList names;
    for (QObject *object : UiScaleHelper::instance()->collectDescendants(&tree.root)) {
        names << object->objectName();
    }
    // All children of the root come first, the timer included although it is no widget. Then child
    // is opened: plain and grandchild, then b and card, and c last.
    EXPECT_EQ(names, QStringList({"a", "child", "timer", "plain", "grandchild", "b", "card", "c"}));
    EXPECT_TRUE(UiScaleHelper::instance()->collectDescendants(nullptr).isEmpty());
    QWidget lonely;
    EXPECT_TRUE(UiScaleHelper::instance()->collectDescendants(&lonely).isEmpty());
    // These two calls have no expectation after them. They only have to return for a widget
    // without children and for null.
    UiScaleHelper::instance()->scaleLabelFonts(&lonely, 2);
    UiScaleHelper::instance()->scaleLabelFonts(nullptr, 2);
}

TEST(UiScaleHelper, ScalesEveryKitLabelOfANestedTree)
{
    struct Case {
        float factor;
        int size;
    };
    // 14 x 0.75 is 10.5, truncated.
    const Case cases[] = {{1, 14}, {1.5f, 21}, {0.75f, 10}, {2, 28}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.factor);
        Tree tree;
        UiScaleHelper::instance()->scaleLabelFonts(&tree.root, c.factor);
        // The three kit labels sit one, three and four levels below the root, so the call has to
        // reach the whole tree.
        for (VLabel *label : {tree.a, tree.b, tree.c}) {
            EXPECT_EQ(label->styleSheet(), labelStyle(c.size)) << label->objectName().toStdString();
        }
        EXPECT_EQ(tree.plain->styleSheet(), QString::fromUtf8(kLabelStyle))
            << "plain labels are left alone";
        // Scaling again starts from the base read the first time.
        UiScaleHelper::instance()->scaleLabelFonts(&tree.root, c.factor);
        // If the second call started from the scaled text, a factor of 1.5 would give 21 x 1.5 =
        // 31 here and not 21.
        EXPECT_EQ(tree.b->styleSheet(), labelStyle(c.size));
    }
}

TEST(UiScaleHelper, ScalesAdaptersByKind)
{
    QWidget root;
    auto *kitButton = new VPushButton(&root);
    auto *plainButton = new QPushButton(&root);
    QWidget *inner = new QWidget(&root);
    auto *line = new VEditLine(inner);
    auto *plainText = new VEditPlainText(inner);
    const QString buttonStyle = QStringLiteral("font-size: 14px;\nborder-radius: 7px;");
    const QString editStyle = QStringLiteral("font-size: 14px; border-radius: 8px;");
    kitButton->setStyleSheet(buttonStyle);
    plainButton->setStyleSheet(buttonStyle);
    line->setStyleSheet(editStyle);
    plainText->setStyleSheet(editStyle);

    UiScaleHelper *helper = UiScaleHelper::instance();
    helper->scaleEditLineChildren(&root, 2);
    // For line edits only the font size is scaled, and the radius keeps its 8px.
    EXPECT_EQ(line->styleSheet(), QStringLiteral("font-size: 28px; border-radius: 8px;"));
    EXPECT_EQ(plainText->styleSheet(), editStyle);
    EXPECT_EQ(kitButton->styleSheet(), buttonStyle);

    helper->scalePlainTextEditChildren(&root, 2);
    // For plain text edits the radius is scaled too, and is written back without the blank after
    // its colon.
    EXPECT_EQ(plainText->styleSheet(), QStringLiteral("font-size: 28px; border-radius:16px;"));

    helper->scaleAdapterChildren(&root, 1.5f);
    // The radius keeps its fraction, 7 x 1.5 = 10.5, unlike label font sizes, which are cut down.
    EXPECT_EQ(kitButton->styleSheet(), QStringLiteral("font-size: 21px;\nborder-radius:10.5px;"));
    EXPECT_EQ(plainButton->styleSheet(), buttonStyle);
}

// The screen has the design size, so a 16px font stays at 16px. Only the start of each new style
// sheet is compared.
TEST(UiScaleHelper, RestylesKitButtonsAndComboBoxes)
{
    ScreenOverride screen(1920, 1080);
    QWidget root;
    auto *kitButton = new VPushButton(&root);
    auto *plainButton = new QPushButton(&root);
    // The extra widget between root and box checks that combo boxes below the first level are
    // found.
    auto *box = new VCombobox(new QWidget(&root));
    auto *plainBox = new QComboBox(&root);
    kitButton->setStyleSheet(QStringLiteral("font-size: 16px;"));
    box->setObjectName(QStringLiteral("city"));

    UiScaleHelper::instance()->restylePushButtons(&root);
    EXPECT_TRUE(kitButton->styleSheet().startsWith(
        QStringLiteral("color:black;font-size:16px;font-weight:normal;")))
        << kitButton->styleSheet().toStdString();
    EXPECT_TRUE(plainButton->styleSheet().isEmpty());

    UiScaleHelper::instance()->restyleComboBoxes(&root);
    // The selector is built from the object name, and names QComboBox although the widget is a
    // VCombobox.
    EXPECT_TRUE(box->styleSheet().startsWith(QStringLiteral("QComboBox#city{")));
    EXPECT_TRUE(plainBox->styleSheet().isEmpty());
}

TEST(UiScaleHelper, ResizesWhatReportsItselfAsPushButton)
{
    QWidget root;
    auto *kitButton = new VPushButton(&root);
    auto *plainButton = new QPushButton(new QWidget(&root));
    auto *card = new VWidgetButton(&root);
    card->resize(10, 10);
    UiScaleHelper::instance()->resizePushButtons(&root, 101, 33, 1.5f);
    // Sizes are cut down: 101 x 1.5 = 151.5 gives 151, and 33 x 1.5 = 49.5 gives 49. Plain push
    // buttons are resized too, also below the first level.
    EXPECT_EQ(kitButton->size(), QSize(151, 49));
    EXPECT_EQ(plainButton->size(), QSize(151, 49));
    EXPECT_EQ(card->size(), QSize(10, 10));

    UiScaleHelper::instance()->fixPushButtonSizes(&root, 80, 30, 0.75f);
    // A fixed size sets both limits, so the minimum is read from one button and the maximum from
    // the other. The height is 30 x 0.75 = 22.5, cut to 22.
    EXPECT_EQ(kitButton->minimumSize(), QSize(60, 22));
    EXPECT_EQ(plainButton->maximumSize(), QSize(60, 22));
    EXPECT_EQ(card->minimumSize(), QSize(0, 0));
}

TEST(UiScaleHelper, NamedStylesFromTheWidgetsOwnText)
{
    // Twice the design width of 1920, so the 1px border and the 2px margin below are doubled.
    ScreenOverride screen(3840, 2160);
    const std::shared_ptr<CapturedLog> capture = CapturedLog::install();
    // The level is shared by the whole process, so it is kept here and put back at the end for the
    // tests that follow.
    const LogLevel previousLevel = LogHub::instance()->loggingLevel();
    LogHub::instance()->setLoggingLevel(LogLevel::Debug);

    QWidget root;
    auto *button = new QPushButton(&root);
    button->setObjectName(QStringLiteral("ok"));
    button->setStyleSheet(QStringLiteral("QPushButton#ok\n{\n\tborder: 1px solid red;\n}\n"
                                         "QPushButton#ok:hover\n{\n\tcolor: blue;\n}\n"
                                         "QPushButton#ok:checked\n{\n\tcolor: green;\n}"));
    auto *label = new QLabel(&root);
    label->setObjectName(QStringLiteral("title"));
    const QString labelText = QStringLiteral("QLabel#title\n{\n\tmargin: 2px;\n}");
    label->setStyleSheet(labelText);
    auto *unstyled = new QPushButton(&root);

    // The entry only contains the class name QPushButton, and that is enough to match the button.
    // The whole entry becomes the type in the new selectors, and the checked rule comes out
    // without its :checked.
    UiScaleHelper::instance()->applyNamedStyles(&root, {QStringLiteral("MyQPushButtonX")});
    const QString expected =
        QStringLiteral("MyQPushButtonX#ok{border: 2px solid red;}MyQPushButtonX#ok:hover{color: "
                       "blue;}MyQPushButtonX#ok{color: green;}");
    EXPECT_EQ(button->styleSheet(), expected);
    EXPECT_EQ(label->styleSheet(), labelText) << "QLabel is in no entry";
    EXPECT_TRUE(unstyled->styleSheet().isEmpty()) << "nothing parsed, nothing set";
    // Only the button was given a new style, so only one line is logged.
    ASSERT_EQ(capture->lines().size(), 1);
    EXPECT_TRUE(capture->lines().first().contains(QStringLiteral("named style: ") + expected))
        << capture->lines().first().toStdString();

    // Above Debug no line is written.
    LogHub::instance()->setLoggingLevel(LogLevel::Info);
    label->setStyleSheet(labelText);
    UiScaleHelper::instance()->applyNamedStyles(&root, {QStringLiteral("QLabel")});
    EXPECT_EQ(label->styleSheet(), QStringLiteral("QLabel#title{margin: 4px;}"));
    EXPECT_EQ(capture->lines().size(), 1);
    capture->stop();
    LogHub::instance()->setLoggingLevel(previousLevel);
}

TEST(UiScaleHelper, KitFontOnlyForPlausibleSizes)
{
    struct Case {
        int pixels;
        bool applied;
    };
    const Case cases[] = {{0, false}, {1, true}, {299, true}, {300, false}, {-5, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pixels);
        QLabel label;
        // The label starts at 11 pixels, a size no row uses, so a font that was wrongly applied
        // shows up in the comparison below.
        QFont original = label.font();
        original.setPixelSize(11);
        label.setFont(original);
        UiScaleHelper::instance()->setKitFont(&label, c.pixels, QFont::Bold);
        if (c.applied) {
            EXPECT_EQ(label.font().pixelSize(), c.pixels);
            // family() returns the name that was asked for, even on a machine where that font is
            // not installed.
            EXPECT_EQ(label.font().family(), QStringLiteral("Microsoft YaHei UI"));
            EXPECT_EQ(label.font().weight(), QFont::Bold);
        } else {
            EXPECT_EQ(label.font(), original);
        }
    }
    UiScaleHelper::instance()->setKitFont(nullptr, 12, QFont::Normal);
}
