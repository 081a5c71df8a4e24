/*
 * Builds the page with its animation, hints and text entry, and passes a confirmed text to
 * ConnectServerHelper. The button, the Return key and connectByText all meet in
 * on_btn_enter_clicked, which is where an empty text and a busy helper are turned away. Changes to
 * the entry run through textChangeEvent, which keeps the text in upper case, and focus changes
 * through lineEditFocusChangeEvent. The red warning is shared state among these paths: the enter
 * slot shows it, and typing, focusing or resetting the entry hides it.
 */
#include "discovery/devicenotfoundwidget.h"

#include "connection/connectserverhelper.h"
#include "core/loghub.h"
#include "discovery/mylineedit.h"
#include "uikit/accessiblenames.h"
#include "uikit/formhelpers.h"
#include "uikit/proportionalmovielabel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace FormHelpers;

namespace
{
constexpr int kDesignWidth = 960;
constexpr int kDesignHeight = 520;

// A row widget holding spacer, content..., spacer with the given stretches.
QWidget *centredRow(QWidget *parent, const char *name, const char *layoutName,
                    std::initializer_list<QWidget *> content, std::initializer_list<int> stretches)
{
    QWidget *row = named(new QWidget(parent), name);
    auto *layout = box<QHBoxLayout>(row, layoutName);
    layout->addItem(hSpacer());
    for (QWidget *widget : content) {
        widget->setParent(row);
        layout->addWidget(widget);
    }
    layout->addItem(hSpacer());
    setStretches(layout, stretches);
    return row;
}
} // namespace

// Plain pointers into the widget tree. The widgets belong to their Qt parents, so destroying this
// struct deletes none of them. The object names given in setupUi matter beyond debugging: the
// style sheets select by them, and so do the slot connection and the accessible names in the
// constructor.
struct DeviceNotFoundWidget::Form {
    QPushButton *btn_expansion = nullptr;
    ProportionalMovieLabel *label_find_device_gif = nullptr;
    QLabel *label_connect_same_net = nullptr;
    QLabel *label_current_net = nullptr;
    QPushButton *btn_help = nullptr;
    QPushButton *btn_help_text = nullptr;
    QWidget *widget_pincode = nullptr;
    MyLineEdit *lineEdit_pincode = nullptr;
    QPushButton *btn_enter = nullptr;
    QLabel *label_empty = nullptr;

    void setupUi(QWidget *page)
    {
        page->setObjectName(QStringLiteral("DevieceNotFoundWidget"));
        page->resize(kDesignWidth, kDesignHeight);
        page->setFocusPolicy(Qt::ClickFocus);
        QFont font(QStringLiteral("微软雅黑"));
        page->setFont(font);
        auto *verticalLayout = box<QVBoxLayout>(page, "verticalLayout");

        btn_expansion = named(new QPushButton(), "btn_expansion");
        btn_expansion->setCheckable(true);
        btn_expansion->setStyleSheet(QStringLiteral(
            "QPushButton#btn_expansion{\n\tbackground:none;\n    border-radius:0px;\n    "
            "border-image:url(:/res/ui/devices_expansion_btn_normal.png);\ncolor:#999999;\n\n}"
            "\n\nQPushButton#btn_expansion:hover{\n    "
            "border-image:url(:/res/ui/devices_expansion_btn_pressed.png);\n}\n\n"
            "QPushButton#btn_expansion:checked{\n    "
            "border-image:url(:/res/ui/devices_expansion_btn_check_normal.png);\n}\n\n"
            "QPushButton#btn_expansion:checked:hover{\n    "
            "border-image:url(:/res/ui/devices_expansion_btn_check_pressed.png);\n}"));
        QWidget *widget_2 =
            centredRow(page, "widget_2", "horizontalLayout", {btn_expansion}, {340, 180, 340});

        // The searching rings stay round at any size of the window.
        label_find_device_gif = named(new ProportionalMovieLabel(), "label_find_device_gif");
        QWidget *widget = centredRow(page, "widget", "horizontalLayout_5", {label_find_device_gif},
                                     {355, 150, 355});

        label_connect_same_net = named(new QLabel(page), "label_connect_same_net");
        label_connect_same_net->setStyleSheet(QStringLiteral("color:#666666;"));
        label_connect_same_net->setAlignment(Qt::AlignCenter);
        label_current_net = named(new QLabel(page), "label_current_net");
        label_current_net->setStyleSheet(QStringLiteral("color:#9A9A9A;"));
        label_current_net->setAlignment(Qt::AlignCenter);
        // The main window writes the network's name here.
        label_current_net->setTextFormat(Qt::PlainText);

        btn_help = named(new QPushButton(), "btn_help");
        btn_help->setStyleSheet(QStringLiteral(
            "background:none;\nimage:url(:/res/ui/main_setting_support_bg.png);\n\n"));
        btn_help_text = named(new QPushButton(), "btn_help_text");
        btn_help_text->setStyleSheet(
            QStringLiteral("background:none;\nborder:none;\ncolor:#666666;"));
        QWidget *widget_3 = centredRow(page, "widget_3", "horizontalLayout_6",
                                       {btn_help, btn_help_text}, {380, 34, 66, 380});

        widget_pincode = named(new QWidget(), "widget_pincode");
        widget_pincode->setStyleSheet(
            QStringLiteral("QWidget#widget_pincode{\n    border-bottom: 1px solid #E1E1E1;\n}"));
        auto *horizontalLayout_8 = box<QHBoxLayout>(widget_pincode, "horizontalLayout_8");
        // The one pixel at the bottom leaves the underline drawn by the style sheet above
        // uncovered by the children.
        horizontalLayout_8->setContentsMargins(0, 0, 0, 1);
        lineEdit_pincode = named(new MyLineEdit(widget_pincode), "lineEdit_pincode");
        lineEdit_pincode->setStyleSheet(QStringLiteral("border:none;\ncolor:#666666;\n"));
        lineEdit_pincode->setAlignment(Qt::AlignCenter);
        // This limit also cuts a text set from code. Typing stops one character earlier, at the 15
        // that the validator installed by the constructor allows.
        lineEdit_pincode->setMaxLength(16);
        // Created without a parent because it is nested: addLayout below attaches it to
        // horizontalLayout_8. The spacers in it centre the button vertically.
        auto *verticalLayout_5 = box<QVBoxLayout>(nullptr, "verticalLayout_5");
        btn_enter = named(new QPushButton(widget_pincode), "btn_enter");
        btn_enter->setStyleSheet(QStringLiteral(
            "QPushButton#btn_enter{\n\tbackground:none;\n    border-radius:0px;\n    "
            "border-image:url(:/res/ui/main_landing_btn_normal.png);\n\n\n}\n\n"
            "QPushButton#btn_enter:hover{\n    "
            "border-image:url(:/res/ui/main_landing_btn_pressed.png);\n\n}"));
        verticalLayout_5->addItem(vSpacer());
        verticalLayout_5->addWidget(btn_enter);
        verticalLayout_5->addItem(vSpacer());
        setStretches(verticalLayout_5, {6, 30, 6});
        horizontalLayout_8->addWidget(lineEdit_pincode);
        horizontalLayout_8->addLayout(verticalLayout_5);
        setStretches(horizontalLayout_8, {254, 30});
        QWidget *widget_4 =
            centredRow(page, "widget_4", "horizontalLayout_7", {widget_pincode}, {288, 284, 288});

        QWidget *widget_6 = named(new QWidget(page), "widget_6");
        auto *horizontalLayout_2 = box<QHBoxLayout>(widget_6, "horizontalLayout_2");
        // The warning has a row of its own that remains in the layout while the label is hidden,
        // so the row's share of the height stays reserved.
        label_empty = named(new QLabel(widget_6), "label_empty");
        label_empty->setStyleSheet(QStringLiteral("color:red;"));
        label_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        horizontalLayout_2->addWidget(label_empty);

        // An empty row that holds its share of the height.
        QWidget *widget_5 = named(new QWidget(page), "widget_5");
        box<QHBoxLayout>(widget_5, "horizontalLayout_4");

        verticalLayout->addWidget(widget_2);
        verticalLayout->addItem(vSpacer());
        verticalLayout->addWidget(widget);
        verticalLayout->addItem(vSpacer());
        verticalLayout->addWidget(label_connect_same_net);
        verticalLayout->addWidget(label_current_net);
        verticalLayout->addItem(vSpacer());
        verticalLayout->addWidget(widget_3);
        verticalLayout->addItem(vSpacer());
        verticalLayout->addWidget(widget_4);
        verticalLayout->addWidget(widget_6);
        verticalLayout->addWidget(widget_5);
        verticalLayout->addItem(vSpacer());
        // One value for each of the thirteen items, in the order they were added above: 95 belongs
        // to the animation, 42 to the entry row, 32 to the warning. Adding or moving a row means
        // changing this list in the same place. The values are proportions; their sum of 590 need
        // not equal the design height.
        setStretches(verticalLayout, {34, 86, 95, 68, 39, 34, 40, 34, 35, 42, 32, 40, 11});

        retranslateUi(page);
    }

    // The context and source strings are lookup keys for the translations, so changing one loses
    // its translation. Without a translation the source text itself is shown, which for the
    // same-network hint is the bare key. The label for the current network is left out, as its
    // text comes from setHintText.
    void retranslateUi(QWidget *page)
    {
        const char *context = "DeviceNotFoundWidget";
        page->setWindowTitle(QCoreApplication::translate(context, "Form"));
        btn_expansion->setText(QCoreApplication::translate(context, "History"));
        label_connect_same_net->setText(
            QCoreApplication::translate(context, "str_connect_same_net"));
        btn_help_text->setText(QCoreApplication::translate(context, "Screening guide"));
        label_empty->setText(QCoreApplication::translate(context, "Input cannot be empty!"));
    }
};

DeviceNotFoundWidget::DeviceNotFoundWidget(QWidget *parent)
    : QWidget(parent), m_form(std::make_unique<Form>())
{
    m_form->setupUi(this);
    // Connects on_btn_enter_clicked to the clicked signal of the child named btn_enter. It has to
    // run after setupUi, when the children exist, and an explicit connect added beside it would
    // run the slot twice per click.
    QMetaObject::connectSlotsByName(this);
    // These two buttons show an image and carry no text, so a screen reader needs a name from
    // here.
    AccessibleNames::nameChildren(this, {{"btn_help", tr("Help")}, {"btn_enter", tr("Enter")}});

    // Parented to the page, which therefore deletes it; the label is just given the pointer.
    auto *movie = new QMovie(QStringLiteral(":/res/ui/main_finding.gif"), QByteArray(), this);
    m_form->label_find_device_gif->setFittedMovie(movie);
    movie->start();

    MyLineEdit *field = m_form->lineEdit_pincode;
    field->setPlaceholderText(QStringLiteral("Search by IP or PIN"));
    // A placeholder is only a description to a screen reader.
    field->setAccessibleName(field->placeholderText());
    // An empty or partial text is acceptable to this pattern, so it limits characters and length
    // but does not tell whether the text is an address or a code. Lower case has to be admitted,
    // since textChangeEvent raises it only after it has been accepted.
    field->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[A-Za-z0-9.]{0,15}")), field));
    m_form->label_empty->hide();
    m_form->btn_help->hide();
    m_form->btn_help_text->hide();
    connect(field, &MyLineEdit::focusChangeSignal, this,
            &DeviceNotFoundWidget::lineEditFocusChangeEvent);
    connect(field, &QLineEdit::textChanged, this, &DeviceNotFoundWidget::textChangeEvent);
}

// Defined here because the header just declares Form, and unique_ptr needs the complete type to
// delete it.
DeviceNotFoundWidget::~DeviceNotFoundWidget() = default;

// Sizes are computed from the design values, not from the current size, so repeated calls do not
// add up. Fractions are cut off: at 1.25 the page becomes 1200 by 650, the 18 pixel font 22 and
// the 30 pixel button 37. The History button is hidden here, not in the constructor.
void DeviceNotFoundWidget::setScale(float scale)
{
    m_scale = scale;
    resize(int(kDesignWidth * scale), int(kDesignHeight * scale));
    setPixelFont(m_form->label_connect_same_net, int(18 * scale), QFont::Normal);
    setPixelFont(m_form->label_current_net, int(16 * scale), QFont::Normal);
    setPixelFont(m_form->lineEdit_pincode, int(16 * scale), QFont::Normal);
    setPixelFont(m_form->btn_help_text, int(16 * scale), QFont::Normal);
    setPixelFont(m_form->label_empty, int(15 * scale), QFont::Normal);
    const int enter = int(30 * scale);
    m_form->btn_enter->setFixedSize(enter, enter);
    m_form->btn_expansion->hide();
}

void DeviceNotFoundWidget::on_btn_enter_clicked()
{
    const QString text = m_form->lineEdit_pincode->text();
    if (text.isEmpty()) {
        m_form->label_empty->show();
        return;
    }
    ConnectServerHelper *helper = ConnectServerHelper::instance();
    // While a connection is being handled a further request is ignored without a message, and the
    // text stays in the field.
    if (helper->isBusy()) {
        return;
    }
    // Losing focus leads to lineEditFocusChangeEvent, which hides the connection history; done
    // first, so that the list is gone before the helper starts.
    m_form->lineEdit_pincode->clearFocus();
    helper->on_btn_enter_clicked(text, false);
}

void DeviceNotFoundWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return || !m_form->lineEdit_pincode->hasFocus()) {
        return;
    }
    on_btn_enter_clicked();
    // An empty field means the call above has just shown the warning. Moving the focus away does
    // not remove it, because lineEditFocusChangeEvent hides it on gaining focus, not on losing it.
    if (m_form->lineEdit_pincode->text().isEmpty()) {
        // The warning stays up and the field shows its placeholder.
        m_form->btn_enter->setFocus();
    }
}

void DeviceNotFoundWidget::textChangeEvent(QString text)
{
    // An emptied field leaves the warning as it is, so code that clears the field and wants the
    // warning gone has to hide it itself.
    if (!text.isEmpty()) {
        m_form->label_empty->hide();
    }
    const QString upper = text.toUpper();
    if (upper != text) {
        // Emits textChanged and so runs this slot a second time, now with text that is already
        // upper case, which ends the recursion: "ab1" becomes "AB1" and the nested call changes
        // nothing.
        m_form->lineEdit_pincode->setText(upper);
    }
}

void DeviceNotFoundWidget::lineEditFocusChangeEvent(bool focused)
{
    LOG_DEBUG() << "DevieceNotFoundWidget::lineEditFocusChangeEvent"
                << "::" << focused;
    if (focused) {
        m_form->label_empty->hide();
    } else {
        ConnectServerHelper::instance()->hideIPConnectHistory();
    }
}

void DeviceNotFoundWidget::connectByText(QString text)
{
    // textChanged is delivered before setText returns, so the slot below already reads the
    // upper-case text. An empty argument ends in the warning, as a press on the button would.
    m_form->lineEdit_pincode->setText(text);
    on_btn_enter_clicked();
}

void DeviceNotFoundWidget::clearInput()
{
    m_form->lineEdit_pincode->clear();
    m_form->label_empty->hide();
}

void DeviceNotFoundWidget::focusInput()
{
    m_form->lineEdit_pincode->setFocus();
}

// The state is set as a whole, so repeated calls with the same value show the same page. Each call
// with true also empties the entry, so a text typed before the network went down does not come
// back with it. The colour applies to whatever setHintText last wrote; the two calls are
// independent.
void DeviceNotFoundWidget::setInputState(bool networkUp)
{
    if (networkUp) {
        m_form->lineEdit_pincode->clear();
        m_form->label_empty->hide();
        m_form->label_connect_same_net->show();
        m_form->widget_pincode->show();
        m_form->label_current_net->setStyleSheet(QStringLiteral("color:#9A9A9A;"));
    } else {
        m_form->label_connect_same_net->hide();
        m_form->widget_pincode->hide();
        m_form->label_current_net->setStyleSheet(QStringLiteral("color:red;"));
    }
}

void DeviceNotFoundWidget::setHintText(QString text)
{
    // Set as plain text in setupUi, so a network name containing markup such as <b> appears
    // literally.
    m_form->label_current_net->setText(text);
}
