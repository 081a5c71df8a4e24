/*
 * Shows a modal card that offers to install a driver and starts the installer program from the
 * application's own folder. The constructor builds the widgets through Form, binds the
 * on_..._clicked slots by object name and then hands the window to DialogCard for its shape. The
 * install button starts the installer as a detached process and closes the card as accepted, while
 * the cancel and close buttons only reject it. Form must have named the buttons before the slots
 * are bound, so the order of calls in the constructor matters.
 */
#include "prompts/dialoginstalldriver.h"

#include "core/loghub.h"
#include "core/startupservices.h"
#include "platform/helperprocess.h"
#include "uikit/accessiblenames.h"
#include "uikit/dialogcard.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace
{
// The leading slash belongs to the name because applicationDirPath() gives a folder without one at
// its end: "C:/App" becomes "C:/App/OvelaPublicExpand.exe".
constexpr const char *kInstallerName = "/OvelaPublicExpand.exe";
constexpr int kDesignWidth = 350;
constexpr double kScreenFactor = 0.182;

// With the default Fixed policy the width is both the least and the most the spacer takes, so a
// stretch factor set later cannot widen it. Expanding is for a spacer that should take up spare
// width.
QSpacerItem *hSpacer(int width, QSizePolicy::Policy policy = QSizePolicy::Fixed)
{
    return new QSpacerItem(width, 20, policy, QSizePolicy::Minimum);
}

// The height is only a hint: an Expanding spacer may grow or shrink, and the stretch factors of
// its layout settle its share.
QSpacerItem *vSpacer(int height)
{
    return new QSpacerItem(20, height, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

QWidget *named(QWidget *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Passing the owner makes this the widget's own layout, and a widget takes just one. Spacing is
// cleared so that gaps come from the spacers, but margins stay at the style's default unless the
// caller sets them; the message and button rows leave them so.
template <typename Layout> Layout *layoutNamed(QWidget *owner, const char *name)
{
    auto *layout = new Layout(owner);
    layout->setObjectName(QLatin1String(name));
    layout->setSpacing(0);
    return layout;
}
} // namespace

// Plain pointers to the widgets that are used after building. The dialog owns the widgets through
// Qt's parent chain, so Form deletes nothing, and the pointers are null until setupUi() has run.
struct DialogInstallDriver::Form {
    QLabel *label_title = nullptr;
    QLabel *label_msg = nullptr;
    QPushButton *btn_close = nullptr;
    QPushButton *btn_cancel = nullptr;
    QPushButton *btn_ok = nullptr;

    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("DialogInstallDriver"));
        dialog->resize(370, 220);
        auto *horizontalLayout = layoutNamed<QHBoxLayout>(dialog, "horizontalLayout");
        horizontalLayout->setContentsMargins(10, 0, 10, 0);
        auto *verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        // Minus one asks for Qt's default margin, which is none for a layout nested in another, so
        // the side margins of 10 come from the outer layout alone.
        verticalLayout->setContentsMargins(-1, 10, -1, 10);
        horizontalLayout->addLayout(verticalLayout);

        QWidget *widget = named(new QWidget(dialog), "widget");
        verticalLayout->addWidget(widget, 200);
        auto *horizontalLayout_2 = layoutNamed<QHBoxLayout>(widget, "horizontalLayout_2");
        horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
        QWidget *widget_3 = named(new QWidget(widget), "widget_3");
        widget_3->setStyleSheet(QStringLiteral("#widget_title{background:#DC4B29;}"));
        horizontalLayout_2->addWidget(widget_3);
        auto *verticalLayout_2 = layoutNamed<QVBoxLayout>(widget_3, "verticalLayout_2");
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);

        QWidget *widget_title = named(new QWidget(widget_3), "widget_title");
        widget_title->setAttribute(Qt::WA_StyledBackground);
        // A widget's own style sheet wins over its parent's, so this colour is painted and not the
        // one that widget_3 gives for the same selector.
        widget_title->setStyleSheet(QStringLiteral("#widget_title{background:#005EB8;}"));
        auto *horizontalLayout_5 = layoutNamed<QHBoxLayout>(widget_title, "horizontalLayout_5");
        horizontalLayout_5->setContentsMargins(0, 0, 0, 0);
        label_title = new QLabel(widget_title);
        label_title->setObjectName(QStringLiteral("label_title"));
        label_title->setStyleSheet(QStringLiteral("color:white;"));
        QWidget *widget_6 = named(new QWidget(widget_title), "widget_6");
        widget_6->setMinimumSize(0, 0);
        auto *verticalLayout_3 = layoutNamed<QVBoxLayout>(widget_6, "verticalLayout_3");
        verticalLayout_3->setContentsMargins(0, 0, 0, 0);
        btn_close = new QPushButton(widget_6);
        btn_close->setObjectName(QStringLiteral("btn_close"));
        btn_close->setMinimumHeight(10);
        btn_close->setStyleSheet(QStringLiteral(
            "QPushButton{background:transparent;border-radius:0px;"
            "border-image:url(:/res/ui/main_close_btn_normal.png);}"
            "QPushButton:hover{border-image:url(:/res/ui/main_close_btn_pressed.png);}"));
        verticalLayout_3->addItem(vSpacer(4));
        verticalLayout_3->addWidget(btn_close);
        verticalLayout_3->addItem(vSpacer(4));
        // Stretch indexes count spacers too, so index 1 is the button. The shares 4 + 26 + 4 make
        // 34, the share the title bar itself gets in rowStretch.
        verticalLayout_3->setStretch(0, 4);
        verticalLayout_3->setStretch(1, 26);
        verticalLayout_3->setStretch(2, 4);
        horizontalLayout_5->addItem(hSpacer(40, QSizePolicy::Expanding));
        horizontalLayout_5->addWidget(label_title);
        horizontalLayout_5->addItem(hSpacer(196));
        horizontalLayout_5->addWidget(widget_6);
        horizontalLayout_5->addItem(hSpacer(1));
        // One entry for each item in the order added, spacers included. They add up to 350, the
        // same as kDesignWidth, so each can be read as a width in the design.
        const int titleStretch[] = {10, 110, 200, 26, 4};
        for (int i = 0; i < 5; ++i) {
            horizontalLayout_5->setStretch(i, titleStretch[i]);
        }

        QWidget *widget_4 = named(new QWidget(widget_3), "widget_4");
        auto *horizontalLayout_3 = layoutNamed<QHBoxLayout>(widget_4, "horizontalLayout_3");
        label_msg = new QLabel(widget_4);
        label_msg->setObjectName(QStringLiteral("label_msg"));
        label_msg->setStyleSheet(QStringLiteral("color:#666666;"));
        label_msg->setAlignment(Qt::AlignCenter);
        label_msg->setWordWrap(true);
        label_msg->setTextFormat(Qt::PlainText);
        horizontalLayout_3->addItem(hSpacer(22));
        horizontalLayout_3->addWidget(label_msg);
        horizontalLayout_3->addItem(hSpacer(22));
        horizontalLayout_3->setStretch(0, 25);
        horizontalLayout_3->setStretch(1, 300);
        horizontalLayout_3->setStretch(2, 25);

        QWidget *widget_2 = named(new QWidget(widget_3), "widget_2");
        auto *horizontalLayout_4 = layoutNamed<QHBoxLayout>(widget_2, "horizontalLayout_4");
        btn_cancel = new QPushButton(widget_2);
        btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
        btn_cancel->setStyleSheet(QStringLiteral(
            "QPushButton{border-radius:4px;border:1px solid rgba(233,228,227,1);"
            "background:white;color:#999999;}QPushButton:hover{background:#EAEAEA;}"));
        btn_ok = new QPushButton(widget_2);
        btn_ok->setObjectName(QStringLiteral("btn_ok"));
        btn_ok->setStyleSheet(QStringLiteral(
            "QPushButton{border-radius:4px;border:1px solid rgba(220,75,41,1);"
            "background:#005EB8;color:white;}QPushButton:hover{background:#005EB8;}"));
        horizontalLayout_4->addItem(hSpacer(24));
        horizontalLayout_4->addWidget(btn_cancel);
        horizontalLayout_4->addItem(hSpacer(19));
        horizontalLayout_4->addWidget(btn_ok);
        horizontalLayout_4->addItem(hSpacer(24));
        const int buttonStretch[] = {25, 125, 20, 125, 25};
        for (int i = 0; i < 5; ++i) {
            horizontalLayout_4->setStretch(i, buttonStretch[i]);
        }

        verticalLayout_2->addWidget(widget_title);
        verticalLayout_2->addWidget(widget_4);
        verticalLayout_2->addWidget(widget_2);
        verticalLayout_2->addItem(vSpacer(22));
        // The shares add up to 200. With 400 pixels to divide, the title bar would get 68 and the
        // message 212, as far as the items' size limits allow.
        const int rowStretch[] = {34, 106, 35, 25};
        for (int i = 0; i < 4; ++i) {
            verticalLayout_2->setStretch(i, rowStretch[i]);
        }

        QFont font(QStringLiteral("微软雅黑"));
        label_title->setFont(font);
        label_msg->setFont(font);
        retranslateUi(dialog);
    }

    // Needs the widgets to exist, so setupUi() calls it last. "install_driver" is a lookup key:
    // translate() gives it back unchanged when no translation is loaded.
    void retranslateUi(QDialog *dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("DialogInstallDriver", "Dialog"));
        // The product name is shown as it is in every language.
        label_title->setText(QStringLiteral("Kivrun"));
        label_msg->setText(QCoreApplication::translate("DialogInstallDriver", "install_driver"));
        btn_cancel->setText(QCoreApplication::translate("DialogInstallDriver", "Cancel"));
        btn_ok->setText(QCoreApplication::translate("DialogInstallDriver", "Install"));
    }
};

DialogInstallDriver::DialogInstallDriver(QWidget *parent)
    : QDialog(parent), m_form(std::make_unique<Form>())
{
    m_form->setupUi(this);
    // Binds slots named on_<object name>_<signal> to children with that object name. It must
    // follow setupUi(), and renaming a button or a slot alone breaks the link without a compile
    // error.
    QMetaObject::connectSlotsByName(this);
    // The close button carries a picture and no text, so a screen reader needs this name for it.
    AccessibleNames::nameChildren(this, {{"btn_close", tr("Close")}});
    DialogCard::setCardWindow(this, Qt::Tool);
    DialogCard::applyShape(
        this, {kScreenFactor, kDesignWidth, kDesignWidth, 200, 15},
        {m_form->label_msg, m_form->label_title, m_form->btn_ok, m_form->btn_cancel});
    setModal(true);
    saveInstallPath(QCoreApplication::applicationDirPath() + QStringLiteral("/"));
}

// Defined here because unique_ptr needs the complete Form to delete it, and the header only
// declares that type.
DialogInstallDriver::~DialogInstallDriver() = default;

void DialogInstallDriver::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    DialogCard::paint(this, painter);
}

// Accepted tells the caller that the user chose to install, not that the installer has started or
// finished.
void DialogInstallDriver::on_btn_ok_clicked()
{
    openDriverInstaller();
    accept();
}

void DialogInstallDriver::on_btn_cancel_clicked()
{
    reject();
}

void DialogInstallDriver::on_btn_close_clicked()
{
    reject();
}

void DialogInstallDriver::openDriverInstaller()
{
    // The folder of the running program, not the current directory, so the path does not depend on
    // where the program was started from.
    const QString directory = QCoreApplication::applicationDirPath();
    LOG_DEBUG() << "OvelaPublicExpand.exe Path: " << directory;
    // A program at a fixed path, started as it is: nothing of it goes
    // through a shell or the desktop's file associations.
    HelperProcess::startDetached(directory + QLatin1String(kInstallerName));
}
