// What the kit gives assistive technology, the keyboard and the eye: painted
// items pressed through the accessible press action and by the keyboard as
// the mouse presses them, their states, the Tab chain's order, pictures
// that keep their proportions in any cell, and the stateful button's marker
// kept away from Qt's style engine, which warns about it.

#include "tests/uikit/screenoverride.h"
#include "uikit/accessiblepressitem.h"
#include "uikit/focusmark.h"
#include "uikit/proportionalpicturelabel.h"
#include "uikit/tabchain.h"
#include "uikit/vwidgetbutton.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

// Qt's warnings while a case runs.
class WarningCapture
{
public:
    WarningCapture() { s_previous = qInstallMessageHandler(&WarningCapture::handle); }
    ~WarningCapture() { qInstallMessageHandler(s_previous); }
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type == QtWarningMsg) {
            lines() << text;
        }
    }
    static QtMessageHandler s_previous;
};
QtMessageHandler WarningCapture::s_previous = nullptr;

// A painted item as the casting bar has them: a caption label over a plain
// widget that reacts to left presses through an event filter.
class ItemWatcher : public QObject
{
public:
    QList<QEvent::Type> seen;
    int leftPresses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonRelease) {
            seen << event->type();
            if (event->type() == QEvent::MouseButtonPress &&
                static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                ++leftPresses;
            }
            return true;
        }
        return false;
    }
};

struct PaintedItem {
    PaintedItem()
    {
        item = new QWidget(&window);
        item->setObjectName(QStringLiteral("item"));
        auto *layout = new QHBoxLayout(item);
        caption = new QLabel(QStringLiteral("Stop"), item);
        layout->addWidget(caption);
        item->setAccessibleName(caption->text());
        item->installEventFilter(&watcher);
        auto *outer = new QHBoxLayout(&window);
        outer->addWidget(item);
        window.resize(200, 60);
    }
    QAccessibleActionInterface *actions() const
    {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
        return face ? face->actionInterface() : nullptr;
    }

    QWidget window;
    QWidget *item = nullptr;
    QLabel *caption = nullptr;
    ItemWatcher watcher;
};

} // namespace

TEST(AccessiblePressItem, PressActionPressesTheItemAsAClickDoes)
{
    PaintedItem marked;
    AccessiblePressItem::mark(marked.item);
    EXPECT_TRUE(AccessiblePressItem::isMarked(marked.item));
    marked.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&marked.window));

    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(marked.item);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Stop"));
    ASSERT_NE(marked.actions(), nullptr);
    EXPECT_TRUE(
        marked.actions()->actionNames().contains(QAccessibleActionInterface::pressAction()));

    // What a mouse click does, and what the action does, reach the item's
    // filter alike: one left press, then its release.
    QTest::mouseClick(marked.caption, Qt::LeftButton);
    const QList<QEvent::Type> byMouse = marked.watcher.seen;
    marked.watcher.seen.clear();
    marked.actions()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(marked.watcher.seen, byMouse);
    EXPECT_EQ(marked.watcher.leftPresses, 2);

    // An item that cannot be clicked is not pressed either.
    marked.item->setEnabled(false);
    marked.actions()->doAction(QAccessibleActionInterface::pressAction());
    marked.item->setEnabled(true);
    marked.item->hide();
    marked.actions()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(marked.watcher.leftPresses, 2);

    // An item nobody marked stays a plain widget without a press.
    PaintedItem plain;
    plain.window.show();
    ASSERT_NE(plain.actions(), nullptr);
    EXPECT_FALSE(
        plain.actions()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    EXPECT_NE(QAccessible::queryAccessibleInterface(plain.item)->role(), QAccessible::Button);
}

// A keyboard item takes the focus by Tab, shows its mark only while it has
// the focus, and is pressed once by Space, Return or Enter (not by a held
// key's repeats, a chord or a key of its own); other keys go on to the item.
TEST(AccessiblePressItem, KeyboardItemIsPressedBySpaceReturnAndEnter)
{
    PaintedItem marked;
    auto *other = new QPushButton(QStringLiteral("Other"), &marked.window);
    marked.window.layout()->addWidget(other);
    AccessiblePressItem::markForKeyboard(marked.item);
    EXPECT_TRUE(AccessiblePressItem::takesKeyboard(marked.item));
    EXPECT_TRUE(marked.item->focusPolicy() & Qt::TabFocus);
    marked.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&marked.window));
    marked.window.activateWindow();
    marked.item->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return marked.item->hasFocus(); }));
    EXPECT_NE(FocusMark::shownMark(marked.item), nullptr);
    EXPECT_EQ(FocusMark::shownMark(marked.item)->geometry(), marked.item->rect());

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        int presses;
    } keys[] = {
        {Qt::Key_Space, Qt::NoModifier, false, 1},       {Qt::Key_Return, Qt::NoModifier, false, 1},
        {Qt::Key_Enter, Qt::KeypadModifier, false, 1},   {Qt::Key_Space, Qt::NoModifier, true, 0},
        {Qt::Key_Return, Qt::ControlModifier, false, 0}, {Qt::Key_A, Qt::NoModifier, false, 0},
    };
    for (const auto &key : keys) {
        SCOPED_TRACE(key.key);
        const int before = marked.watcher.leftPresses;
        QKeyEvent press(QEvent::KeyPress, key.key, key.modifiers, QString(), key.autoRepeat);
        QApplication::sendEvent(marked.item, &press);
        QKeyEvent release(QEvent::KeyRelease, key.key, key.modifiers, QString(), key.autoRepeat);
        QApplication::sendEvent(marked.item, &release);
        EXPECT_EQ(marked.watcher.leftPresses - before, key.presses);
    }

    // The mark goes with the focus, and stays out of the accessible tree.
    other->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }));
    EXPECT_EQ(FocusMark::shownMark(marked.item), nullptr);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(marked.item);
    for (int i = 0; i < face->childCount(); ++i) {
        EXPECT_NE(face->child(i)->object()->objectName(), QStringLiteral("kivrunFocusMark"));
    }
}

// The states an item is read with: a tab selected or not, a toggle checked
// or not (that a change is told is seen on the whole window).
TEST(AccessiblePressItem, SelectedAndCheckedStatesAreRead)
{
    PaintedItem tab;
    PaintedItem toggle;
    AccessiblePressItem::mark(tab.item);
    AccessiblePressItem::mark(toggle.item);
    AccessiblePressItem::setSelected(tab.item, false);
    AccessiblePressItem::setChecked(toggle.item, false);
    QAccessibleInterface *tabFace = QAccessible::queryAccessibleInterface(tab.item);
    QAccessibleInterface *toggleFace = QAccessible::queryAccessibleInterface(toggle.item);
    EXPECT_EQ(tabFace->role(), QAccessible::PageTab);
    EXPECT_TRUE(tabFace->state().selectable);
    EXPECT_FALSE(tabFace->state().selected);
    EXPECT_EQ(toggleFace->role(), QAccessible::CheckBox);
    EXPECT_TRUE(toggleFace->state().checkable);
    EXPECT_FALSE(toggleFace->state().checked);

    AccessiblePressItem::setSelected(tab.item, true);
    AccessiblePressItem::setChecked(toggle.item, true);
    EXPECT_TRUE(tabFace->state().selected);
    EXPECT_TRUE(toggleFace->state().checked);
}

// The Tab chain in reading order: a container stands for the controls in
// it, and the first reachable one skips what is hidden or disabled.
TEST(TabChain, OrdersEntriesAndTheControlsInsideContainers)
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *last = new QPushButton(QStringLiteral("Last"), &window);
    auto *panel = new QWidget(&window);
    auto *panelLayout = new QHBoxLayout(panel);
    auto *inner1 = new QPushButton(QStringLiteral("Inner 1"), panel);
    auto *inner2 = new QPushButton(QStringLiteral("Inner 2"), panel);
    panelLayout->addWidget(inner1);
    panelLayout->addWidget(inner2);
    auto *first = new QPushButton(QStringLiteral("First"), &window);
    for (QWidget *widget : {static_cast<QWidget *>(first), panel, static_cast<QWidget *>(last)}) {
        layout->addWidget(widget);
    }
    TabChain::order({first, panel, last});
    EXPECT_EQ(TabChain::expand({first, panel, last}),
              (QList<QWidget *>{first, inner1, inner2, last}));
    // The controls Tab meets from the first on, around the window.
    QList<QWidget *> met{first};
    for (QWidget *next = first->nextInFocusChain(); next != first;
         next = next->nextInFocusChain()) {
        if (next->focusPolicy() & Qt::TabFocus) {
            met << next;
        }
    }
    EXPECT_EQ(met, (QList<QWidget *>{first, inner1, inner2, last}));

    window.show();
    first->hide();
    inner1->setEnabled(false);
    EXPECT_EQ(TabChain::firstReachable({first, panel, last}), inner2);
    inner2->hide();
    last->hide();
    EXPECT_EQ(TabChain::firstReachable({first, panel, last}), nullptr);
}

TEST(ProportionalPictureLabel, KeepsThePicturesProportionsInAnyCell)
{
    QPixmap picture(20, 10);
    picture.fill(Qt::red);
    ProportionalPictureLabel label;
    label.setPicture(picture);
    EXPECT_EQ(label.sizeHint(), QLabel().sizeHint()) << "the picture does not size the label";

    const struct {
        QSize cell;
        QRect drawn;
    } cases[] = {
        {{300, 94}, {56, 0, 188, 94}}, // wide cell: full height, centred across
        {{40, 200}, {0, 90, 40, 20}},  // tall cell: full width, centred down
        {{20, 10}, {0, 0, 20, 10}},
    };
    for (const auto &c : cases) {
        label.resize(c.cell);
        EXPECT_EQ(label.pictureRect(), c.drawn) << c.cell.width() << "x" << c.cell.height();
    }

    // Drawn so: the cell's corner stays clear, the centre is the picture.
    label.resize(300, 94);
    QImage shot(label.size(), QImage::Format_ARGB32);
    shot.fill(Qt::transparent);
    label.render(&shot);
    EXPECT_EQ(QColor(shot.pixel(150, 47)), QColor(Qt::red));
    EXPECT_NE(QColor(shot.pixel(10, 47)), QColor(Qt::red));
}

TEST(VWidgetButtonStateText, TheMarkerWorksWithoutAWarningFromQt)
{
    ScreenOverride screen{1920, 1080};
    WarningCapture warnings;
    WarningCapture::lines().clear();
    QWidget panel;
    panel.setStyleSheet(QStringLiteral("QWidget{color:#333333;}"));
    auto *layout = new QHBoxLayout(&panel);
    auto *button = new VWidgetButton;
    button->setObjectName(QStringLiteral("card"));
    button->setStateStyleText(QStringLiteral("QWidget#card\n{\n\tbackground: #6D6D6D;\n}\n"
                                             "QWidget#card:checked\n{\n\tdefault-checked:true;\n"
                                             "\tborder: 3px solid #009EA1;\n}\n"));
    EXPECT_FALSE(button->styleSheet().contains(QLatin1String("default-checked")));
    EXPECT_TRUE(button->styleSheet().contains(QLatin1String("#009EA1")));
    layout->addWidget(button);
    panel.resize(200, 100);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QTRY_VERIFY_WITH_TIMEOUT(button->isCheckable(), 5000);
    EXPECT_TRUE(button->isChecked()) << "the marker still starts it checked";
    EXPECT_EQ(button->styleSheet().toStdString(),
              "QWidget#card{border: 3px solid #009EA1;background: #6D6D6D;}");
    EXPECT_TRUE(WarningCapture::lines().filter(QStringLiteral("Unknown property")).isEmpty())
        << WarningCapture::lines().join('\n').toStdString();
}
