/*
 * Counts the attempts of a reconnecting series and shows the count in a card-shaped dialog with a
 * Cancel button. setReconnecting() zeroes the count, and each nextAttempt() raises it, rewrites
 * the message and requests a delayed show unless the dialog is visible or due. Going past m_limit,
 * Cancel and Escape all end in closeDialog(), which hides the dialog and resets the series, but
 * only Cancel and Escape emit reconnectCancelSignal().
 */
#include "discovery/dialogreconnect.h"

#include "uikit/dialogcard.h"
#include "uikit/formhelpers.h"
#include "uikit/showafterwait.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace FormHelpers;

namespace
{
// The stretch lists below divide this size: 25 + 300 + 25 and 110 + 130 + 110 make 350, and 135 +
// 40 + 25 make 200.
constexpr int kDesignWidth = 350;
constexpr int kDesignHeight = 200;
constexpr double kScreenFactor = 0.182;
constexpr double kTextPixels = 16;
} // namespace

// Borrowed pointers; the dialog owns the widgets through their Qt parents.
struct DialogReconnect::Form {
    QLabel *label_request_msg = nullptr;
    QPushButton *btn_cancel_request = nullptr;

    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("DialogReconnect"));
        dialog->resize(370, 220);
        dialog->setStyleSheet(QStringLiteral(
            "QDialog{\nborder: 1px solid white; \nbackground:rgba(255,255,255,1);\n}"));
        auto *horizontalLayout = box<QHBoxLayout>(dialog, "horizontalLayout");
        // Left and right margins only; the layout of the inner widget adds the 10 above and below.
        // Together they account for the 370 by 220 size around a 350 by 200 card.
        horizontalLayout->setContentsMargins(10, 0, 10, 0);
        QWidget *widget = named(new QWidget(dialog), "widget");
        horizontalLayout->addWidget(widget);
        auto *verticalLayout = box<QVBoxLayout>(widget, "verticalLayout");
        verticalLayout->setContentsMargins(0, 10, 0, 10);
        QWidget *widget_2 = named(new QWidget(widget), "widget_2");
        verticalLayout->addWidget(widget_2);
        auto *verticalLayout_2 = box<QVBoxLayout>(widget_2, "verticalLayout_2");

        QWidget *widget_6 = named(new QWidget(widget_2), "widget_6");
        auto *horizontalLayout_7 = box<QHBoxLayout>(widget_6, "horizontalLayout_7");
        label_request_msg = named(new QLabel(widget_6), "label_request_msg");
        label_request_msg->setFont(QFont(QStringLiteral("微软雅黑")));
        label_request_msg->setStyleSheet(QStringLiteral("color:#666666;"));
        label_request_msg->setAlignment(Qt::AlignCenter);
        // A translated message with both numbers in it may be wider than its 300 shares, so it
        // wraps instead of widening the dialog.
        label_request_msg->setWordWrap(true);
        label_request_msg->setTextFormat(Qt::PlainText);
        horizontalLayout_7->addItem(hSpacer());
        horizontalLayout_7->addWidget(label_request_msg);
        horizontalLayout_7->addItem(hSpacer());
        setStretches(horizontalLayout_7, {25, 300, 25});

        QWidget *widget_7 = named(new QWidget(widget_2), "widget_7");
        auto *horizontalLayout_8 = box<QHBoxLayout>(widget_7, "horizontalLayout_8");
        // connectSlotsByName() finds the button by this name, and so does the style sheet; the
        // slot on_btn_cancel_request_clicked() must match it.
        btn_cancel_request = named(new QPushButton(widget_7), "btn_cancel_request");
        btn_cancel_request->setStyleSheet(
            QStringLiteral("\nQPushButton#btn_cancel_request{\nborder-radius:4px;\n"
                           "background: #005EB8;\ncolor:white;\n\n}\n\n"
                           "QPushButton#btn_cancel_request:hover{\nbackground: #005EB8;\n\n}"));
        btn_cancel_request->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        horizontalLayout_8->addItem(hSpacer());
        horizontalLayout_8->addWidget(btn_cancel_request);
        horizontalLayout_8->addItem(hSpacer());
        setStretches(horizontalLayout_8, {110, 130, 110});

        verticalLayout_2->addWidget(widget_6);
        verticalLayout_2->addWidget(widget_7);
        verticalLayout_2->addItem(vSpacer());
        setStretches(verticalLayout_2, {135, 40, 25});
        retranslateUi(dialog);
    }

    void retranslateUi(QDialog *dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("DialogReconnect", "Dialog"));
        // nextAttempt() replaces this text before it requests a show.
        label_request_msg->setText(QCoreApplication::translate("DialogReconnect", "TextLabel"));
        btn_cancel_request->setText(QCoreApplication::translate("DialogReconnect", "Cancel"));
    }
};

DialogReconnect::DialogReconnect(QWidget *parent)
    : QDialog(parent), m_form(std::make_unique<Form>()), m_showWait(new ShowAfterWait(this))
{
    m_form->setupUi(this);
    // Needs the children made by setupUi(), so it cannot come earlier.
    QMetaObject::connectSlotsByName(this);
    DialogCard::setCardWindow(this, Qt::Tool);
    DialogCard::applyShape(this,
                           {kScreenFactor, kDesignWidth, kDesignWidth, kDesignHeight, kTextPixels},
                           {m_form->label_request_msg, m_form->btn_cancel_request});
}

DialogReconnect::~DialogReconnect() = default;

// Zeroes the count for true and false alike, so the next attempt is number 1. It neither shows nor
// hides the dialog.
void DialogReconnect::setReconnecting(bool on)
{
    m_reconnecting = on;
    m_count = 0;
}

void DialogReconnect::nextAttempt()
{
    ++m_count;
    // The limit itself is still shown. With m_limit at 3, calls one to three display 1, 2 and 3;
    // the fourth makes the count 4, closes the dialog and leaves the count at 0, without
    // reconnectCancelSignal().
    if (m_count > m_limit) {
        closeDialog();
        return;
    }
    // One call: the numbers go into the translated text together.
    m_form->label_request_msg->setText(
        tr("ReconnectingTip01").arg(QString::number(m_count), QString::number(m_limit)));
    // While a show is due, a further attempt changes only the text, so the dialog appears with the
    // latest count.
    if (!isVisible() && !m_showWait->isDue()) {
        m_showWait->start([this] {
            // Set just before show(), as modality takes effect when the window is shown.
            setModal(true);
            show();
        });
    }
}

bool DialogReconnect::isShownOrDue() const
{
    return isVisible() || m_showWait->isDue();
}

void DialogReconnect::setVisible(bool visible)
{
    // Runs even if the dialog is not visible yet; otherwise a series closed during the wait would
    // still bring the dialog up.
    if (!visible) {
        m_showWait->cancel();
    }
    QDialog::setVisible(visible);
}

void DialogReconnect::closeDialog()
{
    // Also drops a due show. Slots connected directly to rejected() or finished() run inside this
    // call and still see the old count and flag, which are reset only after it.
    reject();
    m_count = 0;
    m_reconnecting = false;
}

void DialogReconnect::on_btn_cancel_request_clicked()
{
    closeDialog();
    // Sent after the reset, so a receiver may begin a new series from its slot without
    // closeDialog() wiping it.
    emit reconnectCancelSignal();
}

// Only Escape without modifiers is taken here; other keys keep their QDialog handling.
void DialogReconnect::keyPressEvent(QKeyEvent *event)
{
    // Escape ends the series as Cancel does; only hidden, the dialog would
    // come back at the next attempt.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        on_btn_cancel_request_clicked();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Paints the card alone; the label and the button are child widgets and paint themselves on top.
void DialogReconnect::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    DialogCard::paint(this, painter);
}
