/*
 * Builds the dialog's widgets in code and wires both buttons to close it. The constructor runs
 * setupUi first, which creates the widgets under the dialog and ends by writing their texts; only
 * then can slots be matched by name, the title be filled and the window's flags and size be set.
 * After that, setMessage and showAbout just write to the labels that Form points at.
 */
#include "uikit/messagebox.h"

#include "core/screenmetrics.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace
{
constexpr int kMinimumWidth = 400;

// The three body lines share this set-up; the caller adds what differs, such as wrapping or links.
QLabel *bodyLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(QFont(QStringLiteral("微软雅黑")));
    label->setLineWidth(3);
    label->setAlignment(Qt::AlignCenter);
    return label;
}
} // namespace

// Plain pointers to the widgets that later code needs. The dialog owns the widgets through Qt's
// parent chain, so destroying Form frees none of them.
struct messageBox::Form {
    QWidget *widget_title = nullptr;
    QLabel *label_icon = nullptr;
    QLabel *label_title = nullptr;
    QPushButton *btn_close = nullptr;
    QLabel *label_top = nullptr;
    QLabel *label_middle = nullptr;
    QLabel *label_bottom = nullptr;
    QPushButton *btn_ok = nullptr;

    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("messageBox"));
        // Only a starting size: the constructor replaces it with a fixed one.
        dialog->resize(400, 132);
        dialog->setSizeGripEnabled(false);
        auto *verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);

        widget_title = new QWidget(dialog);
        widget_title->setObjectName(QStringLiteral("widget_title"));
        widget_title->setAttribute(Qt::WA_StyledBackground);
        widget_title->setStyleSheet(QStringLiteral("#widget_title{background:#005EB8;}"));
        auto *horizontalLayout = new QHBoxLayout(widget_title);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        label_icon = new QLabel(widget_title);
        label_icon->setObjectName(QStringLiteral("label_icon"));
        label_icon->setStyleSheet(QStringLiteral("image: url(:/res/res/icon.png);\nPadding:4px;"));
        label_title = new QLabel(widget_title);
        label_title->setObjectName(QStringLiteral("label_title"));
        QFont titleFont = label_title->font();
        titleFont.setPointSize(10);
        label_title->setFont(titleFont);
        label_title->setStyleSheet(QStringLiteral("color:rgb(255, 255, 255)"));
        btn_close = new QPushButton(widget_title);
        // connectSlotsByName finds on_btn_close_clicked through this name, so the two must change
        // together.
        btn_close->setObjectName(QStringLiteral("btn_close"));
        btn_close->setFlat(true);
        btn_close->setStyleSheet(QStringLiteral("image: url(:/res/close_hover.png)"));
        // Stretch shares out of 25: at a width of 400 they come to about 32, 336 and 32 pixels, as
        // far as the widgets' minimum sizes allow.
        horizontalLayout->addWidget(label_icon, 2);
        horizontalLayout->addWidget(label_title, 21);
        horizontalLayout->addWidget(btn_close, 2);

        QWidget *widget_body = new QWidget(dialog);
        widget_body->setObjectName(QStringLiteral("widget_body"));
        auto *bodyLayout = new QVBoxLayout(widget_body);
        bodyLayout->setObjectName(QStringLiteral("verticalLayout_2"));
        label_top = bodyLabel(widget_body, "label_top");
        label_middle = bodyLabel(widget_body, "label_middle");
        label_middle->setWordWrap(true);
        label_bottom = bodyLabel(widget_body, "label_bottom");
        // showAbout writes an anchor tag here: rich text draws it as a link, and the next setting
        // opens it on a click.
        label_bottom->setTextFormat(Qt::RichText);
        label_bottom->setOpenExternalLinks(true);
        btn_ok = new QPushButton(widget_body);
        btn_ok->setObjectName(QStringLiteral("btn_ok"));
        QFont okFont(QStringLiteral("新宋体"), 12);
        okFont.setBold(true);
        btn_ok->setFont(okFont);
        auto *okRow = new QHBoxLayout();
        okRow->setObjectName(QStringLiteral("horizontalLayout_2"));
        // Equal expanding spacers on both sides keep the button centred.
        okRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding));
        okRow->addWidget(btn_ok);
        okRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding));
        bodyLayout->addWidget(label_top);
        bodyLayout->addWidget(label_middle);
        bodyLayout->addWidget(label_bottom);
        bodyLayout->addLayout(okRow);

        verticalLayout->addWidget(widget_title);
        verticalLayout->addWidget(widget_body, 1);
        retranslateUi(dialog);
    }

    // Blanks every text except the OK button's, so running it again would also wipe the title and
    // the message.
    void retranslateUi(QDialog *dialog)
    {
        dialog->setWindowTitle(QString());
        label_icon->setText(QString());
        label_title->setText(QString());
        btn_close->setText(QString());
        label_top->setText(QString());
        label_middle->setText(QString());
        label_bottom->setText(QString());
        btn_ok->setText(QCoreApplication::translate("messageBox", "str_ok"));
    }
};

messageBox::messageBox(QWidget *parent) : QDialog(parent), m_form(std::make_unique<Form>())
{
    m_form->setupUi(this);
    QMetaObject::connectSlotsByName(this);
    // Must follow setupUi, whose retranslateUi call leaves the title empty.
    m_form->label_title->setText(tr("Ovela"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowStaysOnTopHint);
    // Closing deletes the dialog, so it must be created with new and not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    connect(m_form->btn_close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_form->btn_ok, &QPushButton::clicked, this, &QDialog::close);
    // A screen 1920 wide gives 480 by 156. One 1366 wide gives a quarter of 341, which is raised
    // to 400, with a height of 130.
    const int quarter = ScreenMetrics::primaryScreenGeometry().width() / 4;
    const int side = quarter >= kMinimumWidth ? quarter : kMinimumWidth;
    setFixedSize(side, side * 13 / 40);
}

// Defined here because unique_ptr needs the complete Form to delete it.
messageBox::~messageBox() = default;

// Bound by name in the constructor; the closing itself comes from the explicit connection to
// close().
void messageBox::on_btn_close_clicked() {}

// Changes the middle line alone; the other two keep their text.
void messageBox::setMessage(const QString &text)
{
    m_form->label_middle->setText(text);
}

// Fills all three lines, replacing any text from setMessage.
void messageBox::showAbout()
{
    m_form->label_top->setText(tr("str_version") + QLatin1String(kVersion));
    m_form->label_middle->setText(tr("str_notice"));
    m_form->label_bottom->setText(tr("str_company_website") +
                                  QStringLiteral("<a href=%1>%1</a>").arg(QLatin1String(kWebsite)));
}
