/*
 * Builds a small card dialog that asks one question and reports the answer through the dialog
 * result and one signal. Form creates the widgets and nested layouts, and gives each button the
 * object name on which its style rule and its slot connection depend. The constructor's order
 * matters: build the form, connect the slots by name, shape the card, then size the close button
 * from the width the shaping returned. Each click slot then ends the dialog by accepting or
 * rejecting it.
 */
#include "uikit/dialogtouchtip.h"

#include "uikit/accessiblenames.h"
#include "uikit/dialogcard.h"
#include "uikit/formhelpers.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace
{
constexpr int kDesignWidth = 300;
constexpr int kDesignHeight = 200;
constexpr double kScreenFactor = 0.156;
// Used twice: handed to the card shaping, and taken as the width at which the close button
// measures kCloseSide, so changing it rescales that button too.
constexpr int kMinimumWidth = 340;
constexpr int kTextPixels = 14;
constexpr int kCloseSide = 14; // at the smallest base width

// The width is a hint that the layout may shrink or stretch; the 20 is a lower bound on the row's
// height, because of the Minimum policy.
QSpacerItem *hSpacer(int width)
{
    return new QSpacerItem(width, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QSpacerItem *vSpacer(int height)
{
    return new QSpacerItem(20, height, QSizePolicy::Minimum, QSizePolicy::Expanding);
}
} // namespace

struct DialogTouchTip::Form {
    QLabel *label_tip = nullptr;
    QPushButton *btn_close = nullptr;
    QPushButton *btn_repair = nullptr;
    QPushButton *btn_later = nullptr;

    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("DialogTouchTip"));
        dialog->resize(360, 220);
        dialog->setStyleSheet(QStringLiteral("QDialog{\nborder: 1px solid white; "
                                             "\nbackground:rgba(255,255,255,1);\nborder-radius:"
                                             "6px;\n}"));
        auto *horizontalLayout = FormHelpers::box<QHBoxLayout>(dialog, "horizontalLayout");
        horizontalLayout->setContentsMargins(10, 0, 10, 0);
        auto *verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(-1, 10, -1, 10);
        horizontalLayout->addLayout(verticalLayout, 300);

        QWidget *widget_main = FormHelpers::widget(dialog, "widget_main");
        verticalLayout->addWidget(widget_main, 320);
        auto *verticalLayout_2 = FormHelpers::box<QVBoxLayout>(widget_main, "verticalLayout_2");

        // The title row with the close button at its right.
        QWidget *widget = FormHelpers::widget(widget_main, "widget");
        auto *horizontalLayout_2 = FormHelpers::box<QHBoxLayout>(widget, "horizontalLayout_2");
        QWidget *widget_5 = FormHelpers::widget(widget, "widget_5");
        widget_5->setMinimumSize(0, 0);
        auto *verticalLayout_3 = FormHelpers::box<QVBoxLayout>(widget_5, "verticalLayout_3");
        btn_close = new QPushButton(widget_5);
        btn_close->setObjectName(QStringLiteral("btn_close"));
        btn_close->setMinimumHeight(10);
        QFont closeFont = btn_close->font();
        closeFont.setPointSize(2);
        btn_close->setFont(closeFont);
        btn_close->setStyleSheet(QStringLiteral(
            "QPushButton#btn_close{\n\tbackground:none;\n    border-radius:0px;\n    "
            "border-image:url(:/Norvane/res/Norvane/Close.png);\n\n}\n\n"
            "QPushButton#btn_close:hover{\n    "
            "border-image:url(:/Norvane/res/Norvane/Close.png);\n\n}"));
        verticalLayout_3->addItem(vSpacer(1));
        verticalLayout_3->addWidget(btn_close);
        verticalLayout_3->addItem(vSpacer(1));
        // Entries go by item index, spacers included. 4, 26 and 4 add up to 34, the share this
        // title row gets in the column of rows below.
        FormHelpers::setStretches(verticalLayout_3, {4, 26, 4});
        horizontalLayout_2->addItem(hSpacer(265));
        horizontalLayout_2->addWidget(widget_5);
        horizontalLayout_2->addItem(hSpacer(1));
        FormHelpers::setStretches(horizontalLayout_2, {310, 26, 4});

        const QFont font(QStringLiteral("微软雅黑"));
        QWidget *widget_2 = FormHelpers::widget(widget_main, "widget_2");
        auto *horizontalLayout_3 = FormHelpers::box<QHBoxLayout>(widget_2, "horizontalLayout_3");
        label_tip = new QLabel(widget_2);
        label_tip->setObjectName(QStringLiteral("label_tip"));
        label_tip->setFont(font);
        label_tip->setStyleSheet(QStringLiteral("color:#999999;"));
        label_tip->setAlignment(Qt::AlignCenter);
        label_tip->setWordWrap(true);
        horizontalLayout_3->addItem(hSpacer(9));
        horizontalLayout_3->addWidget(label_tip);
        horizontalLayout_3->addItem(hSpacer(9));
        FormHelpers::setStretches(horizontalLayout_3, {12, 316, 12});

        const QFont buttonFont(QStringLiteral("微软雅黑"), 8);
        QWidget *widget_4 = FormHelpers::widget(widget_main, "widget_4");
        auto *horizontalLayout_5 = FormHelpers::box<QHBoxLayout>(widget_4, "horizontalLayout_5");
        btn_repair = new QPushButton(widget_4);
        btn_repair->setObjectName(QStringLiteral("btn_repair"));
        btn_repair->setFont(buttonFont);
        btn_repair->setStyleSheet(QStringLiteral(
            "\n\nQPushButton#btn_repair{\nborder-radius:4px;\nbackground: #005EB8;\ncolor:white;"
            "\n\n}\n\nQPushButton#btn_repair:hover{\nbackground: #005EB8;\n}"));
        btn_later = new QPushButton(widget_4);
        btn_later->setObjectName(QStringLiteral("btn_later"));
        btn_later->setFont(buttonFont);
        btn_later->setStyleSheet(QStringLiteral(
            "QPushButton#btn_later{\nborder-radius:4px;\nborder:1px solid rgba(233,228,227,1);"
            "\n   background-color:white;\ncolor:#999999;\n\n}\n\nQPushButton#btn_later:hover{"
            "\n   background-color:#EAEAEA;\n\n}"));
        // Enter picks this button unless another button has the focus, so a stray Enter rejects
        // the dialog.
        btn_later->setDefault(true);
        horizontalLayout_5->addItem(hSpacer(22));
        horizontalLayout_5->addWidget(btn_repair);
        horizontalLayout_5->addItem(hSpacer(27));
        horizontalLayout_5->addWidget(btn_later);
        horizontalLayout_5->addItem(hSpacer(22));
        // The shares total 340, as in the title and text rows: at a row width of 340 each button
        // gets about 120 and the gap between them about 50.
        FormHelpers::setStretches(horizontalLayout_5, {25, 120, 50, 120, 25});

        verticalLayout_2->addWidget(widget);
        verticalLayout_2->addItem(
            new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
        verticalLayout_2->addWidget(widget_2);
        verticalLayout_2->addItem(vSpacer(16));
        verticalLayout_2->addWidget(widget_4);
        verticalLayout_2->addItem(vSpacer(22));
        // One entry per item in the order added, so a row inserted above needs its own entry here.
        // The shares total 200, the same as kDesignHeight.
        FormHelpers::setStretches(verticalLayout_2, {34, 7, 80, 15, 40, 24});

        // Tab goes from later to repair to close, which differs from the order in which the
        // buttons were created.
        QWidget::setTabOrder(btn_later, btn_repair);
        QWidget::setTabOrder(btn_repair, btn_close);
        retranslateUi(dialog);
    }

    // Has to run after the label and buttons exist, hence the call at the end of setupUi. Where no
    // translation is found, translate returns the key itself, such as str_later.
    void retranslateUi(QDialog *dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("DialogTouchTip", "Dialog"));
        label_tip->setText(QCoreApplication::translate("DialogTouchTip", "str_touch_tip"));
        btn_repair->setText(QCoreApplication::translate("DialogTouchTip", "str_repair"));
        btn_later->setText(QCoreApplication::translate("DialogTouchTip", "str_later"));
        btn_close->setText(QString());
    }
};

DialogTouchTip::DialogTouchTip(QWidget *parent) : QDialog(parent), m_form(std::make_unique<Form>())
{
    m_form->setupUi(this);
    // Ties btn_repair's clicked signal to on_btn_repair_clicked, and the other two likewise, by
    // object name. It must follow setupUi, and renaming a button or a slot breaks the link without
    // a compile error.
    QMetaObject::connectSlotsByName(this);
    AccessibleNames::nameChildren(this, {{"btn_close", tr("Close")}});
    DialogCard::setCardWindow(this);
    const int base = DialogCard::applyShape(
        this, {kScreenFactor, kMinimumWidth, kDesignWidth, kDesignHeight, kTextPixels},
        {m_form->label_tip, m_form->btn_repair, m_form->btn_later});
    // The close mark is a square picture: the title row's layout gave it a
    // width and a height of their own, and stretched it.
    const int side = qMax(8, kCloseSide * base / kMinimumWidth);
    // Multiplying before the integer division keeps the precision: a base of 340 gives 14 and 510
    // gives 21, while 190 would give 7 and is raised to 8. The fixed size also replaces the
    // minimum height set in setupUi.
    m_form->btn_close->setFixedSize(side, side);
}

// Defined here because unique_ptr needs the complete Form to delete it, and the header only
// declares that type.
DialogTouchTip::~DialogTouchTip() = default;

// Leaves the drawing to DialogCard; the base class's paintEvent is not called.
void DialogTouchTip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    DialogCard::paint(this, painter);
}

// The signal goes out before accept, so directly connected receivers run while the dialog is still
// open.
void DialogTouchTip::on_btn_repair_clicked()
{
    emit signalRepairTouch();
    accept();
}

void DialogTouchTip::on_btn_later_clicked()
{
    reject();
}

void DialogTouchTip::on_btn_close_clicked()
{
    reject();
}
