/*
 * Asks for a receiver's password on a modal card and checks it with the receiver over a TCP text
 * channel. A confirmed password is queued with the prompt's number, a worker thread takes it in
 * doWork(), and the result is posted back to deliverStatus() on the dialog's thread, where
 * SignalNotifyStatus leads to changeLayoutStatus() and the right page or the end of the dialog.
 * m_promptGeneration changes whenever a prompt opens or ends, so a late result finds a different
 * number and is dropped. The queue of checks is shared between threads and guarded by
 * m_pendingMutex; widgets are touched on the dialog's thread only.
 */
#include "prompts/dialogpassword.h"

#include "connection/connectserverhelper.h"
#include "connection/protocolconstants.h"
#include "connection/receivertextchannel.h"
#include "core/ipv4text.h"
#include "core/loghub.h"
#include "core/screenmetrics.h"
#include "uikit/dialogcard.h"
#include "uikit/proportionalpicturelabel.h"
#include "uikit/textfit.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTcpSocket>
#include <QThread>
#include <QVBoxLayout>

namespace
{
using ReceiverTextChannel::ReplyKind;

constexpr double kScreenFactor = 0.156;
constexpr int kDesignWidth = 300;
constexpr int kDesignHeight = 200;
// The connect wait and the reply wait follow each other, so one check is given 4000 + 4000 ms
// before it counts as refused.
constexpr int kConnectWaitMs = 4000;
constexpr int kReplyWaitMs = 4000;
// Compared with the count kept by ConnectServerHelper, not with a count of this dialog, so
// refusals from earlier prompts can add to it.
constexpr int kFailedLimit = 5;

const char *const kFontFamily = "微软雅黑";

// Centres a widget by giving it a share of the row's width: 25, 250, 25 leaves it 250 parts of
// 300, the design width. The caller must add the returned row to a layout, which then owns it.
QHBoxLayout *centredRow(QWidget *widget, int left, int middle, int right)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(left);
    row->addWidget(widget, middle);
    row->addStretch(right);
    return row;
}

// The shares 25 + 110 + 30 + 110 + 25 make 300, the design width, so both buttons get equal room.
QHBoxLayout *buttonRow(QPushButton *left, QPushButton *right)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(25);
    row->addWidget(left, 110);
    row->addStretch(30);
    row->addWidget(right, 110);
    row->addStretch(25);
    return row;
}

const char *const kCancelStyle =
    "QPushButton{background:#FFFFFF;border:1px solid rgb(233,228,227);border-radius:4px;"
    "color:#999999;}QPushButton:hover{background:#EAEAEA;}";
const char *const kConfirmStyle =
    "QPushButton{background:#005EB8;color:#FFFFFF;border:1px solid rgb(220,75,41);"
    "border-radius:4px;}";
} // namespace

// The dialog's widgets, built in code with the object names that the slots
// are bound to.
struct DialogPasswordForm {
    // The dialog owns these widgets through their parents; this struct only points to them and
    // deletes nothing.
    QStackedWidget *stackedWidget = nullptr;
    QWidget *page_input = nullptr;
    QLabel *label_title = nullptr;
    QLineEdit *lineEdit = nullptr;
    QLabel *label_empty = nullptr;
    QPushButton *btn_cancel = nullptr;
    QPushButton *btn_ok = nullptr;
    QWidget *page_loading = nullptr;
    QLabel *label_loading = nullptr;
    QWidget *page_error = nullptr;
    QLabel *label_error_tip = nullptr;
    QPushButton *btn_cancel_2 = nullptr;
    QPushButton *btn_retry = nullptr;
    QWidget *page_retry = nullptr;
    QLabel *label_2 = nullptr;
    QLabel *label_error_tip_2 = nullptr;
    QPushButton *btn_reinput = nullptr;

    template <typename T> static T *named(QWidget *parent, const char *name)
    {
        T *widget = new T(parent);
        widget->setObjectName(QLatin1String(name));
        return widget;
    }

    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("DialogPassword"));
        dialog->setStyleSheet(QStringLiteral("QDialog#DialogPassword{background:#FFFFFF;"
                                             "border:1px solid #FFFFFF;}"));
        auto *outer = new QVBoxLayout(dialog);
        outer->setContentsMargins(0, 10, 0, 10);
        auto *holder = new QWidget(dialog);
        outer->addWidget(holder);
        auto *holderLayout = new QHBoxLayout(holder);
        holderLayout->setContentsMargins(10, 0, 10, 0);
        stackedWidget = named<QStackedWidget>(holder, "stackedWidget");
        holderLayout->addWidget(stackedWidget);

        // Input page.
        page_input = named<QWidget>(stackedWidget, "page_input");
        label_title = named<QLabel>(page_input, "label_title");
        label_title->setAlignment(Qt::AlignCenter);
        label_title->setWordWrap(true);
        label_title->setTextFormat(Qt::PlainText); // carries the receiver's name
        label_title->setStyleSheet(QStringLiteral("padding-left:3px;padding-right:3px;"));
        lineEdit = named<QLineEdit>(page_input, "lineEdit");
        lineEdit->setStyleSheet(QStringLiteral(
            "QLineEdit{background:rgb(236,236,236);border:1px solid rgb(236,236,236);"
            "border-radius:4px;color:#666666;}"));
        label_empty = named<QLabel>(page_input, "label_empty");
        label_empty->setStyleSheet(QStringLiteral("color:red;"));
        label_empty->setWordWrap(true);
        label_empty->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        btn_cancel = named<QPushButton>(page_input, "btn_cancel");
        btn_cancel->setStyleSheet(QLatin1String(kCancelStyle));
        btn_ok = named<QPushButton>(page_input, "btn_ok");
        btn_ok->setStyleSheet(QLatin1String(kConfirmStyle));
        // Lets Enter in the password field press OK.
        btn_ok->setDefault(true);
        auto *input = new QVBoxLayout(page_input);
        input->setContentsMargins(0, 0, 0, 0);
        // The factors of this page, 65 + 40 + 30 + 40 + 25, make 200, the design height. The error
        // page (135 + 40 + 25) and the retry page (20 + 94 + 36 + 30 + 20) follow the same rule,
        // so a changed factor needs a matching change in its page.
        input->addWidget(label_title, 65);
        input->addLayout(centredRow(lineEdit, 25, 250, 25), 40);
        input->addLayout(centredRow(label_empty, 25, 250, 25), 30);
        input->addLayout(buttonRow(btn_cancel, btn_ok), 40);
        input->addStretch(25);
        stackedWidget->addWidget(page_input);

        // Loading page.
        page_loading = named<QWidget>(stackedWidget, "page_loading");
        label_loading = named<QLabel>(page_loading, "label_loading");
        label_loading->setAlignment(Qt::AlignCenter);
        auto *loading = new QVBoxLayout(page_loading);
        loading->addWidget(label_loading);
        stackedWidget->addWidget(page_loading);

        // Error page (no path selects it; kept for its buttons).
        page_error = named<QWidget>(stackedWidget, "page_error");
        label_error_tip = named<QLabel>(page_error, "label_error_tip");
        label_error_tip->setAlignment(Qt::AlignCenter);
        label_error_tip->setWordWrap(true);
        label_error_tip->setStyleSheet(QStringLiteral("color:#333333;"));
        btn_cancel_2 = named<QPushButton>(page_error, "btn_cancel_2");
        btn_cancel_2->setStyleSheet(QLatin1String(kCancelStyle));
        btn_retry = named<QPushButton>(page_error, "btn_retry");
        btn_retry->setStyleSheet(QLatin1String(kConfirmStyle));
        auto *error = new QVBoxLayout(page_error);
        error->setContentsMargins(0, 0, 0, 0);
        error->addWidget(label_error_tip, 135);
        error->addLayout(buttonRow(btn_cancel_2, btn_retry), 40);
        error->addStretch(25);
        stackedWidget->addWidget(page_error);

        // Retry page.
        page_retry = named<QWidget>(stackedWidget, "page_retry");
        // The error mark keeps its round shape in the cell the page's
        // proportions give it.
        auto *errorIcon = named<ProportionalPictureLabel>(page_retry, "label_2");
        errorIcon->setPicture(QPixmap(QStringLiteral(":/res/ui/dailog_password_error.png")));
        label_2 = errorIcon;
        label_error_tip_2 = named<QLabel>(page_retry, "label_error_tip_2");
        label_error_tip_2->setAlignment(Qt::AlignCenter);
        label_error_tip_2->setWordWrap(true);
        label_error_tip_2->setStyleSheet(QStringLiteral("color:#999999;"));
        btn_reinput = named<QPushButton>(page_retry, "btn_reinput");
        btn_reinput->setFlat(true);
        btn_reinput->setStyleSheet(
            QStringLiteral("QPushButton{border:none;background:#FFFFFF;color:rgb(220,75,41);"
                           "text-decoration:underline;}QPushButton:hover{color:#CC4322;}"
                           // The link-like button marks its focus by a tint that takes no room.
                           "QPushButton:focus{background:#D6E4F5;border-radius:4px;}"));
        auto *retry = new QVBoxLayout(page_retry);
        retry->setContentsMargins(0, 0, 0, 0);
        retry->addStretch(20);
        retry->addLayout(centredRow(label_2, 99, 102, 99), 94);
        retry->addWidget(label_error_tip_2, 36);
        retry->addLayout(centredRow(btn_reinput, 1, 1, 1), 30);
        retry->addStretch(20);
        stackedWidget->addWidget(page_retry);

        retranslateUi(dialog);
        // Only the starting page: openForDevice() and showRetryPage() each select their own before
        // the dialog is shown.
        stackedWidget->setCurrentWidget(page_retry);
    }

    // Sets the general texts. openForDevice() later replaces the title and the window title with
    // ones that carry the receiver's name, so running this during a prompt would put the general
    // ones back.
    void retranslateUi(QDialog *dialog)
    {
        // The form is no QObject and has no tr() of its own; this one uses the dialog's class name
        // as context, the same that tr() uses in DialogPassword.
        auto tr = [](const char *key) {
            return QCoreApplication::translate("DialogPassword", key);
        };
        label_title->setText(tr("inputPS"));
        // Named by what it asks, not by a form's placeholder.
        dialog->setWindowTitle(tr("input password"));
        label_empty->setText(tr("Input cannot be empty!"));
        btn_cancel->setText(tr("Cancel"));
        btn_ok->setText(tr("OK"));
        label_loading->setText(tr("loading"));
        label_error_tip->setText(tr("keep_same_network"));
        btn_cancel_2->setText(tr("Cancel"));
        btn_retry->setText(tr("Retry"));
        label_error_tip_2->setText(tr("keep_same_network"));
        btn_reinput->setText(tr("please_retry"));
        // What a screen reader reads with the field and with the retry
        // page's one button, which gets the focus: the field by its
        // purpose, the button with the reason it is there.
        lineEdit->setAccessibleName(tr("inputPS"));
        // Copies the label's text, so it has to come after the label has been translated.
        btn_reinput->setAccessibleDescription(label_error_tip_2->text());
    }
};

DialogPassword::DialogPassword(QWidget *parent)
    : QDialog(parent), m_form(std::make_unique<DialogPasswordForm>())
{
    m_form->setupUi(this);
    DialogCard::setCardWindow(this);
    applySizeRule();
    // Stops typing at eight letters or digits. The pattern also accepts an empty field, which is
    // why on_btn_ok_clicked() tests for that itself. The line edit does not own a validator it is
    // given, so it is made the parent here.
    m_form->lineEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[A-Za-z0-9]{0,8}")), m_form->lineEdit));
    m_form->label_empty->hide();
    connect(this, &DialogPassword::SignalNotifyStatus, this, &DialogPassword::changeLayoutStatus);
    connect(m_form->lineEdit, &QLineEdit::textChanged, this, &DialogPassword::textChangedEvent);
    // Every end of a prompt: a status still on its way belongs to no prompt.
    connect(this, &QDialog::finished, this, [this](int result) {
        // Gives any check still running an outdated number. If it was queued as 7, the count is
        // now 8 and deliverStatus() ignores its result.
        ++m_promptGeneration;
        if (m_devicePrompt) {
            // Cleared before the signal, so a receiver that opens the next device prompt from
            // within deviceAnswered does not have its new flag wiped out.
            m_devicePrompt = false;
            emit deviceAnswered(result == QDialog::Accepted);
        }
    });
    // Binds the on_..._clicked slots by the object names given in setupUi(), so it must come after
    // it, and the names of buttons and slots must change together.
    QMetaObject::connectSlotsByName(this);
}

// The workers run doWork() on this object, and a running QThread must not be destroyed, so each is
// waited for first. This can hold the caller while a check is still waiting for its connection or
// reply.
DialogPassword::~DialogPassword()
{
    ++m_promptGeneration;
    for (QThread *worker : qAsConst(m_workers)) {
        worker->wait();
        delete worker;
    }
}

// Sets the window's size and the fonts from one base width, so text and card scale together. It
// has to run before openForDevice(), which measures the receiver's name with the title's font and
// the dialog's width.
void DialogPassword::applySizeRule()
{
    const int base =
        DialogCard::baseWidth(ScreenMetrics::screenMaxSide(), kScreenFactor, kDesignWidth);
    resize(DialogCard::windowSize(base, kDesignHeight, kDesignWidth));
    auto setPixels = [base](QWidget *widget, int designPixels) {
        QFont font = widget->font();
        font.setFamily(QString::fromUtf8(kFontFamily));
        font.setPixelSize(DialogCard::fontPixels(designPixels, base, kDesignWidth));
        font.setWeight(QFont::Normal);
        widget->setFont(font);
    };
    // The casts give the list one element type; without them the mixed pointer types could not
    // form one.
    for (QWidget *widget : {static_cast<QWidget *>(m_form->label_title),
                            static_cast<QWidget *>(m_form->label_error_tip),
                            static_cast<QWidget *>(m_form->label_loading),
                            static_cast<QWidget *>(m_form->lineEdit)}) {
        setPixels(widget, 18);
    }
    for (QWidget *widget :
         {static_cast<QWidget *>(m_form->btn_ok), static_cast<QWidget *>(m_form->btn_cancel),
          static_cast<QWidget *>(m_form->btn_retry), static_cast<QWidget *>(m_form->btn_cancel_2),
          static_cast<QWidget *>(m_form->btn_reinput),
          static_cast<QWidget *>(m_form->label_error_tip_2)}) {
        setPixels(widget, 16);
    }
    setPixels(m_form->label_empty, 14);
}

void DialogPassword::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    DialogCard::paint(this, painter);
}

void DialogPassword::resetInputPage()
{
    focusEmptyField();
    // Clearing the field does not hide the hint, because textChangedEvent() leaves it alone when
    // the text is empty.
    showEmptyInput(false);
}

void DialogPassword::focusEmptyField()
{
    // The page first: a focus given to a field on a hidden page moves it
    // nowhere a screen reader hears. The focus before the clear: a screen
    // reader that meets the clear's caret move while the field already
    // holds the focus takes the field silently and then drops the focus
    // event as old news, so the field would never be spoken.
    m_form->stackedWidget->setCurrentWidget(m_form->page_input);
    m_form->lineEdit->setFocus();
    m_form->lineEdit->clear();
}

// Opens the prompt and returns at once; the outcome comes later through deviceAnswered. While the
// dialog is visible the call changes nothing and returns false, so no deviceAnswered belongs to
// that call. A stored password is filled in, and with autoSubmit it is also sent without waiting
// for the user.
bool DialogPassword::openForDevice(QString ip, QString name, QString storedPassword,
                                   bool autoSubmit)
{
    if (isVisible()) {
        return false;
    }
    ++m_promptGeneration;
    m_retryMode = false;
    resetInputPage();
    m_ip = ip;
    // A receiver's name may be long and without a blank: it is cut in its
    // middle to the card's width (less the page's margins and the label's
    // padding), so the card and its buttons stay on the screen.
    QLabel *label = m_form->label_title;
    // The 26 is made of the holder's side margins, 10 + 10, and the label's padding, 3 + 3. A card
    // 300 wide leaves 274 for the text.
    const QString shownName =
        TextFit::elideMiddle(name, label->fontMetrics(), TextFit::share(width() - 26, 1, 1));
    const QString title = name.isEmpty() ? tr("input password") : tr("input %1 password").arg(name);
    label->setText(name.isEmpty() ? title : tr("input %1 password").arg(shownName));
    // The label may show a shortened name, so the full title is handed over as well, with a flag
    // telling whether anything was cut.
    TextFit::describeWhole(label, title, shownName != name);
    setWindowTitle(title);
    if (!storedPassword.isEmpty()) {
        // Raises textChanged, so a stored "ab12" already stands as "AB12" when the click below
        // reads the field.
        m_form->lineEdit->setText(storedPassword);
    }
    if (autoSubmit && !storedPassword.isEmpty()) {
        on_btn_ok_clicked();
        // Setting this after the click is in time: the result is posted to the event loop and
        // cannot be handled before this function returns.
        m_autoSubmitted = true;
    }
    // Modal as before, but the window's loop runs on: the receivers' channels
    // are heard while the person types.
    m_devicePrompt = true;
    setModal(true);
    show();
    return true;
}

// Opens the dialog directly on the retry page. It does not mark a device prompt, so closing a page
// opened this way on its own emits no deviceAnswered. m_retryMode makes the page's button close
// the dialog.
void DialogPassword::showRetryPage()
{
    ++m_promptGeneration;
    m_retryMode = true;
    setModal(true);
    showRetry();
    show();
}

void DialogPassword::showRetry()
{
    m_form->stackedWidget->setCurrentWidget(m_form->page_retry);
    // The reason comes with the focused button's description, so a screen
    // reader speaks it, not only "Please try again".
    m_form->btn_reinput->setFocus(Qt::OtherFocusReason);
}

// Keeps the visible hint and the field's spoken description in step, so both appear and vanish
// together.
void DialogPassword::showEmptyInput(bool shown)
{
    m_form->label_empty->setVisible(shown);
    m_form->lineEdit->setAccessibleDescription(shown ? m_form->label_empty->text() : QString());
}

void DialogPassword::on_btn_cancel_2_clicked()
{
    reject();
}

void DialogPassword::on_btn_cancel_clicked()
{
    reject();
}

void DialogPassword::on_btn_retry_clicked()
{
    resetInputPage();
}

// Within a device prompt this returns to the empty field for another try under the same prompt
// number. In retry mode there is no device to ask for here, so the dialog ends as rejected.
void DialogPassword::on_btn_reinput_clicked()
{
    resetInputPage();
    if (m_retryMode) {
        reject();
    }
}

// Turns the text to upper case as it changes. setText() calls this slot again: "ab1" becomes
// "AB1", and the second call finds nothing to change and stops. Empty text leaves the hint as it
// is, so it stays visible until something is typed.
void DialogPassword::textChangedEvent(QString text)
{
    if (!text.isEmpty()) {
        showEmptyInput(false);
    }
    const QString upper = text.toUpper();
    if (upper != text) {
        m_form->lineEdit->setText(upper);
    }
}

// Starts one check on a thread of its own and returns without waiting. The loading page appears
// during the first emit, as signal and slot live on the same thread.
void DialogPassword::on_btn_ok_clicked()
{
    m_password = m_form->lineEdit->text().trimmed();
    if (m_password.isEmpty()) {
        showEmptyInput(true);
        m_form->lineEdit->setFocus();
        return;
    }
    showEmptyInput(false);
    emit SignalNotifyStatus(PasswordChecking);

    {
        QMutexLocker lock(&m_pendingMutex);
        // The worker gets copies of the address and password, so it never reads m_ip or
        // m_password, which a later prompt may change while the check runs.
        m_pending.append(PendingCheck{m_promptGeneration, m_ip, m_password});
    }
    auto *worker = new QThread;
    worker->setObjectName(QStringLiteral("kv-password"));
    // Listed before it starts, so the destructor can find and wait for every thread that may still
    // be using this object.
    m_workers.append(worker);
    // A direct connection runs doWork() on the new thread, which emits started. The default type
    // would queue it to the dialog's thread and block the window during the network waits.
    connect(worker, &QThread::started, this, &DialogPassword::doWork, Qt::DirectConnection);
    connect(worker, &QThread::finished, this, [this, worker] {
        // Only the one that takes the worker off the list or walks the list in the destructor
        // deletes it, so it is not deleted twice.
        if (m_workers.removeOne(worker)) {
            worker->deleteLater();
        }
    });
    worker->start(QThread::InheritPriority);
}

// Takes the oldest queued check, which need not be the one queued together with this thread. One
// thread is started for each check, so the numbers still match.
void DialogPassword::doWork()
{
    // Runs on the check's own thread: it touches only its own socket and the
    // check it takes from the queue.
    PendingCheck check;
    {
        QMutexLocker lock(&m_pendingMutex);
        if (m_pending.isEmpty()) {
            QThread::currentThread()->quit();
            return;
        }
        check = m_pending.takeFirst();
    }

    // Refused is the starting value, so an address that does not parse, a failed connection, a
    // missing reply and a reply without "success" all end the same way.
    int status = PasswordRefused;
    {
        // Created here because a socket must be used on the thread it belongs to. The block ends
        // its life before the result is posted.
        QTcpSocket socket;
        const std::optional<QHostAddress> address = parseIpv4(check.ip);
        if (address && ReceiverTextChannel::connectTo(socket, *address, kConnectWaitMs, nullptr,
                                                      ProtocolConstants::kTextChannelPort)) {
            LOG_DEBUG() << "start send password...";
            ReceiverTextChannel::sendCommand(socket,
                                             ReceiverTextCommand::checkPassword(check.password));
            const QString text = ReceiverTextChannel::readReply(
                socket, kReplyWaitMs, ReplyKind::Keyword, QStringLiteral("success"));
            LOG_DEBUG() << "password reply:" << (text.isEmpty() ? "none" : "received");
            if (text.contains(QLatin1String("success"))) {
                status = PasswordAccepted;
            }
        }
        socket.close();
    }

    // Queued to the dialog's thread, where the prompt number is compared and the widgets may be
    // changed. With the dialog as context, Qt drops the call if the dialog is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, check, status] { deliverStatus(check.id, status, check.password); },
        Qt::QueuedConnection);
    // Ends the thread's event loop. Without it finished would not be emitted, the worker would
    // stay listed and the destructor would wait without end.
    QThread::currentThread()->quit();
}

// Lets a result through only if it belongs to the current prompt. Both numbers are handled on the
// dialog's thread, so the comparison needs no lock.
void DialogPassword::deliverStatus(quint64 checkId, int status, const QString &password)
{
    if (checkId != m_promptGeneration) {
        LOG_DEBUG() << "password check status" << status << "of an abandoned prompt ignored";
        return;
    }
    if (status == PasswordAccepted) {
        // Stored before the signal, because the signal closes the dialog and emits deviceAnswered
        // before it returns, and a receiver may ask for the password then.
        m_acceptedPassword = password;
    }
    emit SignalNotifyStatus(status);
}

// Turns a status into a page or an end of the dialog. Both PasswordChecking from the OK button and
// the results from deliverStatus() arrive here; unknown values change nothing.
void DialogPassword::changeLayoutStatus(int status)
{
    switch (status) {
    case PasswordChecking:
        m_form->stackedWidget->setCurrentWidget(m_form->page_loading);
        break;
    case PasswordAccepted:
        m_form->stackedWidget->setCurrentWidget(m_form->page_input);
        accept();
        break;
    case PasswordRefused: {
        // A refused stored password was not typed by the user, so the empty field is shown at once
        // in place of the retry page. The flag is cleared, and the next refusal shows the retry
        // page.
        if (m_autoSubmitted) {
            m_autoSubmitted = false;
            focusEmptyField();
            showEmptyInput(false);
        } else {
            showRetry();
        }
        ConnectServerHelper *helper = ConnectServerHelper::instance();
        helper->setConnectFailedCountAdd();
        // Tested after the count was raised and the page chosen: at 4 the dialog stays open for
        // another try, at 5 it closes as rejected, which a device prompt reports as
        // deviceAnswered(false).
        if (helper->connectFailedCount() >= kFailedLimit) {
            reject();
        }
        break;
    }
    default:
        break;
    }
}
