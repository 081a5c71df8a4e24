// The one-time pass that fits the 960-pixel form to the window's UI scale:
// pixel fonts, fixed sizes of dots and icons, and the two action bars.

#include "mainwindow/ovelaclientmain.h"

#include "settings/dialognetworkdiagnosis.h"
#include "ui_ovelaclientmain.h"
#include "uikit/tabchoosewidget.h"

#include <QLabel>
#include <QLayout>

namespace
{
// Turns tables of design sizes into scaled fonts and fixed sizes, then fills the action tiles.
// applyFormScale multiplies each font and size entry by mUiScale and finds its widget by object
// name, so a name the form lacks is passed over silently. initActionBars reaches its tiles through
// member pointers instead, and needs ui to be set up. Fonts and sizes are worked out from the
// table values and not from a widget's present state, so a second pass at the same scale gives the
// same result instead of growing the form.
constexpr int kBold = 75;
// QFont weights on the 0 to 99 scale, where 50 is QFont::Normal and 75 is QFont::Bold.
constexpr int kNormal = 50;
// In pixels before scaling. setTabInfo gets it together with mUiScale and setPixelFont multiplies
// it itself, so it is passed on as it is.
constexpr int kActionFontSize = 13;

// The name must equal the widget's object name exactly, case included; after a rename in the form
// the rule simply stops applying.
struct FontRule {
    const char *name;
    int pixelSize;
    int weight;
};

// Final sizes; the connecting page's labels pass through 12, 20, 14 and 15
// on their way, which nothing can observe.
const FontRule kFontRules[] = {
    {"welcomeTitleLabel", 32, kBold},
    {"welcomeSubtitleLabel", 16, kNormal},
    {"connectingStatusLabel", 12, kNormal},
    {"connectingDeviceNameLabel", 24, kBold},
    {"connectingDeviceIpLabel", 14, kNormal},
    {"connectingCancelButton", 13, kNormal},
    {"deviceActionPromptLabel", 11, kNormal},
    {"shareScreenActionTitleLabel", 16, kBold},
    {"mirrorPanelActionTitleLabel", 16, kBold},
    {"shareScreenActionDescriptionLabel", 13, kNormal},
    {"shareScreenActionDetailLabel", 13, kNormal},
    {"mirrorPanelActionDescriptionLabel", 13, kNormal},
    {"mirrorPanelActionDetailLabel", 13, kNormal},
    {"connectedStatusLabel", 12, kNormal},
    {"connectedDeviceNameLabel", 24, kBold},
    {"connectedDeviceIpLabel", 14, kNormal},
    {"connectedDisconnectButton", 13, kBold},
    {"approvalStatusLabel", 12, kBold},
    {"deniedStatusLabel", 12, kBold},
    {"approvalMessageLabel", 14, kNormal},
    {"deniedMessageLabel", 14, kNormal},
    {"approvalCancelButton", 13, kBold},
    {"deniedTryAgainButton", 13, kBold},
    {"deniedGoBackButton", 13, kBold},
    {"appTitleLabel", 13, kBold},
    {"label_select_title", 18, kBold},
    {"label_select_subtitle", 14, kNormal},
    {"selectPageDisconnectButton", 13, kBold},
    {"extendPreviewPlaceholderLabel", 18, kBold},
    {"selectConnectedDeviceLabel", 13, kNormal},
    {"livePreviewTitleLabel", 13, kBold},
    {"mirrorPreviewTitleLabel", 13, kBold},
    {"livePreviewSharingLabel", 11, kNormal},
    {"livePreviewFooterLabel", 11, kNormal},
    {"livePreviewElapsedLabel", 11, kNormal},
    {"livePreviewDestinationIpLabel", 11, kNormal},
    {"mirrorPreviewFooterLabel", 11, kNormal},
    {"bottomNetworkLabel", 11, kNormal},
    {"livePreviewNameTitleLabel", 11, kBold},
    {"livePreviewSourceTitleLabel", 11, kBold},
    {"livePreviewDestinationTitleLabel", 11, kBold},
    {"mirrorPreviewStatusLabel", 11, kBold},
    {"mirrorPreviewFromTitleLabel", 11, kBold},
    {"mirrorPreviewDeviceTitleLabel", 11, kBold},
    {"livePreviewNameValueLabel", 14, kNormal},
    {"livePreviewSourceValueLabel", 14, kNormal},
    {"livePreviewDestinationValueLabel", 14, kNormal},
    {"mirrorPreviewDeviceValueLabel", 14, kNormal},
    {"mirrorPreviewFromValueLabel", 14, kNormal},
    {"livePreviewDisconnectButton", 13, kNormal},
    {"startSharingButton", 13, kNormal},
    {"mirrorPreviewElapsedLabel", 12, kNormal},
};

// Width and height at scale 1. Each side is scaled and cut to whole pixels by itself: at 1.25 the
// 14 x 5 back icon becomes 17 x 6, and a 6 x 6 dot 7 x 7.
struct SizeRule {
    const char *name;
    int width;
    int height;
};

const SizeRule kSizeRules[] = {
    {"connectingStatusDotLabel", 8, 8},
    {"connectedStatusDotLabel", 8, 8},
    {"approvalStatusDotLabel", 8, 8},
    {"deniedStatusDotLabel", 8, 8},
    {"bottomNetworkStatusDotLabel", 8, 8},
    {"livePreviewStatusDotLabel", 6, 6},
    {"mirrorPreviewStatusDotLabel", 6, 6},
    {"livePreviewNameIconLabel", 28, 28},
    {"livePreviewSourceIconLabel", 28, 28},
    {"livePreviewDestinationIconLabel", 28, 28},
    {"mirrorPreviewFromIconLabel", 28, 28},
    {"mirrorPreviewDeviceIconLabel", 28, 28},
    {"livePreviewEditNameIconLabel", 20, 20},
    {"selectTabBarWidget", 920, 48},
    {"selectBackIconLabel", 14, 5},
    // Replaced by 640 x 438 when the live-preview thumbnail is prepared.
    {"livePreviewContainerWidget", 640, 360},
};

// Changes a copy of the widget's own font, so family and style stay as they were. The product is
// cut, not rounded: 13 at scale 1.5 is 19.5 and gives 19 pixels, 11 at 1.25 is 13.75 and gives 13.
void setPixelFont(QWidget *widget, int pixelSize, int weight, float scale)
{
    QFont font = widget->font();
    font.setPixelSize(int(pixelSize * scale));
    font.setWeight(weight);
    widget->setFont(font);
}

struct ActionItem {
    // A pointer to a member of the form class, not to a widget, so the table can be a constant
    // that exists before any form does.
    TabChooseWidget *Ui_OvelaClientMain::*tile;
    // Not unique to a row: both Share Audio tiles carry 1 and both stop tiles 5, so a tile is told
    // apart by its member pointer, not by this number.
    int type;
    const char *text;
    const char *icon;
    const char *altIcon;
    const char *style;
    const char *checkedText; // nullptr: none
};

const ActionItem kActionItems[] = {
    {&Ui_OvelaClientMain::actionShareAudioButton, 1, QT_TR_NOOP("Share Audio"),
     "Volume-Up-Fill.png", "Volume-Off-Fill.png", "primary", nullptr},
    {&Ui_OvelaClientMain::actionFullScreenButton, 2, QT_TR_NOOP("Full Screen"),
     "Crop-Free Outlined.png", "Fullscreen-Exit-Fill.png", "default",
     QT_TR_NOOP("Exit Full Screen")},
    {&Ui_OvelaClientMain::actionSwitchSourceButton, 3, QT_TR_NOOP("Switch Source"), "Source.png",
     "Source.png", "default", nullptr},
    {&Ui_OvelaClientMain::actionPauseSharingButton, 4, QT_TR_NOOP("Pause Sharing"), "Pause.png",
     "Vector.png", "default", QT_TR_NOOP("Resume Sharing")},
    {&Ui_OvelaClientMain::actionStopSharingButton, 5, QT_TR_NOOP("Stop Sharing"), "Stop.png",
     "Stop.png", "danger", nullptr},
    {&Ui_OvelaClientMain::actionFullScreenButton_2, 6, QT_TR_NOOP("Full Screen"),
     "Crop-Free Outlined.png", "Crop-Free Outlined.png", "default", nullptr},
    {&Ui_OvelaClientMain::actionStopSharingButton_2, 5, QT_TR_NOOP("Stop Mirroring"), "Stop.png",
     "Stop.png", "primary", nullptr},
    {&Ui_OvelaClientMain::actionShareAudioButton_2, 1, QT_TR_NOOP("Share Audio"),
     "Volume-Up-Fill.png", "Volume-Off-Fill.png", "primary", nullptr},
};
} // namespace

void OvelaClientMain::applyFormScale()
{
    for (const FontRule &rule : kFontRules) {
        if (auto *widget = findChild<QWidget *>(QLatin1String(rule.name))) {
            setPixelFont(widget, rule.pixelSize, rule.weight, mUiScale);
        }
    }
    // This label is reached through its member and may not exist yet, in which case its font is
    // left for whoever creates it.
    if (mLivePreviewLabel) {
        setPixelFont(mLivePreviewLabel, 18, kNormal, mUiScale);
    }
    for (const SizeRule &rule : kSizeRules) {
        if (auto *widget = findChild<QWidget *>(QLatin1String(rule.name))) {
            // A fixed size sets minimum and maximum alike, so the layouts can neither stretch nor
            // squeeze these widgets afterwards.
            widget->setFixedSize(int(rule.width * mUiScale), int(rule.height * mUiScale));
        }
    }
    initActionBars();
    // An Expanding side claims spare room ahead of a Preferred one: widget_7 asks for it both
    // ways, widget_15 only in height.
    ui->widget_7->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ui->widget_15->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    ui->horizontalLayout_23->setAlignment(Qt::AlignVCenter);
    if (mNetworkDiagnosisDialog) {
        mNetworkDiagnosisDialog->setScale(mUiScale);
    }
}

void OvelaClientMain::initActionBars()
{
    const QString folder = QStringLiteral(":/Norvane/res/Norvane/");
    for (const ActionItem &item : kActionItems) {
        // Binds the row's member pointer to this window's form; the tile must already have been
        // created by the form's set-up.
        TabChooseWidget *tile = ui->*item.tile;
        // The texts are looked up by tr() at this moment, so the translator has to be installed
        // before the bars are filled. A row without a checked text passes an empty string, which
        // keeps a null pointer away from tr().
        tile->setTabInfo(item.type, tr(item.text), folder + QLatin1String(item.icon),
                         folder + QLatin1String(item.altIcon), mUiScale, QLatin1String(item.style),
                         kActionFontSize, item.checkedText ? tr(item.checkedText) : QString());
    }
    // Done after the loop, so that the special look of this one tile is applied on top of what
    // setTabInfo has set up.
    setPixelFont(ui->actionShareAudioButton_2, kActionFontSize, kBold, mUiScale);
    // setStyleSheet replaces the sheet held by the tile itself instead of adding to it. The
    // selector limits the frame to the widget named widget_main, so other widgets inside the tile
    // do not get a border of their own.
    ui->actionShareAudioButton_2->setStyleSheet(
        QStringLiteral("QWidget#widget_main {\n"
                       "    background: rgba(255,255,255,0.4);\n"
                       "    border: 1px solid #D8DBDE;\n"
                       "    border-radius: 10px;\n"
                       "}"));
}
