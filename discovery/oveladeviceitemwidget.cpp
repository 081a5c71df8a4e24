/*
 * Builds one row of the receiver list and passes its Connect click on with the record's address,
 * name and serial text. The nested form creates the widgets at their design size; the constructor
 * then scales them to the screen, fills in the record and makes the captions fit, in that order
 * because each step measures what the one before has set. Afterwards only setTag alters the row,
 * by composing the address line anew from the stored record.
 */
#include "discovery/oveladeviceitemwidget.h"

#include "core/screenmetrics.h"
#include "uikit/captionfit.h"
#include "uikit/focusmark.h"
#include "uikit/formhelpers.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace FormHelpers;

namespace
{
constexpr int kDesignSide = 1920;
constexpr float kDesignNameWidth = 200.0f;
} // namespace

// Owns no widgets: its pointers refer to children of the row, which Qt deletes through the parent.
// They are null until setupUi has run.
struct OvelaDeviceItemWidget::Form {
    QFrame *widget_item = nullptr;
    QLabel *deviceIcon = nullptr;
    QLabel *name = nullptr;
    QLabel *ip = nullptr;
    QPushButton *btnConnect = nullptr;

    void setupUi(QWidget *row)
    {
        if (row->objectName().isEmpty()) {
            // A name the creator has already given the row is kept, so style sheets and lookups
            // that use it go on working.
            row->setObjectName(QStringLiteral("OvelaDeviceItemWidget"));
        }
        row->resize(924, 68);
        row->setStyleSheet(QString());
        auto *verticalLayout_4 = box<QVBoxLayout>(row, "verticalLayout_4");

        widget_item = named(new QFrame(row), "widget_item");
        widget_item->setFrameShape(QFrame::NoFrame);
        widget_item->setMinimumHeight(68);
        // The object name in the selector confines the card's border and background to this frame.
        // A plain QFrame selector would reach the labels inside as well, since QLabel is a QFrame.
        widget_item->setStyleSheet(QStringLiteral("QFrame#widget_item{\n"
                                                  "background:rgba(255,255,255,140);\n"
                                                  "border:1px solid rgba(255,255,255,166);\n"
                                                  "border-radius:12px;\n"
                                                  "}"));
        verticalLayout_4->addWidget(widget_item);
        auto *horizontalLayout = box<QHBoxLayout>(widget_item, "horizontalLayout");

        QWidget *deviceInfoWidget = named(new QWidget(widget_item), "deviceInfoWidget");
        auto *deviceInfoLayout = box<QHBoxLayout>(deviceInfoWidget, "deviceInfoLayout");
        deviceIcon = named(new QLabel(deviceInfoWidget), "deviceIcon");
        deviceIcon->setMinimumSize(40, 40);
        deviceIcon->setMaximumSize(40, 40);
        QFont iconFont = deviceIcon->font();
        iconFont.setPointSize(1);
        deviceIcon->setFont(iconFont);
        deviceIcon->setAlignment(Qt::AlignCenter);
        // A border image is stretched over the label's whole area, so the icon follows the size
        // that the constructor gives the label.
        deviceIcon->setStyleSheet(
            QStringLiteral("background:none;\nborder-radius:0px;\n"
                           "border-image:url(:/Norvane/res/Norvane/Device.png);"));
        QWidget *textInfoWidget = named(new QWidget(deviceInfoWidget), "textInfoWidget");
        auto *textInfoLayout = box<QVBoxLayout>(textInfoWidget, "textInfoLayout");
        name = named(new QLabel(textInfoWidget), "name");
        name->setFont(QFont(QStringLiteral("Microsoft YaHei UI"), 12));
        name->setStyleSheet(QStringLiteral("color:#1A1E21;"));
        name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Names come from the network: never read as markup.
        name->setTextFormat(Qt::PlainText);
        ip = named(new QLabel(textInfoWidget), "ip");
        ip->setFont(QFont(QStringLiteral("Microsoft YaHei UI"), 10));
        ip->setStyleSheet(QStringLiteral("color:#8C969D;"));
        ip->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        ip->setTextFormat(Qt::PlainText);
        textInfoLayout->addItem(vSpacer());
        textInfoLayout->addWidget(name);
        textInfoLayout->addWidget(ip);
        textInfoLayout->addItem(vSpacer());
        // Stretch factors are shares of the height, not pixels; the two spacers of 18 keep the
        // pair of lines in the middle.
        setStretches(textInfoLayout, {18, 16, 14, 18});
        deviceInfoLayout->addWidget(deviceIcon);
        deviceInfoLayout->addItem(hSpacer());
        deviceInfoLayout->addWidget(textInfoWidget);
        // 40 + 12 + 326 = 378, the share that the whole block gets in the outer row below.
        setStretches(deviceInfoLayout, {40, 12, 326});

        // Created without a parent; horizontalLayout takes ownership when it is added further
        // down.
        auto *verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        // The object name is used twice: by the style sheet's selectors and by connectSlotsByName,
        // which ties clicked() to on_btnConnect_clicked.
        btnConnect = named(new QPushButton(widget_item), "btnConnect");
        btnConnect->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        btnConnect->setMinimumSize(0, 0);
        btnConnect->setFont(QFont(QStringLiteral("Microsoft YaHei UI"), 10));
        btnConnect->setStyleSheet(QStringLiteral("QPushButton#btnConnect{\n"
                                                 "background-color:rgba(255,255,255,102);\n"
                                                 "border:1px solid rgba(38,115,217,102);\n"
                                                 "border-radius:8px;\n"
                                                 "color:#005EB8;\n"
                                                 "}\n"
                                                 "QPushButton#btnConnect:hover{\n"
                                                 "background-color:rgba(255,255,255,140);\n"
                                                 "}\n"
                                                 "QPushButton#btnConnect:pressed{\n"
                                                 "background-color:rgba(38,115,217,20);\n"
                                                 "}"));
        verticalLayout->addItem(vSpacer());
        verticalLayout->addWidget(btnConnect);
        verticalLayout->addItem(vSpacer());
        setStretches(verticalLayout, {19, 30, 19});

        horizontalLayout->addItem(hSpacer());
        horizontalLayout->addWidget(deviceInfoWidget);
        horizontalLayout->addItem(hSpacer());
        horizontalLayout->addLayout(verticalLayout);
        horizontalLayout->addItem(hSpacer());
        // Five shares for five entries: left edge, device block, gap, button column and right
        // edge. The gap's large share pushes the button to the right side of the row.
        setStretches(horizontalLayout, {16, 378, 443, 30, 14});

        retranslateUi(row);
    }

    void retranslateUi(QWidget *row)
    {
        row->setWindowTitle(QCoreApplication::translate("OvelaDeviceItemWidget", "Form"));
        // A placeholder until the constructor puts the record's address here; calling this
        // function later would overwrite the address, the tag and the caption.
        ip->setText(QStringLiteral("0.0.0.0"));
        btnConnect->setText(QCoreApplication::translate("OvelaDeviceItemWidget", "Connect"));
    }
};

OvelaDeviceItemWidget::OvelaDeviceItemWidget(QWidget *parent, const DiscoveredDevice &device)
    : QWidget(parent), m_form(std::make_unique<Form>()), m_device(device)
{
    m_form->setupUi(this);
    // Must follow setupUi, because it looks through the existing children by object name. Renaming
    // the button or the slot breaks the connection without a compile error.
    QMetaObject::connectSlotsByName(this);
    setFocusPolicy(Qt::NoFocus);
    // Tab reaches the row's Connect, which shows that it has the focus and
    // is pressed by Space or Return.
    FocusMark::install(m_form->btnConnect);
    m_form->btnConnect->setAutoDefault(true);

    const int side = ScreenMetrics::screenMaxSide();
    float f = 1.0f;
    int nameWidth = int(kDesignNameWidth);
    if (side > kDesignSide) {
        f = float(side) / float(kDesignSide);
        // A side of 2560 gives 266 pixels for the name, and with f = 1.33 a button of 102 x 40 and
        // an icon of 53 x 53; fractions are cut off.
        nameWidth = int(float(side) * kDesignNameWidth / float(kDesignSide));
    }
    m_form->btnConnect->setFixedSize(int(77 * f), int(30 * f));
    m_form->deviceIcon->setFixedSize(int(40 * f), int(40 * f));
    setPixelFont(m_form->btnConnect, int(12 * f), QFont::Normal);
    setPixelFont(m_form->ip, int(12 * f), QFont::Normal);
    setPixelFont(m_form->name, int(14 * f), QFont::Bold);

    // Taken after the bold pixel font is set. Metrics of the earlier font would cut the name at
    // the wrong place.
    const QFontMetrics metrics(m_form->name->font());
    m_form->name->setText(metrics.elidedText(m_device.name, Qt::ElideRight, nameWidth));
    m_form->ip->setText(m_device.ip);
    // The same word in every language.
    m_form->btnConnect->setText(QStringLiteral("Connect"));
    // Found by assistive technology under the receiver's whole name, which
    // the label may show cut short.
    setAccessibleName(m_device.name);
    setAccessibleDescription(m_device.ip);
    m_form->name->setAccessibleName(m_device.name);
    m_form->ip->setAccessibleName(m_device.ip);
    m_form->btnConnect->setAccessibleName(QStringLiteral("Connect"));
    m_form->btnConnect->setAccessibleDescription(m_device.name);
    // The design's 77 x 30 holds the caption in the design's font only.
    CaptionFit::growToFit(m_form->btnConnect);
    // Starts the row without a tag; the list sets the one that belongs to the address right after
    // creating the row.
    setTag(DeviceTagNone);
}

// Defined here, where Form is complete, because unique_ptr needs the full type to delete it.
OvelaDeviceItemWidget::~OvelaDeviceItemWidget() = default;

void OvelaDeviceItemWidget::setTag(DeviceTag tag)
{
    if (m_tag == int(tag)) {
        return;
    }
    m_tag = int(tag);
    QString tagText;
    if (tag == DeviceTagRecent) {
        tagText = tr("Recently connected");
    } else if (tag == DeviceTagFrequent) {
        tagText = tr("Frequent device");
    }
    m_form->ip->setAccessibleDescription(tagText);
    if (tagText.isEmpty()) {
        m_form->ip->setText(m_device.ip);
    } else {
        m_form->ip->setText(m_device.ip + QStringLiteral(" \u00B7 ") + tagText);
    }
}

void OvelaDeviceItemWidget::on_btnConnect_clicked()
{
    // Sends the record's whole name, not the label's text, which may end in an ellipsis.
    emit connect_device(m_device.ip, m_device.name, m_device.sn);
}
