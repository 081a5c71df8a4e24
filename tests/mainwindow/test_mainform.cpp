// The main window form on the offscreen platform: every object the window
// reaches by name, with its class and parent; the pages of the four stacks;
// that the form wires no slot by name; the two objects the window
// finds or places itself; the labels that show outside text; and that every
// picture the form's sheets name is in the resources.

#include "chooser/startmirror.h"
#include "mainwindow/ovelaclientmain.h"
#include "receiverview/desktop_preview_v2.h"
#include "tests/mainwindow/settingsfixture.h"
#include "ui_ovelaclientmain.h"
#include "uikit/vlabel.h"

#include <QAbstractButton>
#include <QFile>
#include <QLayout>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// A bare window (without the real window's construction around the form)
// with every on_ slot the main window declares, recording which of them the
// form's name-based connection reaches.
class RecordingWindow : public OvelaClientMain
{
    Q_OBJECT
public:
    RecordingWindow() : OvelaClientMain(BareWindow{}) {}

    // Holds the slot names in call order, one entry for each run, so a failed emptiness check can
    // print which slots the clicks reached.
    QStringList fired;

public slots:
    // Each slot only appends its own name. The names follow the on_<object>_<signal> pattern that
    // QMetaObject::connectSlotsByName looks for: had setupUi made that call, a click on btn_close
    // would run this slot and leave an entry in fired. They must stay under a slots section,
    // because the lookup goes through the meta-object that moc writes.
    void on_btn_close_clicked() { fired << QStringLiteral("on_btn_close_clicked"); }
    void on_btn_min_clicked() { fired << QStringLiteral("on_btn_min_clicked"); }
    void on_btn_settings_2_clicked() { fired << QStringLiteral("on_btn_settings_2_clicked"); }
    void on_btn_shortcut_clicked() { fired << QStringLiteral("on_btn_shortcut_clicked"); }
    void on_btn_upload_clicked() { fired << QStringLiteral("on_btn_upload_clicked"); }
    void on_btn_voice_clicked() { fired << QStringLiteral("on_btn_voice_clicked"); }
    void on_btn_screen_share_clicked() { fired << QStringLiteral("on_btn_screen_share_clicked"); }
    void on_btn_tv_mirror_clicked() { fired << QStringLiteral("on_btn_tv_mirror_clicked"); }
    void on_btn_disconnect_device_clicked()
    {
        fired << QStringLiteral("on_btn_disconnect_device_clicked");
    }
    void on_btn_share_stop_clicked() { fired << QStringLiteral("on_btn_share_stop_clicked"); }
    // This slot takes the bool of clicked(bool), while the others match the clicked() form that
    // the signal's default argument also provides. Connection by name compares the signature as
    // well as the name, so both shapes could be reached.
    void on_btn_share_pause_clicked(bool) { fired << QStringLiteral("on_btn_share_pause_clicked"); }
    void on_btn_fullscreen_clicked() { fired << QStringLiteral("on_btn_fullscreen_clicked"); }
    void on_btn_doc_clicked() { fired << QStringLiteral("on_btn_doc_clicked"); }
    void on_btn_draw_clicked() { fired << QStringLiteral("on_btn_draw_clicked"); }
    void on_btn_camera_clicked() { fired << QStringLiteral("on_btn_camera_clicked"); }
    // Read by the naming pattern, this would be the signal connect_device of an object called
    // clicked, and the table below lists no widget of that name.
    void on_clicked_connect_device() { fired << QStringLiteral("on_clicked_connect_device"); }
};

// Every test gets its own window, built with the fixture object and so before SetUp runs, and its
// own form set up on it. Clicks, resizes and entries in fired therefore do not carry over from one
// test to the next.
class MainForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        removeSettingsFiles();
        // Creates the widgets as descendants of window and stores their addresses in ui. No member
        // of ui may be used before this call, which is why it sits in SetUp and not in the single
        // tests.
        ui.setupUi(&window);
    }
    // Runs even when an ASSERT has ended the test body early, and while window still exists, since
    // the fixture is destroyed only afterwards.
    void TearDown() override { removeSettingsFiles(); }

    RecordingWindow window;
    // Holds plain pointers and owns none of the widgets. They belong to window through the parent
    // chain, so these pointers are good only as long as window lives.
    Ui_OvelaClientMain ui;
};

// One expected widget. The row {"btn_min", "QPushButton", "widget_main_title"} passes when exactly
// one btn_min exists outside the composites, its class is QPushButton and its parent is named
// widget_main_title. Rows are looked up independently, so their order has no effect on the result.
struct Placement {
    const char *name;
    // Compared with the name in the widget's meta-object, which is the exact class and not a base:
    // a QLabel row fails for a subclass that declares Q_OBJECT. VLabel is the one name handled by
    // a cast instead.
    const char *className;
    const char *parent;
};

// Every widget of the form: its class and the widget it is a child of.
const Placement kPlacements[] = {
    {"centralwidget", "QWidget", "OvelaClientMain"},
    {"widget_shadow", "QWidget", "centralwidget"},
    {"widget_main", "QWidget", "widget_shadow"},
    {"widget_main_title", "QWidget", "widget_main"},
    {"label", "QLabel", "widget_main_title"},
    {"appTitleLabel", "QLabel", "widget_main_title"},
    {"btn_min", "QPushButton", "widget_main_title"},
    {"btn_close", "QPushButton", "widget_main_title"},
    {"widget_2", "QWidget", "widget_main"},
    {"stackedWidget", "QStackedWidget", "widget_2"},
    {"page_welcome", "QWidget", "stackedWidget"},
    {"widget_29", "QWidget", "page_welcome"},
    {"widget_59", "QWidget", "widget_29"},
    {"label_desktop_3", "QLabel", "widget_59"},
    {"welcomeTitleLabel", "QLabel", "widget_59"},
    {"welcomeSubtitleLabel", "QLabel", "widget_59"},
    {"page_not_find_device", "QWidget", "stackedWidget"},
    {"widget_not_found", "QWidget", "page_not_find_device"},
    {"page_devices", "QWidget", "stackedWidget"},
    {"widget_devices", "QWidget", "page_devices"},
    {"page_connected", "QWidget", "stackedWidget"},
    {"widget_connected_content", "QWidget", "page_connected"},
    {"widget", "QWidget", "widget_connected_content"},
    {"label_desktop", "QLabel", "widget"},
    {"widget_27", "QWidget", "widget"},
    {"connectedStatusDotLabel", "QLabel", "widget_27"},
    {"connectedStatusLabel", "QLabel", "widget_27"},
    {"connectedDeviceNameLabel", "QLabel", "widget"},
    {"connectedDeviceIpLabel", "QLabel", "widget"},
    {"connectedDisconnectButton", "QPushButton", "widget"},
    {"widget_8", "QWidget", "widget_connected_content"},
    {"deviceActionPromptLabel", "QLabel", "widget_8"},
    {"widget_12", "QWidget", "widget_8"},
    {"label_screen_sharing", "QLabel", "widget_12"},
    {"shareScreenActionTitleLabel", "QLabel", "widget_12"},
    {"shareScreenActionDescriptionLabel", "QLabel", "widget_12"},
    {"shareScreenActionDetailLabel", "QLabel", "widget_12"},
    {"widget_17", "QWidget", "widget_8"},
    {"label_mirror_panel", "QLabel", "widget_17"},
    {"mirrorPanelActionTitleLabel", "QLabel", "widget_17"},
    {"mirrorPanelActionDescriptionLabel", "QLabel", "widget_17"},
    {"mirrorPanelActionDetailLabel", "QLabel", "widget_17"},
    {"page_select", "QWidget", "stackedWidget"},
    {"widget_36", "QWidget", "page_select"},
    {"widget_47", "QWidget", "widget_36"},
    {"selectBackIconLabel", "QLabel", "widget_47"},
    {"selectConnectedDeviceLabel", "QLabel", "widget_47"},
    {"widget_46", "QWidget", "page_select"},
    {"widget_select_title_block", "QWidget", "widget_46"},
    {"label_select_title", "QLabel", "widget_select_title_block"},
    {"label_select_subtitle", "QLabel", "widget_select_title_block"},
    {"selectPageDisconnectButton", "QPushButton", "widget_46"},
    {"widget_48", "QWidget", "page_select"},
    {"selectTabBarWidget", "SelectTabItemWidget", "widget_48"},
    {"widget_28", "QWidget", "page_select"},
    {"stackwidget", "QStackedWidget", "page_select"},
    {"widget_45Page1", "StartMirror", "stackwidget"},
    {"page_screen", "QWidget", "stackwidget"},
    {"widget_background", "QWidget", "page_screen"},
    {"widget_window_preview", "VWidgetButton", "widget_background"},
    {"widget_screenshot", "QWidget", "widget_window_preview"},
    {"label_screenshot", "VLabel", "widget_screenshot"},
    {"page_extended_display", "QWidget", "stackwidget"},
    {"widget_background_2", "QWidget", "page_extended_display"},
    {"widget_window_preview_2", "VWidgetButton", "widget_background_2"},
    {"widget_screenshot_2", "QWidget", "widget_window_preview_2"},
    {"extendPreviewPlaceholderLabel", "VLabel", "widget_screenshot_2"},
    {"page_status", "QWidget", "stackedWidget"},
    {"widget_37", "QWidget", "page_status"},
    {"stackedWidget_28", "QStackedWidget", "widget_37"},
    {"page_connecting", "QWidget", "stackedWidget_28"},
    {"label_desktop_2", "QLabel", "page_connecting"},
    {"widget_32", "QWidget", "page_connecting"},
    {"connectingStatusDotLabel", "QLabel", "widget_32"},
    {"connectingStatusLabel", "QLabel", "widget_32"},
    {"connectingDeviceNameLabel", "QLabel", "page_connecting"},
    {"connectingDeviceIpLabel", "QLabel", "page_connecting"},
    {"connectingCancelButton", "QPushButton", "page_connecting"},
    {"page_waiting_approval", "QWidget", "stackedWidget_28"},
    {"widget_approve_icon_bg", "QWidget", "page_waiting_approval"},
    {"label_approve_icon", "QLabel", "widget_approve_icon_bg"},
    {"widget_approve_pill", "QWidget", "page_waiting_approval"},
    {"approvalStatusDotLabel", "QLabel", "widget_approve_pill"},
    {"approvalStatusLabel", "QLabel", "widget_approve_pill"},
    {"approvalMessageLabel", "QLabel", "page_waiting_approval"},
    {"approvalCancelButton", "QPushButton", "page_waiting_approval"},
    {"page_request_denied", "QWidget", "stackedWidget_28"},
    {"widget_denied_icon_bg", "QWidget", "page_request_denied"},
    {"widget_denied_pill", "QWidget", "page_request_denied"},
    {"deniedStatusDotLabel", "QLabel", "widget_denied_pill"},
    {"deniedStatusLabel", "QLabel", "widget_denied_pill"},
    {"deniedMessageLabel", "QLabel", "page_request_denied"},
    {"deniedTryAgainButton", "QPushButton", "page_request_denied"},
    {"deniedGoBackButton", "QPushButton", "page_request_denied"},
    {"page_live_preview", "QWidget", "stackedWidget"},
    {"widget_7", "QWidget", "page_live_preview"},
    {"widget_41", "QWidget", "widget_7"},
    {"livePreviewTitleLabel", "QLabel", "widget_41"},
    {"widget_51", "QWidget", "widget_41"},
    {"livePreviewStatusDotLabel", "QLabel", "widget_51"},
    {"livePreviewSharingLabel", "QLabel", "widget_51"},
    {"livePreviewContainerWidget", "QWidget", "widget_41"},
    {"mLivePreviewLabel", "QLabel", "livePreviewContainerWidget"},
    {"livePreviewFooterLabel", "QLabel", "widget_41"},
    {"widget_38", "QWidget", "widget_41"},
    {"lp_elapsed_icon_5", "QLabel", "widget_38"},
    {"livePreviewElapsedLabel", "QLabel", "widget_38"},
    {"widget_42", "QWidget", "widget_7"},
    {"widget_39", "QWidget", "widget_42"},
    {"livePreviewNameTitleLabel", "QLabel", "widget_39"},
    {"livePreviewNameIconLabel", "QLabel", "widget_39"},
    {"livePreviewNameValueLabel", "QLabel", "widget_39"},
    {"lp_edit_placeholder_wrap_4", "QWidget", "widget_39"},
    {"livePreviewEditNameIconLabel", "QLabel", "lp_edit_placeholder_wrap_4"},
    {"widget_43", "QWidget", "widget_42"},
    {"livePreviewSourceTitleLabel", "QLabel", "widget_43"},
    {"livePreviewSourceIconLabel", "QLabel", "widget_43"},
    {"livePreviewSourceValueLabel", "QLabel", "widget_43"},
    {"widget_44", "QWidget", "widget_42"},
    {"livePreviewDestinationTitleLabel", "QLabel", "widget_44"},
    {"livePreviewDestinationIconLabel", "QLabel", "widget_44"},
    {"livePreviewDestinationValueLabel", "QLabel", "widget_44"},
    {"livePreviewDestinationIpLabel", "QLabel", "widget_44"},
    {"widget_15", "QWidget", "widget_42"},
    {"actionShareAudioButton", "TabChooseWidget", "widget_15"},
    {"actionFullScreenButton", "TabChooseWidget", "widget_15"},
    {"actionSwitchSourceButton", "TabChooseWidget", "widget_15"},
    {"line", "QFrame", "widget_15"},
    {"actionPauseSharingButton", "TabChooseWidget", "widget_15"},
    {"actionStopSharingButton", "TabChooseWidget", "widget_15"},
    {"line_2", "QFrame", "widget_15"},
    {"livePreviewDisconnectButton", "QPushButton", "widget_15"},
    {"page_mirror_preview", "QWidget", "stackedWidget"},
    {"widget_52", "QWidget", "page_mirror_preview"},
    {"mirrorPreviewTitleLabel", "QLabel", "widget_52"},
    {"widget_53", "QWidget", "widget_52"},
    {"mirrorPreviewStatusDotLabel", "QLabel", "widget_53"},
    {"mirrorPreviewStatusLabel", "QLabel", "widget_53"},
    {"widget_view_video_main", "QWidget", "widget_52"},
    {"widget_view_video", "desktop_preview_v2", "widget_view_video_main"},
    {"mirrorPreviewFooterLabel", "QLabel", "widget_52"},
    {"widget_55", "QWidget", "widget_52"},
    {"lp_elapsed_icon_6", "QLabel", "widget_55"},
    {"mirrorPreviewElapsedLabel", "QLabel", "widget_55"},
    {"widget_56", "QWidget", "page_mirror_preview"},
    {"widget_57", "QWidget", "widget_56"},
    {"mirrorPreviewFromTitleLabel", "QLabel", "widget_57"},
    {"mirrorPreviewFromIconLabel", "QLabel", "widget_57"},
    {"mirrorPreviewFromValueLabel", "QLabel", "widget_57"},
    {"widget_58", "QWidget", "widget_56"},
    {"mirrorPreviewDeviceTitleLabel", "QLabel", "widget_58"},
    {"mirrorPreviewDeviceIconLabel", "QLabel", "widget_58"},
    {"mirrorPreviewDeviceValueLabel", "QLabel", "widget_58"},
    {"actionFullScreenButton_2", "TabChooseWidget", "widget_56"},
    {"actionStopSharingButton_2", "TabChooseWidget", "widget_56"},
    {"stackedWidget_buttom", "QStackedWidget", "widget_main"},
    {"buttomPage0", "QWidget", "stackedWidget_buttom"},
    {"buttomPage1", "QWidget", "stackedWidget_buttom"},
    {"btn_upload", "QPushButton", "buttomPage1"},
    {"btn_shortcut", "QPushButton", "buttomPage1"},
    {"bottomNetworkStatusDotLabel", "QLabel", "buttomPage1"},
    {"bottomNetworkLabel", "QLabel", "buttomPage1"},
    {"label_wifi", "QLabel", "buttomPage1"},
    {"btn_settings_2", "QPushButton", "buttomPage1"},
    {"buttomPage2", "QWidget", "stackedWidget_buttom"},
    {"btn_upload_2", "QPushButton", "buttomPage2"},
    {"btn_shortcut_2", "QPushButton", "buttomPage2"},
    {"actionShareAudioButton_2", "TabChooseWidget", "buttomPage2"},
    {"startSharingButton", "QPushButton", "buttomPage2"},
};

// The window chooser, the tab tiles, the tab strip and the viewer build
// widgets of their own; those are not the form's.
bool insideComposite(QWidget *w)
{
    // These are class names, not object names, and are compared as text. A new composite that
    // builds its own children has to be added here, or its children count as the form's in the
    // name lookup and in the sheet scan.
    static const char *const composites[] = {"StartMirror", "TabChooseWidget",
                                             "SelectTabItemWidget", "desktop_preview_v2"};
    // The walk starts at the parent, so a composite is not inside itself. widget_45Page1 is a
    // StartMirror under stackwidget and gives false, which keeps it checkable as a form widget,
    // while a widget that it builds meets StartMirror on the way up and gives true.
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        for (const char *name : composites) {
            if (qstrcmp(p->metaObject()->className(), name) == 0) {
                return true;
            }
        }
    }
    // Reached when the chain ends at a top-level widget without meeting a composite.
    return false;
}

// Joins the sheets of the window and of its descendants at every depth into one text for the
// picture scan. A composite's own sheet is included; the sheets of the widgets it builds are not.
// No separator is needed, because each url(...) closes within its own sheet.
QString formSheets(QWidget *window)
{
    // findChildren does not return the object it is called on, so the window's own sheet has to be
    // taken first.
    QString all = window->styleSheet();
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!insideComposite(w)) {
            all += w->styleSheet();
        }
    }
    return all;
}

} // namespace

// Goes from the table to the form, so a widget added to the form is checked only once it has a
// row.
TEST_F(MainForm, EveryNamedWidgetHasItsClassAndParent)
{
    for (const Placement &p : kPlacements) {
        SCOPED_TRACE(p.name);
        // Collects every match at any depth. findChild would return just the first one and hide a
        // second widget with the same name.
        QList<QWidget *> found = window.findChildren<QWidget *>(QLatin1String(p.name));
        // A composite may give an inner widget a name that the form also uses. Dropping those
        // first keeps the count below about the form alone.
        found.erase(std::remove_if(found.begin(), found.end(), insideComposite), found.end());
        // Zero means the widget is missing or renamed, two or more that the name is not unique. It
        // has to be an ASSERT, since first() on an empty list is not allowed; it ends the whole
        // test, so rows after the failing one are not looked at.
        ASSERT_EQ(found.size(), 1);
        QWidget *w = found.first();
        if (qstrcmp(p.className, "VLabel") == 0) {
            // The kit's label has no meta-object of its own.
            EXPECT_NE(dynamic_cast<VLabel *>(w), nullptr);
        } else {
            EXPECT_STREQ(w->metaObject()->className(), p.className);
        }
        // Guards the two lookups through the parent that follow.
        ASSERT_NE(w->parentWidget(), nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), QLatin1String(p.parent));
        // The same lookup from the parent's side: asked for a direct child of this name, the
        // parent must return this very widget.
        EXPECT_EQ(w->parentWidget()->findChild<QWidget *>(QLatin1String(p.name),
                                                          Qt::FindDirectChildrenOnly),
                  w);
    }
    // Being a child named centralwidget is not enough; the main window must also have it installed
    // as its central widget.
    EXPECT_EQ(window.centralWidget(), ui.centralwidget);
    // The fixture sets no name, so this one comes from setupUi. ANameSetBeforeSetupIsKept covers a
    // window that already has a name.
    EXPECT_EQ(window.objectName(), QStringLiteral("OvelaClientMain"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("MainWindow"));
    EXPECT_TRUE(window.styleSheet().isEmpty());
    EXPECT_EQ(window.size(), QSize(960, 600));
}

// Page order is part of what callers rely on: inserting or moving a page shifts the numbers of
// those after it, and code that selects a page by number would then show another one.
TEST_F(MainForm, StacksHoldTheirPagesInIndexOrder)
{
    struct Stack {
        QStackedWidget *stack;
        std::vector<QWidget *> pages;
        // The page that is current straight after setupUi, counted from zero. For stackedWidget 7
        // is the last of its eight pages, page_mirror_preview; for stackwidget 1 is the middle of
        // three, page_screen.
        int designIndex;
    } stacks[] = {
        {ui.stackedWidget,
         {ui.page_welcome, ui.page_not_find_device, ui.page_devices, ui.page_connected,
          ui.page_select, ui.page_status, ui.page_live_preview, ui.page_mirror_preview},
         7},
        {ui.stackwidget, {ui.widget_45Page1, ui.page_screen, ui.page_extended_display}, 1},
        {ui.stackedWidget_28,
         {ui.page_connecting, ui.page_waiting_approval, ui.page_request_denied},
         2},
        {ui.stackedWidget_buttom, {ui.buttomPage0, ui.buttomPage1, ui.buttomPage2}, 2},
    };
    for (const Stack &s : stacks) {
        SCOPED_TRACE(s.stack->objectName().toStdString());
        // Comparing the count catches an extra page at the end, which the loop over the expected
        // pages would never visit.
        ASSERT_EQ(s.stack->count(), int(s.pages.size()));
        for (int i = 0; i < int(s.pages.size()); ++i) {
            EXPECT_EQ(s.stack->widget(i), s.pages[i]) << i;
        }
        EXPECT_EQ(s.stack->currentIndex(), s.designIndex);
    }
    EXPECT_NE(dynamic_cast<StartMirror *>(ui.widget_45Page1), nullptr);
}

// The form is built without connection by name (which would warn for every
// on_ slot without a button of its name): it wires none of the window's
// slots, and the window connects its five buttons itself.
TEST_F(MainForm, TheFormWiresNoSlotByName)
{
    // The search is recursive and not filtered by insideComposite, so buttons built by the
    // composites are clicked too.
    const auto buttons = window.findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        // click() emits clicked before it returns, so a slot connected directly has already added
        // its name to fired when the loop goes on. A disabled button ignores the call.
        button->click();
    }
    EXPECT_TRUE(window.fired.isEmpty()) << window.fired.join(QLatin1Char(' ')).toStdString();
    // Keeps the test from passing because there was nothing to click. The table has fifteen
    // QPushButton rows; the bound is a minimum because composites may bring buttons of their own.
    EXPECT_GE(buttons.size(), 15);
}

TEST_F(MainForm, WindowFindsAndPlacesItsTwoChildren)
{
    // Looks the label up by text and as a direct child. Renaming it, or putting another widget
    // between it and its container, still compiles but makes such a lookup return null.
    auto *thumbnail = ui.livePreviewContainerWidget->findChild<QLabel *>(
        QStringLiteral("mLivePreviewLabel"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail, ui.mLivePreviewLabel);

    // The viewer is placed by geometry only: no layout holds it, and resizing
    // its frame leaves it where it was.
    EXPECT_EQ(ui.widget_view_video->parentWidget(), ui.widget_view_video_main);
    EXPECT_EQ(ui.widget_view_video_main->layout(), nullptr);
    // Layouts are QObjects in the same tree, so this also reaches nested ones. indexOf gives -1
    // for a widget that the layout does not hold.
    for (QLayout *layout : window.findChildren<QLayout *>()) {
        EXPECT_LT(layout->indexOf(ui.widget_view_video), 0) << layout->objectName().toStdString();
    }
    EXPECT_EQ(ui.widget_view_video->geometry(), QRect(11, 11, 588, 398));
    // The new size differs from the old in both directions, so a viewer that followed its frame
    // would no longer match the rectangle. Code that wants it to fill the frame must set its
    // geometry itself.
    ui.widget_view_video_main->resize(900, 700);
    EXPECT_EQ(ui.widget_view_video->geometry(), QRect(11, 11, 588, 398));
}

// Uses TEST without the fixture because the name has to be set before setupUi, and the fixture's
// SetUp has already made that call when a test body starts.
TEST(MainFormName, ANameSetBeforeSetupIsKept)
{
    RecordingWindow window;
    window.setObjectName(QStringLiteral("mainWindowUnderTest"));
    Ui_OvelaClientMain ui;
    ui.setupUi(&window);
    EXPECT_EQ(window.objectName(), QStringLiteral("mainWindowUnderTest"));
    // The page counts match those in StacksHoldTheirPagesInIndexOrder, showing that the form is
    // built in full under the other name.
    EXPECT_EQ(ui.stackedWidget->count(), 8);
    EXPECT_EQ(ui.stackedWidget_buttom->count(), 3);
    // The window, not the form, connects the close button.
    ui.btn_close->click();
    EXPECT_TRUE(window.fired.isEmpty());
}

// Receiver names, addresses, window titles and the client name reach these
// labels: markup in them shows as written.
TEST_F(MainForm, LabelsOfOutsideTextArePlainText)
{
    // A label that starts to receive text from outside the program belongs in this list. The
    // VLabel at the end fits because it is a QLabel too.
    QLabel *labels[] = {ui.connectedDeviceNameLabel,
                        ui.connectedDeviceIpLabel,
                        ui.connectingDeviceNameLabel,
                        ui.connectingDeviceIpLabel,
                        ui.selectConnectedDeviceLabel,
                        ui.label_select_subtitle,
                        ui.approvalMessageLabel,
                        ui.deniedMessageLabel,
                        ui.livePreviewSharingLabel,
                        ui.livePreviewFooterLabel,
                        ui.livePreviewNameValueLabel,
                        ui.livePreviewSourceValueLabel,
                        ui.livePreviewDestinationValueLabel,
                        ui.livePreviewDestinationIpLabel,
                        ui.mirrorPreviewFooterLabel,
                        ui.mirrorPreviewFromValueLabel,
                        ui.mirrorPreviewDeviceValueLabel,
                        ui.bottomNetworkLabel,
                        ui.extendPreviewPlaceholderLabel};
    for (QLabel *label : labels) {
        SCOPED_TRACE(label->objectName().toStdString());
        // QLabel starts with Qt::AutoText, which guesses from the content: a device named
        // <b>TV</b> would then show as a bold TV. With PlainText the tags stay visible as
        // characters.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

TEST_F(MainForm, DesignCaptionsAndSheets)
{
    EXPECT_EQ(ui.appTitleLabel->text(), QStringLiteral("Kivrun"));
    EXPECT_EQ(ui.welcomeTitleLabel->text(), QStringLiteral("Welcome to Kivrun"));
    // The labels the window fills with a receiver's or this PC's data are
    // empty until it does: no sample of the design ever shows.
    EXPECT_TRUE(ui.deniedMessageLabel->text().isEmpty());
    EXPECT_TRUE(ui.deniedMessageLabel->wordWrap());
    EXPECT_TRUE(ui.mLivePreviewLabel->text().isEmpty());
    EXPECT_TRUE(ui.connectedDeviceNameLabel->text().isEmpty());
    EXPECT_TRUE(ui.connectedDeviceIpLabel->text().isEmpty());
    // Equal minimum and maximum fix the strip at 920, which leaves 40 of the window's initial
    // width of 960.
    EXPECT_EQ(ui.selectTabBarWidget->minimumWidth(), 920);
    EXPECT_EQ(ui.selectTabBarWidget->maximumWidth(), 920);
    EXPECT_TRUE(ui.label->text().isEmpty());
    EXPECT_EQ(ui.line->frameShape(), QFrame::HLine);
    EXPECT_EQ(ui.line_2->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(ui.lp_edit_placeholder_wrap_4->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(ui.widget_screenshot->layout()->contentsMargins(), QMargins(5, 5, 5, 5));
    // A default QMargins is zero on all four sides, unlike the 5 around the other preview.
    EXPECT_EQ(ui.widget_screenshot_2->layout()->contentsMargins(), QMargins());
    // family() returns the name that was asked for, not the font actually found, so this holds on
    // a machine without that font.
    EXPECT_EQ(ui.welcomeTitleLabel->font().family(), QStringLiteral("Microsoft YaHei UI"));
    // pointSize() is -1 for a font sized in pixels, so this also fixes the unit.
    EXPECT_EQ(ui.welcomeTitleLabel->font().pointSize(), 12);
    // The main column keeps its design proportions.
    auto *column = qobject_cast<QBoxLayout *>(ui.widget_main->layout());
    // The stretch factors exist only on box layouts. Another kind of layout makes the cast null,
    // and the ASSERT stops before it is used.
    ASSERT_NE(column, nullptr);
    // The three factors add up to 600, the window's initial height. They are shares: 1200 to
    // divide would give 88, 1040 and 72, as far as the size limits of the items allow.
    EXPECT_EQ(column->stretch(0), 44);
    EXPECT_EQ(column->stretch(1), 520);
    EXPECT_EQ(column->stretch(2), 36);
    // Each danger button's sheet selects it by name.
    for (QWidget *w : {static_cast<QWidget *>(ui.connectedDisconnectButton),
                       static_cast<QWidget *>(ui.approvalCancelButton),
                       static_cast<QWidget *>(ui.livePreviewDisconnectButton)}) {
        // For the first button the sheet must contain #connectedDisconnectButton{ with no space
        // before the brace. If the button is renamed and its sheet is not, the rule selects
        // nothing and the button loses its colours.
        EXPECT_TRUE(
            w->styleSheet().contains(QLatin1Char('#') + w->objectName() + QStringLiteral("{")))
            << w->objectName().toStdString();
        // A plain text search that respects case and spacing, so the same colour written in lower
        // case or with a space after the colon fails.
        EXPECT_TRUE(w->styleSheet().contains(QStringLiteral("color:#D0103A;")));
    }
}

TEST_F(MainForm, EveryPictureTheSheetsNameIsInTheResources)
{
    // Captures what stands between the parentheses: url(:/a/b.png) gives :/a/b.png. Quotes would
    // be captured as part of the path and the file would not be found, so the sheets have to write
    // their paths without them.
    const QRegularExpression url(QStringLiteral(R"(url\(([^)]+)\))"));
    // Several widgets may share a picture; the set checks each path once and makes the count below
    // one of distinct pictures.
    QSet<QString> pictures;
    auto it = url.globalMatch(formSheets(&window));
    while (it.hasNext()) {
        pictures.insert(it.next().captured(1));
    }
    // Without a lower bound, an empty scan would leave the loop with nothing to check and the test
    // would pass.
    EXPECT_GE(pictures.size(), 20);
    for (const QString &picture : pictures) {
        // A path that begins with :/ is looked up in the resources built into the program. EXPECT
        // lets the loop go on, so one run lists all the missing pictures.
        EXPECT_TRUE(QFile::exists(picture)) << picture.toStdString();
    }
}

#include "test_mainform.moc"
