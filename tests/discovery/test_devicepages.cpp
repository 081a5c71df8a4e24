// The device page's panels, the address entry and its drop-down, the
// empty-history panel and the two dialogs, offscreen with the screen size set
// by each test. Nothing here reaches a receiver: typed text that the
// connection coordinator refuses at once ("ABC" is no address, PIN or code)
// shows that an entry reached it.

#include "connection/connectserverhelper.h"
#include "core/screenmetrics.h"
#include "discovery/deviceconnectstats.h"
#include "discovery/devicenotfoundwidget.h"
#include "discovery/deviceswidget.h"
#include "discovery/dialogloading.h"
#include "discovery/dialogreconnect.h"
#include "discovery/epochclock.h"
#include "discovery/historywidget.h"
#include "discovery/ipconnectdatahelper.h"
#include "discovery/ipconnecthistoryitem.h"
#include "discovery/ipconnecthistorylistview.h"
#include "discovery/ipconnecthistorywidget.h"
#include "discovery/mylineedit.h"
#include "discovery/oveladeviceitemwidget.h"
#include "discovery/oveladevicelistview.h"
#include "discovery/rotate_widget.h"
#include "tests/support/mouseclick.h"
#include "tests/support/showcounter.h"
#include "tests/support/waituntil.h"
#include "uikit/showafterwait.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace
{

constexpr int kWaitMs = 10000;

// Looks through the whole tree below the parent, since findChild is recursive by default. A
// missing name, or one that belongs to a different type, is recorded as a failure together with
// the name, but the test goes on and gets null back. Where null would spoil the steps that follow,
// a test has to assert on the result itself.
template <typename T> T *child(QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Shows a widget as the active window, so that focus and keys behave as on
// a desktop.
void showActive(QWidget &widget)
{
    widget.show();
    QApplication::setActiveWindow(&widget);
    widget.activateWindow();
    // A failed assertion here leaves just this helper, not the calling test. Tests that depend on
    // focus therefore check hasFocus again after calling it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
}

// Pins the screen size for each test and takes back what a test installs for the whole
// application, so that neither the machine's own screen nor an earlier test decides a size or a
// text.
class PageTest : public ::testing::Test
{
protected:
    // Set before the test body builds a widget, because sizes are worked out from this screen. The
    // same drop-down is 264 wide here and 528 wide once the override says 3840x2160.
    void SetUp() override { ScreenMetrics::setOverride(QRect(0, 0, 1920, 1080)); }
    void TearDown() override
    {
        // An installed translator serves the whole application. Left in place, it would turn the
        // texts that other tests expect untranslated, such as "empty history", into English ones.
        if (m_translator) {
            QCoreApplication::removeTranslator(m_translator.get());
        }
        ScreenMetrics::clearOverride();
    }

    // Tests call this before they build the widget whose English texts they read. The file comes
    // from the resources compiled into the program, so a build without them stops at the load.
    void loadEnglish()
    {
        m_translator = std::make_unique<QTranslator>();
        ASSERT_TRUE(m_translator->load(QStringLiteral(":/lang/en.qm")));
        QCoreApplication::installTranslator(m_translator.get());
    }

    // Owned here because installTranslator does not take ownership. It has to live as long as it
    // is installed, which TearDown ends.
    std::unique_ptr<QTranslator> m_translator;
};

// Both entry fields take at most 15 letters, digits and dots and turn
// letters to upper case as they are typed.
TEST_F(PageTest, EntryFieldsValidateAndUpperCase)
{
    // What is typed and what the field shows afterwards. Refused characters drop out one by one
    // and the rest stay: "1:2" leaves "12", and "a-b_c/d" leaves "ABCD". Of the 18 digits typed,
    // the first 15 remain.
    struct Case {
        const char *typed;
        const char *shown;
    } cases[] = {
        {"abcdefgh", "ABCDEFGH"},
        {"192.168.1.10", "192.168.1.10"},
        {"12 3", "123"},
        {"1:2", "12"},
        {"123456789012345678", "123456789012345"},
        {"a-b_c/d", "ABCD"},
    };
    DevicesWidget panel;
    DeviceNotFoundWidget page;
    // The casts give both list elements the one type that a braced list in a range loop needs.
    // Both pages use the same object name for the entry field, so one body checks both.
    for (QWidget *owner : {static_cast<QWidget *>(&panel), static_cast<QWidget *>(&page)}) {
        auto *field = child<MyLineEdit>(owner, "lineEdit_pincode");
        EXPECT_EQ(field->placeholderText(), QStringLiteral("Search by IP or PIN"));
        for (const Case &c : cases) {
            SCOPED_TRACE(owner->objectName().toStdString() + ": " + c.typed);
            // The 15-character limit counts what is already in the field, so each case starts from
            // an empty one.
            field->clear();
            QTest::keyClicks(field, QString::fromUtf8(c.typed));
            EXPECT_EQ(field->text(), QString::fromUtf8(c.shown));
        }
        // Letters beyond A to Z are refused too.
        field->clear();
        // Built by hand because keyClicks passes its characters on as Latin-1, which has no such
        // letter. The event carries the text itself and no key code.
        QKeyEvent cyrillic(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("п"));
        QApplication::sendEvent(field, &cyrillic);
        EXPECT_TRUE(field->text().isEmpty());
    }
}

TEST_F(PageTest, PanelReportsTypedTextToTheCoordinator)
{
    DevicesWidget panel;
    auto *field = child<MyLineEdit>(&panel, "lineEdit_pincode");
    // The coordinator is one object shared by the whole process, so the spy is made here and
    // counts only what is emitted from this point on.
    QSignalSpy shown(ConnectServerHelper::instance(),
                     &ConnectServerHelper::showIPConnectHistorySignal);
    // Inserted text changes the field in one step, so there is one signal, already in upper case.
    // The same letters typed below make three changes and three signals.
    field->insert(QStringLiteral("abc")); // a paste
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.first().value(0).toString(), QStringLiteral("ABC"));
    EXPECT_EQ(field->text(), QStringLiteral("ABC"));

    field->clear();
    // Cleared after the field, so that a signal caused by emptying it does not count among the
    // typed ones.
    shown.clear();
    QTest::keyClicks(field, QStringLiteral("abc"));
    QStringList texts;
    for (const QList<QVariant> &call : shown) {
        texts << call.value(0).toString();
    }
    // Each signal carries the whole text so far, not the last letter.
    EXPECT_EQ(texts, (QStringList{"A", "AB", "ABC"}));
}

TEST_F(PageTest, PanelConfirmsWithReturnOnly)
{
    // The field needs real focus here, because part of what is checked is that confirming takes
    // the focus away and that a refused key leaves it.
    DevicesWidget panel;
    showActive(panel);
    auto *field = child<MyLineEdit>(&panel, "lineEdit_pincode");
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    ConnectServerHelper *helper = ConnectServerHelper::instance();
    QSignalSpy starting(helper, &ConnectServerHelper::connecttingSignal);
    QSignalSpy refused(helper, &ConnectServerHelper::signalIPError);
    QSignalSpy hidden(helper, &ConnectServerHelper::hideIPConnectHistorySignal);

    QTest::keyClick(field, Qt::Key_Return); // empty: nothing
    EXPECT_EQ(starting.count(), 0);

    QTest::keyClicks(field, QStringLiteral("abc"));
    // The keypad's Enter has a key code of its own, Key_Enter, apart from Key_Return. The panel
    // does not confirm on it, and both text and focus stay as they were.
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(starting.count(), 0);
    EXPECT_TRUE(field->hasFocus());

    // Return passes the line edit and reaches the panel, which hands the
    // text over and takes the focus from the field.
    QTest::keyClick(field, Qt::Key_Return);
    // Nothing waits between the key and these counts, so the start and the refusal must both have
    // been signalled by the time the key has been handled.
    EXPECT_EQ(starting.count(), 1);
    EXPECT_EQ(refused.count(), 1);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_GE(hidden.count(), 1);
    EXPECT_EQ(field->text(), QStringLiteral("ABC"));

    // The same through connectByText.
    panel.connectByText(QStringLiteral("xyz"));
    // The counts run on from the Return above, so the second refusal belongs to this call. The
    // text passes through the field on the way, which is why it shows there in upper case.
    EXPECT_EQ(refused.count(), 2);
    EXPECT_EQ(field->text(), QStringLiteral("XYZ"));
}

// Follows the warning label through the ways it comes and goes. An empty confirmation shows it, by
// Return or by the button, and focus or typing in the field hides it. With text present, the same
// two ways hand the text over instead.
TEST_F(PageTest, PageWarnsAboutAnEmptyEntry)
{
    DeviceNotFoundWidget page;
    showActive(page);
    auto *field = child<MyLineEdit>(&page, "lineEdit_pincode");
    auto *warning = child<QLabel>(&page, "label_empty");
    auto *enter = child<QPushButton>(&page, "btn_enter");
    EXPECT_TRUE(warning->isHidden());
    EXPECT_TRUE(child<QPushButton>(&page, "btn_help")->isHidden());
    EXPECT_TRUE(child<QPushButton>(&page, "btn_help_text")->isHidden());

    field->setFocus();
    QSignalSpy starting(ConnectServerHelper::instance(), &ConnectServerHelper::connecttingSignal);
    // Keypad Enter is no confirmation on this page either, so it does not bring up the warning
    // even though the field is empty.
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(warning->isHidden());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(warning->isHidden());
    // The focus has to leave the field here. Otherwise the setFocus below would be no change of
    // focus and could not take the warning away.
    EXPECT_TRUE(enter->hasFocus());
    EXPECT_EQ(starting.count(), 0);

    // Back in the field, the warning goes; so it does when a character is typed.
    field->setFocus();
    EXPECT_TRUE(warning->isHidden());
    ASSERT_TRUE(clickWithMouse(enter));
    EXPECT_FALSE(warning->isHidden());
    QTest::keyClicks(field, QStringLiteral("q"));
    EXPECT_TRUE(warning->isHidden());

    // A text goes to the coordinator, by Return and by the Enter button.
    field->setFocus();
    // The "q" typed above is still in the field, so this Return has something to hand over. The
    // counts that follow add up: one by Return, two by the button, three by connectByText.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(starting.count(), 1);
    EXPECT_FALSE(field->hasFocus());
    ASSERT_TRUE(clickWithMouse(enter));
    EXPECT_EQ(starting.count(), 2);
    page.connectByText(QStringLiteral("abc"));
    EXPECT_EQ(starting.count(), 3);
    EXPECT_EQ(field->text(), QStringLiteral("ABC"));
}

// Checks sizes at one and a half times the design size, then the two states of the entry area. The
// page is not shown in this test.
TEST_F(PageTest, PageScaleAndInputState)
{
    DeviceNotFoundWidget page;
    page.setScale(1.5f);
    // The design size is 960x520, and 1.5 times that is 1440x780. A font of 18 becomes 27 and one
    // of 16 becomes 24. The 22 below is what a size of 15 gives when the fraction of 22.5 is
    // dropped.
    EXPECT_EQ(page.size(), QSize(1440, 780));
    EXPECT_EQ(child<QPushButton>(&page, "btn_enter")->size(), QSize(45, 45));
    EXPECT_EQ(child<QLabel>(&page, "label_connect_same_net")->font().pixelSize(), 27);
    EXPECT_EQ(child<QLabel>(&page, "label_current_net")->font().pixelSize(), 24);
    EXPECT_EQ(child<MyLineEdit>(&page, "lineEdit_pincode")->font().pixelSize(), 24);
    EXPECT_EQ(child<QLabel>(&page, "label_empty")->font().pixelSize(), 22);
    EXPECT_TRUE(child<QPushButton>(&page, "btn_expansion")->isHidden());
    auto *gif = child<QLabel>(&page, "label_find_device_gif");
    ASSERT_NE(gif->movie(), nullptr);
    EXPECT_TRUE(gif->movie()->isValid());
    // The animation must be running already, though nothing has been shown yet.
    EXPECT_EQ(gif->movie()->state(), QMovie::Running);

    auto *field = child<MyLineEdit>(&page, "lineEdit_pincode");
    auto *entryRow = child<QWidget>(&page, "widget_pincode");
    auto *sameNet = child<QLabel>(&page, "label_connect_same_net");
    // The hint contains angle brackets on purpose: it must come back from the label unchanged at
    // the end, after the page has gone through both input states.
    page.setHintText(QStringLiteral("Office <Wi-Fi>"));
    field->setText(QStringLiteral("10.0.0.1"));
    page.setInputState(false);
    // Asks isHidden and not isVisible. Inside a page that is not shown, isVisible is false for
    // every child, while isHidden is true only for one that was hidden itself.
    EXPECT_TRUE(entryRow->isHidden());
    EXPECT_TRUE(sameNet->isHidden());
    EXPECT_TRUE(child<QLabel>(&page, "label_current_net")->styleSheet().contains("red"));
    page.setInputState(true);
    EXPECT_FALSE(entryRow->isHidden());
    EXPECT_FALSE(sameNet->isHidden());
    // Returning to the input state empties the entry, so the address set before the switch is
    // gone. The hint text, by contrast, is kept.
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(child<QLabel>(&page, "label_current_net")->text(), QStringLiteral("Office <Wi-Fi>"));
}

// The searching rings are drawn with the picture's own proportions, centred,
// whatever shape the window gives the page: at the design size, maximised
// on a 3840x2160 screen (the page below the title and bottom bars), on a
// 1366x768 screen and in a tall window. The drawn rings' extent across and
// down keeps the picture's ratio within a pixel or two.
TEST_F(PageTest, TheSearchingRingsStayRoundAtAnySize)
{
    // What differs from the picture's own ground and from the page's
    // around it: the rings, as a box.
    const auto rings = [](const QImage &image, std::initializer_list<QRgb> grounds) {
        // Two colours count as the same when their channel differences add up to 24 or less.
        // Smooth scaling and colour conversion may shift a pixel that far without it being taken
        // for a ring.
        const auto near = [](QRgb a, QRgb b) {
            return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) +
                       qAbs(qBlue(a) - qBlue(b)) <=
                   24;
        };
        // A default QRect is null, and uniting it with the first differing pixel gives that pixel
        // alone. The box then grows to hold each further one, and it stays empty if nothing
        // differs.
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (std::none_of(grounds.begin(), grounds.end(),
                                 [&](QRgb ground) { return near(p, ground); })) {
                    box |= QRect(x, y, 1, 1);
                }
            }
        }
        return box;
    };
    // The scale follows the width of the page over the design width of 960: 3840 gives 4.0, 1366
    // gives about 1.42 and 1000 about 1.04. The heights do not keep the design's ratio, which is
    // what could stretch the picture.
    const struct Case {
        const char *name;
        QSize page;
        float scale;
    } cases[] = {{"design size", {960, 520}, 1.0f},
                 {"maximised at 3840x2160", {3840, 2004}, 4.0f},
                 {"maximised at 1366x768", {1366, 712}, 1.42f},
                 {"tall window", {1000, 1600}, 1.04f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget holder;
        auto *layout = new QVBoxLayout(&holder);
        // Without margins the page gets the whole window, so the sizes in the table are the page's
        // own.
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new DeviceNotFoundWidget(&holder);
        layout->addWidget(page);
        page->setScale(c.scale);
        holder.resize(c.page);
        holder.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
        // The layout has the last word on the size, not setScale. A scale of 4.0 alone would make
        // the page 3840x2080, while the window gives it 3840x2004.
        ASSERT_EQ(page->size(), c.page);
        auto *gif = child<QLabel>(page, "label_find_device_gif");
        QMovie *movie = gif->movie();
        ASSERT_NE(movie, nullptr);
        // One frame for the picture and for what is drawn of it.
        movie->setPaused(true);
        QImage source = movie->currentImage().convertToFormat(QImage::Format_ARGB32);
        QImage flat(source.size(), QImage::Format_RGB32);
        // The frame may have transparent parts, so it is laid on the label's window colour first.
        // Its pixels can then be compared with those of the grabbed label.
        flat.fill(gif->palette().color(QPalette::Window));
        // The painter is a temporary and ends with this statement, so the image is finished before
        // it is read below.
        QPainter(&flat).drawImage(0, 0, source);
        // The picture's corner is taken as its ground, so the rings must not reach into that
        // corner.
        const QRgb ground = flat.pixel(0, 0);
        const QRect picture = rings(flat, {ground});
        ASSERT_FALSE(picture.isEmpty());
        const QImage drawn = gif->grab().toImage();
        // A label with another shape than the picture shows two grounds: the picture's own, and
        // around it that of the label, read from the label's corner. Leaving out just one would
        // make the box as large as the other area.
        const QRect shown = rings(drawn, {ground, drawn.pixel(0, 0)});
        ASSERT_FALSE(shown.isEmpty());
        // The width the rings should have for the height they were drawn at. With rings of 200x200
        // in the picture and 300 high in the label it gives 300, so a drawn width of 340 would
        // fail.
        const double across = double(shown.height()) * picture.width() / picture.height();
        EXPECT_NEAR(shown.width(), across, 2.0)
            << "rings " << shown.width() << "x" << shown.height() << " in a label of "
            << gif->width() << "x" << gif->height() << ", picture " << picture.width() << "x"
            << picture.height();
        // Centred in the label.
        EXPECT_NEAR(shown.center().x(), gif->width() / 2.0, 2.0);
        EXPECT_NEAR(shown.center().y(), gif->height() / 2.0, 2.0);
    }
}

TEST_F(PageTest, PageTextsInEnglish)
{
    // Loaded first, since the page is expected to have its English texts as soon as it is built.
    loadEnglish();
    DeviceNotFoundWidget page;
    EXPECT_EQ(child<QLabel>(&page, "label_connect_same_net")->text(),
              QStringLiteral("Ensure both devices are on the same network"));
    EXPECT_EQ(child<QLabel>(&page, "label_empty")->text(), QStringLiteral("Input cannot be empty"));
    EXPECT_EQ(child<QPushButton>(&page, "btn_expansion")->text(),
              QStringLiteral("Recent Connections"));
    EXPECT_EQ(child<QPushButton>(&page, "btn_help_text")->text(), QStringLiteral("Quick Guide"));
}

// After the scaled sizes, this follows the found count through merges and sweeps. A sweep drops
// receivers that were not reported since the sweep before it.
TEST_F(PageTest, PanelScaleCountAndSweep)
{
    DevicesWidget panel;
    panel.setScale(1.5f);
    // From the panel's design size of 924x520. Fractions are dropped here as well: 13 times 1.5 is
    // 19.5 and gives 19, and 11 times 1.5 is 16.5 and gives 16.
    EXPECT_EQ(panel.size(), QSize(1386, 780));
    EXPECT_EQ(child<MyLineEdit>(&panel, "lineEdit_pincode")->font().pixelSize(), 19);
    EXPECT_EQ(child<QLabel>(&panel, "label_refresh")->font().pixelSize(), 19);
    EXPECT_EQ(child<QLabel>(&panel, "label_refresh")->font().weight(), QFont::Bold);
    EXPECT_EQ(child<QLabel>(&panel, "label_device_list")->font().pixelSize(), 16);
    EXPECT_EQ(child<QLabel>(&panel, "label_found")->font().pixelSize(), 16);
    EXPECT_EQ(child<QLabel>(&panel, "label_find")->size(), QSize(19, 19));
    EXPECT_EQ(child<QLabel>(&panel, "label_fresh")->size(), QSize(24, 24));

    auto *found = child<QLabel>(&panel, "label_found");
    QSignalSpy empty(&panel, &DevicesWidget::signalShowEmpty);
    DiscoveredDeviceList batch{{QStringLiteral("A"), QStringLiteral("10.0.0.1"), "0x1"},
                               {QStringLiteral("B"), QStringLiteral("10.0.0.2"), "0x1"}};
    panel.updateDevices(&batch);
    EXPECT_EQ(found->text(), QStringLiteral("2 found"));
    DiscoveredDeviceList cross{{QStringLiteral("C"), QStringLiteral("10.0.0.3"), QString()}};
    // Records that arrive by this second way are added to the same list and do not replace the
    // first batch, so two and one make three.
    panel.updateCrossDevices(&cross);
    EXPECT_EQ(found->text(), QStringLiteral("3 found"));
    EXPECT_FALSE(panel.isDeviceListEmpty());

    // Ticks: everything was reported since the start; then nothing was.
    ASSERT_TRUE(QMetaObject::invokeMethod(&panel, "refreshTick"));
    EXPECT_EQ(found->text(), QStringLiteral("3 found"));
    EXPECT_EQ(empty.count(), 0);
    // No batch came between the two ticks, so this one removes all three rows. Calling the slot by
    // name spares the test the timer's ten seconds, and the assertion fails if no such slot can be
    // invoked.
    ASSERT_TRUE(QMetaObject::invokeMethod(&panel, "refreshTick"));
    EXPECT_EQ(found->text(), QStringLiteral("0 found"));
    EXPECT_EQ(empty.count(), 1);
    EXPECT_TRUE(panel.isDeviceListEmpty());

    // A merge that leaves no row only shows the count.
    DiscoveredDeviceList none;
    // The list was empty before this batch too. The signal marks the sweep that emptied it, so its
    // count stays at one.
    panel.updateDevices(&none);
    EXPECT_EQ(found->text(), QStringLiteral("0 found"));
    EXPECT_EQ(empty.count(), 1);
}

// A batch is merged a slice a pass of the event loop, so that the window
// answers between slices; what the queue and the list cannot hold is heard
// all the same, and the count says so.
TEST_F(PageTest, PanelMergesAFloodInSlicesUpToItsCaps)
{
    DevicesWidget panel;
    auto *found = child<QLabel>(&panel, "label_found");
    auto *list = child<OvelaDeviceListView>(&panel, "listWidget");
    QSignalSpy listed(&panel, &DevicesWidget::devicesListed);
    DiscoveredDeviceList flood;
    for (int i = 0; i < 2 * DevicesWidget::kMaxQueuedRecords; ++i) {
        flood.append({QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0')),
                      QStringLiteral("10.2.%1.%2").arg(i / 200).arg(i % 200 + 1), "0x1"});
    }
    QElapsedTimer call;
    call.start();
    panel.updateDevices(&flood);
    // One slice at once (a row may cost a few milliseconds: a generous bound).
    EXPECT_LT(call.elapsed(), 500);
    // Records must still be waiting when the call returns. Had they all been merged at once, the
    // window would have been held up for the whole flood.
    EXPECT_GT(panel.queuedRecords(), 0);
    EXPECT_LE(panel.queuedRecords(), DevicesWidget::kMaxQueuedRecords);
    EXPECT_LT(list->count(), DevicesWidget::kMaxQueuedRecords);
    // The remaining slices are merged by the event loop, so the list's final state can be checked
    // only after the queue has run dry.
    ASSERT_TRUE(waitUntil([&] { return panel.queuedRecords() == 0; }, 20000));
    EXPECT_EQ(list->count(), OvelaDeviceListView::kMaxRows);
    // The first number is what was heard, including the receivers for which neither queue nor list
    // had room. The second part appears when the two numbers differ; smaller lists show plain "3
    // found".
    EXPECT_EQ(
        found->text(),
        QStringLiteral("%1 found, %2 listed").arg(flood.size()).arg(OvelaDeviceListView::kMaxRows));
    EXPECT_GE(listed.count(), 2) << "a signal each slice that leaves rows";
    // A full list still takes a known receiver's new name.
    DiscoveredDeviceList renamed{{QStringLiteral("Renamed"), flood.first().ip, "0x1"}};
    panel.updateDevices(&renamed);
    ASSERT_TRUE(waitUntil([&] { return panel.queuedRecords() == 0; }));
    EXPECT_EQ(list->count(), OvelaDeviceListView::kMaxRows);
    DiscoveredDevice listed0;
    EXPECT_TRUE(list->findDevice(flood.first().ip, QString(), QString(), listed0));
    EXPECT_EQ(listed0.name, QStringLiteral("Renamed"));
}

// A flood larger than the queue is heard whole and counted; a receiver
// connected to before that comes after it is placed ahead of it; repeats of
// one receiver are queued once; what is typed into the search field lists a
// receiver that the full list holds no row for.
TEST_F(PageTest, PanelKeepsWhatAPersonLooksForThroughAFlood)
{
    DeviceConnectStatTable stats;
    stats.insert(QStringLiteral("10.6.0.1"), {1, 2, QStringLiteral("Used")});
    // Written before the panel is built, so that the record of earlier connections is in place
    // when the flood is merged.
    DeviceConnectStats::writeFile(stats, false);
    {
        DevicesWidget panel;
        auto *found = child<QLabel>(&panel, "label_found");
        auto *list = child<OvelaDeviceListView>(&panel, "listWidget");
        auto *field = child<MyLineEdit>(&panel, "lineEdit_pincode");
        // Tells whether the list holds a receiver with this address. Whether its row is also shown
        // is a separate question, asked of isRowHidden further down.
        auto listed = [&](const char *ip) {
            for (const DiscoveredDevice &device : list->devices()) {
                if (device.ip == QLatin1String(ip)) {
                    return true;
                }
            }
            return false;
        };
        // 100 repeats of one receiver, then 200 others: 201 rows, none lost
        // to the queue's bound.
        DiscoveredDeviceList repeats;
        // These share one address and so make a single row. Were each repeat given a place in the
        // queue, they would use up room that the 200 others need.
        for (int i = 0; i < 100; ++i) {
            repeats.append({QStringLiteral("Again"), QStringLiteral("10.2.9.9"), "0x1"});
        }
        for (int i = 0; i < 200; ++i) {
            repeats.append(
                {QStringLiteral("R%1").arg(i), QStringLiteral("10.2.8.%1").arg(i), "0x1"});
        }
        panel.updateDevices(&repeats);
        ASSERT_TRUE(waitUntil([&] { return panel.queuedRecords() == 0; }, 20000));
        EXPECT_EQ(list->count(), 201);
        // Starts the list and the count afresh. The text checked after the flood gives the flood's
        // own size, with nothing added for the 201 receivers before it.
        panel.refreshDeviceList();

        DiscoveredDeviceList flood;
        for (int i = 0; i < 3 * DevicesWidget::kMaxQueuedRecords; ++i) {
            flood.append({QStringLiteral("Flood %1").arg(i),
                          QStringLiteral("10.2.%1.%2").arg(i / 200).arg(i % 200 + 1), "0x1"});
        }
        // The one receiver with an earlier connection comes last, behind three times as many
        // records as the queue holds. It can have a row only if it is moved ahead of those.
        flood.append({QStringLiteral("Used"), QStringLiteral("10.6.0.1"), "0x1"});
        panel.updateDevices(&flood);
        ASSERT_TRUE(waitUntil([&] { return panel.queuedRecords() == 0; }, 20000));
        EXPECT_EQ(list->count(), OvelaDeviceListView::kMaxRows);
        EXPECT_TRUE(listed("10.6.0.1"));
        EXPECT_EQ(found->text(), QStringLiteral("%1 found, %2 listed")
                                     .arg(flood.size())
                                     .arg(OvelaDeviceListView::kMaxRows));

        DiscoveredDeviceList late{{QStringLiteral("Late Room"), QStringLiteral("10.6.0.3"), "0x1"}};
        panel.updateDevices(&late);
        // Checked without waiting: the record is not queued at all. It still counts as heard,
        // hence the one more in the text below.
        EXPECT_EQ(panel.queuedRecords(), 0) << "a full list has no row to give it";
        EXPECT_FALSE(listed("10.6.0.3"));
        EXPECT_EQ(found->text(), QStringLiteral("%1 found, %2 listed")
                                     .arg(flood.size() + 1)
                                     .arg(OvelaDeviceListView::kMaxRows));
        // Matches "Late Room" although the field can hold neither the space nor the small letters.
        // The search therefore has to compare names without regard to either.
        QTest::keyClicks(field, QStringLiteral("lateroom"));
        EXPECT_EQ(field->text(), QStringLiteral("LATEROOM"));
        ASSERT_TRUE(listed("10.6.0.3"));
        int shown = 0;
        for (int i = 0; i < list->count(); ++i) {
            // Counts the rows the filter leaves visible. Exactly one may remain, so the row for
            // the match is added and the others are hidden.
            shown += list->isRowHidden(i) ? 0 : 1;
        }
        EXPECT_EQ(shown, 1);
        field->clear();
        // Emptying the field ends the filter, and the rows come back. The receiver that the search
        // brought in keeps its row afterwards.
        EXPECT_FALSE(list->isRowHidden(0));
        EXPECT_TRUE(listed("10.6.0.3"));
    }
    // Leaves an empty record for the tests that follow. The block above has ended by now, so the
    // panel that worked with the old record no longer exists.
    DeviceConnectStats::writeFile({}, false);
}

// A receiver heard only over IPv6 is not listed: its batch must not announce
// a list that stays empty (the window would leave its not-found page for it).
TEST_F(PageTest, PanelAnnouncesOnlyBatchesThatListAReceiver)
{
    DevicesWidget panel;
    QSignalSpy listed(&panel, &DevicesWidget::devicesListed);
    DiscoveredDeviceList ipv6Only{{QStringLiteral("Six"), QStringLiteral("fe80::6"), QString()}};
    panel.updateCrossDevices(&ipv6Only);
    EXPECT_TRUE(panel.isDeviceListEmpty());
    EXPECT_EQ(listed.count(), 0);
    DiscoveredDeviceList ipv4{{QStringLiteral("Four"), QStringLiteral("10.0.0.4"), QString()}};
    // The same call with an IPv4 address does announce the list. It shows that the silence above
    // comes from the address and not from the way the batch arrived.
    panel.updateCrossDevices(&ipv4);
    EXPECT_EQ(listed.count(), 1);
}

TEST_F(PageTest, PanelSweepTimerPausesAndRestartsInFull)
{
    DevicesWidget panel;
    auto *timer = panel.findChild<QTimer *>(QStringLiteral("refreshTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 10000);
    panel.pauseRefresh(true);
    EXPECT_FALSE(timer->isActive());
    panel.pauseRefresh(false);
    EXPECT_TRUE(timer->isActive());
    // The pause must not leave a shortened interval behind. Of the 10000 ms, up to one second may
    // pass between the restart and this check.
    EXPECT_GT(timer->remainingTime(), 9000);
}

// The look follows any of the tried buttons, while the clearing waits for the left one. The right
// button comes first, so its round must leave the receiver listed; the second round then merges
// the same batch again before the left button clears it.
TEST_F(PageTest, RefreshControlClearsOnALeftRelease)
{
    DevicesWidget panel;
    panel.resize(924, 520);
    showActive(panel);
    DiscoveredDeviceList batch{{QStringLiteral("A"), QStringLiteral("10.0.0.1"), "0x1"}};
    auto *control = child<QWidget>(&panel, "widget_30");
    auto *text = child<QLabel>(&panel, "label_refresh");
    // Taken before the first press, as the look to which the control must return at the end.
    const QString normal = control->styleSheet();

    struct Case {
        Qt::MouseButton button;
        bool clears;
    } cases[] = {{Qt::RightButton, false}, {Qt::LeftButton, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        panel.updateDevices(&batch);
        ASSERT_FALSE(panel.isDeviceListEmpty());
        // The mouse goes to the label inside the control, and the look is read from the control
        // around it, so events on the label have to take effect there.
        QTest::mousePress(text, c.button);
        EXPECT_TRUE(control->styleSheet().contains("rgba(255,255,255,100)"));
        QTest::mouseRelease(text, c.button);
        // After the release the control has a third look, between the pressed and the normal one.
        // It stays until the pointer leaves, which the event sent below stands for.
        EXPECT_TRUE(control->styleSheet().contains("rgba(255,255,255,180)"));
        EXPECT_EQ(panel.isDeviceListEmpty(), c.clears);
    }
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(control, &leave);
    EXPECT_EQ(control->styleSheet(), normal);
}

TEST_F(PageTest, PanelConnectsAListedReceiver)
{
    DevicesWidget panel;
    DiscoveredDeviceList batch{{QStringLiteral("Lab"), QStringLiteral("10.0.0.1"), "0xab"}};
    panel.updateDevices(&batch);
    auto *list = child<OvelaDeviceListView>(&panel, "listWidget");
    // Only the signal is looked at here: no attempt leaves this test.
    ASSERT_TRUE(QObject::disconnect(list, nullptr, ConnectServerHelper::instance(), nullptr));
    QSignalSpy spy(list, &OvelaDeviceListView::connect_device_signal);
    // An address that is not listed gives false and no signal, so the single signal counted below
    // comes from the second call.
    EXPECT_FALSE(panel.connectListedDevice(QStringLiteral("10.0.0.9"), QString(), QString()));
    // Without an address, the receiver is found by the second argument, and upper or lower case
    // makes no difference there. The signal carries the values as listed, "0xab" and not the
    // "0XAB" asked for.
    EXPECT_TRUE(panel.connectListedDevice(QString(), QStringLiteral("0XAB"), QString()));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.first(), (QList<QVariant>{QStringLiteral("10.0.0.1"), QStringLiteral("Lab"),
                                            QStringLiteral("0xab")}));
}

TEST_F(PageTest, LineEditKeysAndFocus)
{
    QWidget window;
    auto *field = new MyLineEdit(&window);
    auto *other = new QPushButton(&window);
    // Gives the focus to the button before the window is active, so that the field starts without
    // it and the first focus signal comes from the setFocus below.
    other->setFocus();
    showActive(window);
    ASSERT_TRUE(other->hasFocus());
    QSignalSpy keys(field, &MyLineEdit::keyPressSignal);
    QSignalSpy focus(field, &MyLineEdit::focusChangeSignal);

    field->setFocus();
    ASSERT_EQ(focus.count(), 1);
    EXPECT_TRUE(focus.first().value(0).toBool());
    QTest::keyClick(field, Qt::Key_Backspace); // also in an empty field
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(field, Qt::Key_A);
    QList<int> codes;
    for (const QList<QVariant> &call : keys) {
        codes << call.value(0).toInt();
    }
    // Backspace and Delete both report 67 and Return reports 66. Keypad Enter and the letter
    // report nothing, so five keys make three signals.
    EXPECT_EQ(codes, (QList<int>{67, 67, 66}));
    // The letter stays small. The upper case seen in the panel and on the page is therefore not
    // the line edit's own doing but comes from its owner.
    EXPECT_EQ(field->text(), QStringLiteral("a"));

    other->setFocus();
    ASSERT_EQ(focus.count(), 2);
    EXPECT_FALSE(focus.last().value(0).toBool());

    // A hidden field (the receiver view's key catcher when hidden) says nothing.
    field->hide();
    // Cleared after hiding, so the count covers just the two keys sent to the hidden field. Both
    // of them were reported while it was visible.
    keys.clear();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(keys.count(), 0);
}

// Adds to the pinned screen a clock that stands still and an empty connection history for each
// test.
class DropDownTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // Whatever reads this clock gets the same time throughout a test. The newest-first order
        // expected below can therefore not come from differing readings and has to come from the
        // order of adding.
        EpochClock::setSource([] { return qint64(1700000000000); });
        // The history is one object for the whole process, so entries added by one test would
        // otherwise show up in the next.
        IPConnectDataHelper::instance()->string2List(QString());
    }
    void TearDown() override
    {
        EpochClock::reset();
        PageTest::TearDown();
    }

    // The addresses in the order of the rows, which lets a test check the filtering and the order
    // in one comparison.
    static QStringList rows(IPConnectHistoryWidget &dropDown)
    {
        auto *list = dropDown.findChild<IPConnectHistoryListView *>(QStringLiteral("listWidget"));
        QStringList ips;
        for (int i = 0; i < list->count(); ++i) {
            ips << list->ipAt(i);
        }
        return ips;
    }
};

TEST_F(DropDownTest, FiltersByPrefixNewestFirst)
{
    QWidget window;
    window.resize(800, 600);
    IPConnectHistoryWidget dropDown(&window);
    // With a parent the drop-down is part of that window and not a window of its own.
    EXPECT_FALSE(dropDown.isWindow());
    window.show();
    // Showing the window also shows its children, so the drop-down is hidden explicitly. That
    // gives the check with an empty history a known state to start from.
    dropDown.hide();

    // An empty history leaves the drop-down as it is.
    dropDown.showHistory(QString());
    EXPECT_TRUE(dropDown.isHidden());

    IPConnectDataHelper *history = IPConnectDataHelper::instance();
    history->addConnectData(QStringLiteral("10.0.0.5"), QStringLiteral("Five"));
    history->addConnectData(QStringLiteral("192.168.1.20"), QStringLiteral("Twenty"));
    history->addConnectData(QStringLiteral("192.168.1.3"), QStringLiteral("Three"));
    struct Case {
        const char *input;
        QStringList ips;
    } cases[] = {
        {"192.168.1", {"192.168.1.3", "192.168.1.20"}},
        {"192.168.1.2", {"192.168.1.20"}},
        {"", {"192.168.1.3", "192.168.1.20", "10.0.0.5"}},
        {"172.", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        dropDown.showHistory(QString::fromLatin1(c.input));
        EXPECT_EQ(rows(dropDown), c.ips);
        EXPECT_EQ(dropDown.isHidden(), c.ips.isEmpty());
        if (!c.ips.isEmpty()) {
            // Each row is 30 high and the frame around them adds 22, so two rows give 82 and three
            // give 112.
            EXPECT_EQ(dropDown.size(), QSize(264, c.ips.size() * 30 + 22));
        }
    }

    // Case-sensitive: lower-case input does not match upper-case letters.
    history->string2List(QStringLiteral("ABC.1&x&1"));
    EXPECT_EQ(dropDown.findChild<IPConnectHistoryListView *>(QStringLiteral("listWidget"))
                  ->updateData(QStringLiteral("abc")),
              0);
}

TEST_F(DropDownTest, ClickReportsTheRowsAddress)
{
    IPConnectDataHelper *history = IPConnectDataHelper::instance();
    history->addConnectData(QStringLiteral("10.0.0.5"), QString());
    history->addConnectData(QStringLiteral("10.0.0.6"), QString());
    IPConnectHistoryWidget dropDown;
    dropDown.showHistory(QString());
    auto *list = dropDown.findChild<IPConnectHistoryListView *>(QStringLiteral("listWidget"));
    ASSERT_EQ(list->count(), 2);
    // An index before the first row or past the last gives a null string, so a caller needs no
    // range check of its own.
    EXPECT_EQ(list->ipAt(-1), QString());
    EXPECT_EQ(list->ipAt(2), QString());
    QSignalSpy clicked(&dropDown, &IPConnectHistoryWidget::ipClickSignal);
    // The press lands on the row's own widget, as a person's pointer does,
    // and reaches the list through it.
    ASSERT_TRUE(list->isVisible());
    const QPoint center = list->visualItemRect(list->item(1)).center();
    // Finds the innermost widget at that point, or null where the list draws the row without one.
    // In that case the viewport takes the click.
    QWidget *under = list->viewport()->childAt(center);
    if (!under) {
        under = list->viewport();
    }
    // mouseClick expects a position within the widget that is clicked, so the point is converted
    // from the viewport's coordinates unless the viewport itself is the target.
    QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier,
                      under == list->viewport() ? center
                                                : under->mapFrom(list->viewport(), center));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.first().value(0).toString(), QStringLiteral("10.0.0.5"));
}

TEST_F(DropDownTest, RowTexts)
{
    // A blank name leaves the address and a space, without brackets. Another name is put in
    // exactly as it is, outer spaces included. The last case holds a "%1" and markup, and neither
    // may be interpreted when the text is composed or shown.
    struct Case {
        const char *name;
        const char *text;
    } cases[] = {
        {"", "10.0.0.1 "},
        {"   ", "10.0.0.1 "},
        {" Lab ", "10.0.0.1 ( Lab )"},
        {"%1 <b>x</b>", "10.0.0.1 (%1 <b>x</b>)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IPConnectHistoryItem item(nullptr, {QString::fromUtf8(c.name), "10.0.0.1", 0});
        EXPECT_EQ(item.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(child<QLabel>(&item, "label")->textFormat(), Qt::PlainText);
    }
    IPConnectHistoryItem longItem(nullptr, {QString(200, QLatin1Char('n')), "10.0.0.1", 0});
    auto *label = child<QLabel>(&longItem, "label");
    EXPECT_EQ(label->font().pixelSize(), 12);
    // A name too long for the row is cut and ends in the ellipsis character. The text, measured in
    // the label's own font, has to fit into 240 pixels.
    EXPECT_TRUE(longItem.text().endsWith(QChar(0x2026)));
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(longItem.text()), 240);
}

TEST_F(DropDownTest, SizesOnA3840Screen)
{
    // Replaces the size from SetUp, and has to come before the drop-down is built.
    ScreenMetrics::setOverride(QRect(0, 0, 3840, 2160));
    IPConnectDataHelper *history = IPConnectDataHelper::instance();
    for (int i = 1; i <= 3; ++i) {
        history->addConnectData(QStringLiteral("10.0.0.%1").arg(i), QStringLiteral("R"));
    }
    IPConnectHistoryWidget dropDown;
    dropDown.showHistory(QStringLiteral("10."));
    // Width and rows double with the screen but the frame does not: three rows of 60 and the same
    // 22 make 202.
    EXPECT_EQ(dropDown.size(), QSize(528, 202));
    auto *list = dropDown.findChild<IPConnectHistoryListView *>(QStringLiteral("listWidget"));
    EXPECT_EQ(list->item(0)->sizeHint(), QSize(60, 60));
    auto *item = qobject_cast<IPConnectHistoryItem *>(list->itemWidget(list->item(0)));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(child<QLabel>(item, "label")->font().pixelSize(), 24);
}

TEST_F(PageTest, EmptyHistoryText)
{
    {
        // Built before the translator is loaded, so it shows the text used when there is no
        // translation.
        HistoryWidget untranslated;
        EXPECT_EQ(child<QLabel>(&untranslated, "label_2")->text(), QStringLiteral("empty history"));
    }
    loadEnglish();
    HistoryWidget panel;
    EXPECT_EQ(child<QLabel>(&panel, "label_2")->text(), QStringLiteral("No recent connections"));
    EXPECT_EQ(child<QStackedWidget>(&panel, "stackedWidget")->currentWidget()->objectName(),
              QStringLiteral("page_empty"));
    panel.resize(860, 312);
    panel.show();
    // The picture gets its size from the layout, so it is measured only after the panel has been
    // shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    auto *picture = child<QLabel>(&panel, "label");
    EXPECT_NEAR(picture->width(), 154, 3);
    EXPECT_NEAR(picture->height(), 109, 3);
}

TEST_F(PageTest, DialogSizesFollowTheScreen)
{
    // The expected sizes are written out because they do not simply double with the screen: from
    // 1920 to 3840 the width goes from 370 to 718 and the text from 16 to 31.
    struct Case {
        int side;
        QSize reconnect;
        int reconnectText;
        QSize loading;
        int loadingText;
    } cases[] = {
        {1920, QSize(370, 220), 16, QSize(320, 220), 16},
        {2560, QSize(485, 285), 21, QSize(419, 286), 21},
        {3840, QSize(718, 418), 31, QSize(619, 419), 31},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.side);
        // Replaced in each round before the dialogs are built. The height completes a 16:9 screen,
        // so a width of 2560 gets a height of 1440.
        ScreenMetrics::setOverride(QRect(0, 0, c.side, c.side * 9 / 16));
        DialogReconnect reconnect;
        EXPECT_EQ(reconnect.size(), c.reconnect);
        for (const char *name : {"label_request_msg", "btn_cancel_request"}) {
            EXPECT_EQ(child<QWidget>(&reconnect, name)->font().pixelSize(), c.reconnectText)
                << name;
        }
        DialogLoading loading;
        EXPECT_EQ(loading.size(), c.loading);
        EXPECT_TRUE(loading.isModal());
        for (const char *name : {"label_loading", "label_loading_2", "btn_cancel_request"}) {
            EXPECT_EQ(child<QWidget>(&loading, name)->font().pixelSize(), c.loadingText) << name;
        }
        for (QDialog *dialog :
             {static_cast<QDialog *>(&reconnect), static_cast<QDialog *>(&loading)}) {
            EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
            EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
            EXPECT_TRUE(dialog->testAttribute(Qt::WA_TranslucentBackground));
        }
    }
}

TEST_F(PageTest, ReconnectCountsTenAttemptsThenCloses)
{
    loadEnglish();
    DialogReconnect dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ovela"));
    auto *message = child<QLabel>(&dialog, "label_request_msg");
    dialog.setReconnecting(true);
    for (int attempt = 1; attempt <= 10; ++attempt) {
        dialog.nextAttempt();
        EXPECT_EQ(message->text(),
                  QStringLiteral("Network error! Reconnecting: %1 of 10").arg(attempt));
        // Shown once the series has lasted long enough to be seen.
        EXPECT_EQ(dialog.isVisible(), attempt > 1);
        EXPECT_TRUE(dialog.isShownOrDue());
        if (attempt == 1) {
            // The first attempt only makes the dialog due. Waiting here lets it appear, so that
            // attempts 2 to 10 find it visible as the check above expects.
            EXPECT_TRUE(waitUntil([&] { return dialog.isVisible(); }));
        }
        EXPECT_TRUE(dialog.isModal());
    }
    // The eleventh call is the one that gives up. It closes the dialog, ends the series and sets
    // the count back to zero, and does not show an eleventh attempt.
    dialog.nextAttempt();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.isReconnecting());
    EXPECT_EQ(dialog.attemptCount(), 0);

    // Restarting mid-series counts from 1 again.
    dialog.setReconnecting(true);
    dialog.nextAttempt();
    dialog.nextAttempt();
    // Two attempts were counted before this. Starting the series again resets them, so the next
    // text reads 1 and not 3.
    dialog.setReconnecting(true);
    dialog.nextAttempt();
    EXPECT_EQ(message->text(), QStringLiteral("Network error! Reconnecting: 1 of 10"));
    dialog.closeDialog();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.isReconnecting());
}

TEST_F(PageTest, ReconnectCancelEmitsOnceAndLeavesItIdle)
{
    DialogReconnect dialog;
    QSignalSpy cancelled(&dialog, &DialogReconnect::reconnectCancelSignal);
    dialog.setReconnecting(true);
    dialog.nextAttempt();
    // The button can be clicked only once the dialog is on screen, which happens some time after
    // the attempt.
    ASSERT_TRUE(waitUntil([&] { return dialog.isVisible(); }));
    ASSERT_TRUE(clickWithMouse(child<QPushButton>(&dialog, "btn_cancel_request")));
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.isReconnecting());
    // Cancelling also clears the count, so that a later series begins at its first attempt.
    EXPECT_EQ(dialog.attemptCount(), 0);
}

TEST_F(PageTest, LoadingPagesTextsAndCancel)
{
    loadEnglish();
    DialogLoading dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ovela"));
    auto *pages = child<QStackedWidget>(&dialog, "stackedWidget");
    auto *connecting = child<QLabel>(&dialog, "label_loading");
    auto *busy = child<QLabel>(&dialog, "label_loading_2");
    EXPECT_EQ(connecting->text(), QStringLiteral("Connecting..."));
    EXPECT_EQ(busy->text(), QStringLiteral("Checking for updates..."));

    // The text is looked up by its key in the context of another class, and setText takes the
    // finished string. It changes the label of the busy page and leaves the connecting page's
    // label alone.
    dialog.setText(QCoreApplication::translate("OvelaClientMain", "str_loading_receiver_log"));
    EXPECT_EQ(busy->text(), QStringLiteral("Retrieving logs…"));
    EXPECT_EQ(connecting->text(), QStringLiteral("Connecting..."));
    // The argument selects the page: false gives the one without a cancel button, true the one
    // whose button is clicked below.
    dialog.showPage(false);
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("page_loading"));
    EXPECT_TRUE(dialog.isVisible());
    dialog.showPage(true);
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("page_cancel"));

    // Hidden before the signal goes out, once per click.
    QList<bool> visibleAtSignal;
    QObject::connect(&dialog, &DialogLoading::cancelConnectSignal,
                     [&] { visibleAtSignal << dialog.isVisible(); });
    // The list gets one entry for each signal, holding the visibility at that moment. A single
    // false therefore proves both that the signal came once and that the dialog was hidden before
    // it.
    ASSERT_TRUE(clickWithMouse(child<QPushButton>(&dialog, "btn_cancel_request")));
    EXPECT_EQ(visibleAtSignal, QList<bool>{false});
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// The waits' dialogs show once the wait has lasted long enough to be seen;
// a wait that ends sooner, whichever way it ends, shows nothing then or
// later.
TEST_F(PageTest, AWaitsDialogShowsOnlyOnceTheWaitHasLasted)
{
    // Three ways in which a wait can end. They do not pass through the same QDialog functions, so
    // each has to cancel the pending show for itself to be covered.
    const struct {
        const char *end;
        std::function<void(QDialog &)> endIt;
    } ends[] = {
        {"reject", [](QDialog &d) { d.reject(); }},
        {"close", [](QDialog &d) { d.close(); }},
        {"hide", [](QDialog &d) { d.hide(); }},
    };
    for (const auto &e : ends) {
        SCOPED_TRACE(e.end);
        DialogLoading loading;
        DialogReconnect reconnect;
        // One filter watches both dialogs, so a show of either of them is counted.
        ShowCounter shown;
        loading.installEventFilter(&shown);
        reconnect.installEventFilter(&shown);
        loading.showPageAfterWait(true);
        reconnect.setReconnecting(true);
        reconnect.nextAttempt();
        EXPECT_FALSE(loading.isVisible());
        EXPECT_TRUE(loading.isShownOrDue());
        EXPECT_TRUE(reconnect.isShownOrDue());
        e.endIt(loading);
        e.endIt(reconnect);
        EXPECT_FALSE(loading.isShownOrDue());
        EXPECT_FALSE(reconnect.isShownOrDue());
        // Waits past the moment at which the dialogs would have appeared, with 300 ms to spare. A
        // timer that was left running would show up in the count.
        QTest::qWait(ShowAfterWait::kWaitMs + 300);
        EXPECT_EQ(shown.shows, 0);
    }

    DialogLoading loading;
    QElapsedTimer waited;
    waited.start();
    loading.showPageAfterWait(false);
    ASSERT_TRUE(waitUntil([&] { return loading.isVisible(); }));
    // Qt's coarse timers may fire a twentieth early.
    EXPECT_GE(waited.elapsed(), ShowAfterWait::kWaitMs * 19 / 20);
    EXPECT_EQ(child<QStackedWidget>(&loading, "stackedWidget")->currentWidget()->objectName(),
              QStringLiteral("page_loading"));
    // Shown already, a new wait changes the page at once.
    loading.showPageAfterWait(true);
    EXPECT_EQ(child<QStackedWidget>(&loading, "stackedWidget")->currentWidget()->objectName(),
              QStringLiteral("page_cancel"));
}

// The two widgets draw in turn from one shared angle, and each painting moves it on by 10 degrees.
TEST_F(PageTest, SpinnersShareOneAngle)
{
    DialogLoading dialog;
    dialog.showPage(true);
    auto *first = child<Rotate_Widget>(&dialog, "widget_2");
    auto *second = child<Rotate_Widget>(&dialog, "widget_4");
    first->resize(60, 60);
    second->resize(60, 60);
    // Forty paintings turn the angle by 400 degrees, more than a full circle, so the step back to
    // zero is covered wherever the angle stood at the start.
    for (int i = 0; i < 40; ++i) {
        const int before = Rotate_Widget::angle();
        (i % 2 ? first : second)->grab();
        // From 340 the angle goes to 350, and from 350 to 0, so 360 itself does not occur.
        const int expected = before + 10 >= 360 ? 0 : before + 10;
        EXPECT_EQ(Rotate_Widget::angle(), expected) << i;
    }
    // The picture is drawn: some pixel of the spinner is not transparent.
    const QImage image = first->grab().toImage();
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; ++y) {
        for (int x = 0; x < image.width() && !drawn; ++x) {
            // A pixel counts when it is at least partly opaque and its blue is above 150. One such
            // pixel is enough and ends both loops.
            drawn = qAlpha(image.pixel(x, y)) > 0 && qBlue(image.pixel(x, y)) > 150;
        }
    }
    EXPECT_TRUE(drawn);
}

// The panel with three receivers, rendered by the widget itself (Xvfb has no
// compositor for a screen grab). KIVRUN_PICTURE_DIR keeps the picture.
TEST_F(PageTest, PanelPictureWithThreeReceivers)
{
    DevicesWidget panel;
    panel.setScale(1.0f);
    DiscoveredDeviceList batch{
        {QStringLiteral("Board Room"), QStringLiteral("192.168.1.20"), "0x1"},
        {QStringLiteral("Lab"), QStringLiteral("192.168.1.3"), "0x1"},
        {QStringLiteral("A receiver with a very long name on the second floor"),
         QStringLiteral("10.0.0.7"), QString()},
    };
    panel.updateDevices(&batch);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const QImage picture = panel.grab().toImage();
    // A grab has the screen's physical pixels, so on a display with a pixel ratio of 2 the picture
    // is twice as wide and high as the panel.
    ASSERT_EQ(picture.size(), QSize(924, 520) * picture.devicePixelRatio());
    const QString dir = qEnvironmentVariable("KIVRUN_PICTURE_DIR");
    // Without the variable no file is written, and the checks on the picture are the same either
    // way.
    if (!dir.isEmpty()) {
        picture.save(QDir(dir).filePath(QStringLiteral("deviceswidget.png")));
    }

    // Each row shows its blue Connect button and its icon.
    auto *list = child<OvelaDeviceListView>(&panel, "listWidget");
    ASSERT_EQ(list->count(), 3);
    auto bluish = [&](QWidget *widget) {
        // The widget's place within the panel, because the picture shows the whole panel.
        const QRect area(widget->mapTo(&panel, QPoint(0, 0)), widget->size());
        int count = 0;
        // Both ends belong to the area: QRect's bottom and right are the last row and column
        // inside it, so a top of 10 and a height of 20 end at 29.
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                // A pixel is bluish when its blue exceeds its red by more than 60, which leaves
                // out white, grey and black.
                count += (c.blue() > c.red() + 60) ? 1 : 0;
            }
        }
        return count;
    };
    for (int i = 0; i < 3; ++i) {
        // The rows are separate widgets set on the list's items, so button and icon are looked up
        // in the row's own widget. The names repeat from row to row.
        QWidget *row = list->itemWidget(list->item(i));
        SCOPED_TRACE(i);
        EXPECT_GT(bluish(child<QPushButton>(row, "btnConnect")), 20);
        EXPECT_GT(bluish(child<QLabel>(row, "deviceIcon")), 50);
    }
    EXPECT_EQ(child<QLabel>(&panel, "label_found")->text(), QStringLiteral("3 found"));
}

} // namespace
