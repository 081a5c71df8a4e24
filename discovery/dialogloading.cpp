/*
 * Builds a card-shaped progress dialog of two stacked pages, one with a Cancel button and one with
 * only a text and a spinner, and decides when it appears. showPage() picks the page and the
 * modality and shows at once, while showPageAfterWait() hands the same call to a ShowAfterWait, so
 * a show can be due while the dialog is still hidden. hide() and reject() both reach
 * setVisible(false), which drops a due show. The Cancel button and, on its page, Escape meet in
 * on_btn_cancel_request_clicked(), which hides first and signals second.
 */
#include "discovery/dialogloading.h"

#include "discovery/rotate_widget.h"
#include "platform/desktopcomposition.h"
#include "uikit/cardwindowclip.h"
#include "uikit/dialogcard.h"
#include "uikit/formhelpers.h"
#include "uikit/showafterwait.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace FormHelpers;

namespace
{
// The stretch lists in setupUi() are shares of this size: the horizontal one adds up to 300 and
// both vertical ones to 200. Keep the sums when changing either, so that a stretch still reads as
// a design unit.
constexpr int kDesignWidth = 300;
constexpr int kDesignHeight = 200;
constexpr double kScreenFactor = 0.156;
constexpr double kTextPixels = 16;

// The parent owns the label. Plain text keeps a message that contains markup, such as "<b>", on
// screen letter for letter.
QLabel *messageLabel(QWidget *parent, const char *name)
{
    QLabel *label = named(new QLabel(parent), name);
    label->setFont(QFont(QStringLiteral("微软雅黑")));
    label->setStyleSheet(QStringLiteral("color:#666666;"));
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

// The pointers are borrowed: the widgets belong to the dialog through their Qt parents, so
// destroying the Form deletes none of them.
struct DialogLoading::Form {
    QStackedWidget *stackedWidget = nullptr;
    QWidget *page_cancel = nullptr;
    QWidget *page_loading = nullptr;
    QLabel *label_loading = nullptr;
    QLabel *label_loading_2 = nullptr;
    QPushButton *btn_cancel_request = nullptr;

    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("DialogLoading"));
        // The design size plus the 10 margin on each side: 300 + 20 by 200 + 20.
        dialog->resize(320, 220);
        auto *horizontalLayout_2 = box<QHBoxLayout>(dialog, "horizontalLayout_2");
        horizontalLayout_2->setContentsMargins(10, 10, 10, 10);
        stackedWidget = named(new QStackedWidget(dialog), "stackedWidget");
        horizontalLayout_2->addWidget(stackedWidget);

        // Made without a parent; adding the page to the stack below hands over its ownership.
        page_cancel = named(new QWidget(), "page_cancel");
        auto *horizontalLayout_3 = box<QHBoxLayout>(page_cancel, "horizontalLayout_3");
        QWidget *widget = named(new QWidget(page_cancel), "widget");
        widget->setStyleSheet(QString());
        horizontalLayout_3->addWidget(widget);
        auto *verticalLayout_2 = box<QVBoxLayout>(widget, "verticalLayout_2");
        label_loading = messageLabel(widget, "label_loading");
        auto *widget_2 = named(new Rotate_Widget(widget), "widget_2");
        QWidget *widget_button = named(new QWidget(widget), "widget_button");
        auto *horizontalLayout = box<QHBoxLayout>(widget_button, "horizontalLayout");
        // The name ties three things together: connectSlotsByName() pairs it with
        // on_btn_cancel_request_clicked(), and the style sheet selects the button by it. Rename
        // all of them or none.
        btn_cancel_request = named(new QPushButton(widget_button), "btn_cancel_request");
        btn_cancel_request->setStyleSheet(
            QStringLiteral("\nQPushButton#btn_cancel_request{\nborder-radius:4px;\n"
                           "background: #005EB8;\ncolor:white;\n\n}\n\n"
                           "QPushButton#btn_cancel_request:hover{\nbackground: #005EB8;\n}"));
        // A push button keeps a fixed height by default; Expanding lets it fill its row, 40 of the
        // 200 shares.
        btn_cancel_request->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        horizontalLayout->addItem(hSpacer());
        horizontalLayout->addWidget(btn_cancel_request);
        horizontalLayout->addItem(hSpacer());
        setStretches(horizontalLayout, {85, 130, 85});
        verticalLayout_2->addItem(vSpacer());
        verticalLayout_2->addWidget(label_loading);
        verticalLayout_2->addItem(vSpacer());
        verticalLayout_2->addWidget(widget_2);
        verticalLayout_2->addItem(vSpacer());
        verticalLayout_2->addWidget(widget_button);
        verticalLayout_2->addItem(vSpacer());
        setStretches(verticalLayout_2, {20, 40, 10, 50, 20, 40, 20});
        stackedWidget->addWidget(page_cancel);

        page_loading = named(new QWidget(), "page_loading");
        auto *horizontalLayout_5 = box<QHBoxLayout>(page_loading, "horizontalLayout_5");
        QWidget *widget_3 = named(new QWidget(page_loading), "widget_3");
        widget_3->setStyleSheet(QString());
        horizontalLayout_5->addWidget(widget_3);
        auto *verticalLayout_3 = box<QVBoxLayout>(widget_3, "verticalLayout_3");
        label_loading_2 = messageLabel(widget_3, "label_loading_2");
        auto *widget_4 = named(new Rotate_Widget(widget_3), "widget_4");
        verticalLayout_3->addItem(vSpacer());
        verticalLayout_3->addWidget(label_loading_2);
        verticalLayout_3->addItem(vSpacer());
        verticalLayout_3->addWidget(widget_4);
        verticalLayout_3->addItem(vSpacer());
        setStretches(verticalLayout_3, {40, 40, 10, 50, 60});
        stackedWidget->addWidget(page_loading);
        stackedWidget->setCurrentIndex(0);

        // Comes last because it writes to labels of both pages and to the button, which must exist
        // by now.
        retranslateUi(dialog);
    }

    // The English texts are the lookup keys of the translations and show as they are when none is
    // found. Another call would overwrite what setText() and setCancelPageText() have set.
    void retranslateUi(QDialog *dialog)
    {
        const char *context = "DialogLoading";
        dialog->setWindowTitle(QCoreApplication::translate(context, "Dialog"));
        label_loading->setText(QCoreApplication::translate(context, "Connectting"));
        btn_cancel_request->setText(QCoreApplication::translate(context, "Cancel"));
        label_loading_2->setText(QCoreApplication::translate(context, "Checking"));
    }
};

DialogLoading::DialogLoading(QWidget *parent)
    : QDialog(parent), m_form(std::make_unique<Form>()), m_showWait(new ShowAfterWait(this))
{
    m_form->setupUi(this);
    // Looks only at children that exist now, so it has to follow setupUi().
    QMetaObject::connectSlotsByName(this);
    DialogCard::setCardWindow(this, Qt::Tool);
    DialogCard::applyShape(
        this, {kScreenFactor, kDesignWidth, kDesignWidth, kDesignHeight, kTextPixels},
        {m_form->label_loading, m_form->label_loading_2, m_form->btn_cancel_request});
    // Only the initial state: showPage() sets the modality anew at each call.
    setModal(true);
}

DialogLoading::~DialogLoading() = default;

void DialogLoading::showPage(bool connecting, bool modal)
{
    m_form->stackedWidget->setCurrentWidget(connecting ? m_form->page_cancel
                                                       : m_form->page_loading);
    // Set ahead of show() because Qt applies a changed modality when a hidden window is shown, not
    // while it is visible.
    setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
    // winId() creates the native window if there is none yet, which lets the colour be set before
    // show() maps it.
    if (CardWindowClip::isNeeded()) {
        // The window is clipped to its white card: the server fills the
        // card white as it maps it, so no unpainted (black) frame shows
        // before the first paint arrives.
        DesktopComposition::setUnpaintedColour(winId(), 0xffffffu);
    }
    show();
}

void DialogLoading::showPageAfterWait(bool connecting, bool modal)
{
    // With the dialog already on screen there is nothing to delay, so the page changes at once.
    if (isVisible()) {
        showPage(connecting, modal);
        return;
    }
    // Both flags are captured by value, since the call has returned by the time the wait ends.
    // Until then the stack keeps its former page.
    m_showWait->start([this, connecting, modal] { showPage(connecting, modal); });
}

bool DialogLoading::isShownOrDue() const
{
    return isVisible() || m_showWait->isDue();
}

void DialogLoading::setVisible(bool visible)
{
    // Done here and not left to the base class, for which hiding a hidden dialog is no change:
    // this is what makes reject() work during the wait, before anything was shown.
    if (!visible) {
        m_showWait->cancel();
    }
    QDialog::setVisible(visible);
}

void DialogLoading::setText(QString text)
{
    m_form->label_loading_2->setText(text);
}

// The text outlasts a hide: showPage() does not restore the default, so a later connecting page
// shows it too until it is set again.
void DialogLoading::setCancelPageText(QString text)
{
    m_form->label_loading->setText(text);
}

void DialogLoading::on_btn_cancel_request_clicked()
{
    // Hides the dialog and drops a due show before the signal goes out, so a receiver that shows
    // the dialog again from its slot does not have it hidden afterwards.
    reject();
    emit cancelConnectSignal();
}

void DialogLoading::keyPressEvent(QKeyEvent *event)
{
    // Escape gives up as Cancel does, not only hiding the dialog while the
    // attempt goes on.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        m_form->stackedWidget->currentWidget() == m_form->page_cancel) {
        event->accept();
        on_btn_cancel_request_clicked();
        return;
    }
    // On the busy page Escape ends up here, and QDialog rejects the dialog without
    // cancelConnectSignal().
    QDialog::keyPressEvent(event);
}

void DialogLoading::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    DialogCard::paint(this, painter);
}
