#include "localservers/dialogcheckport.h"

#include "ui_dialogcheckport.h"

#include "core/loghub.h"
#include "localservers/checkportusable.h"
#include "platform/processtable.h"
#include "uikit/dialogcard.h"

#include <QHostAddress>
#include <QPainter>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

namespace
{

constexpr double kScreenFactor = 0.182;
constexpr int kDesignWidth = 350;
constexpr int kDesignHeight = 200;
constexpr int kDesignFontPixels = 16;
constexpr int kConnectTimeoutMs = 2000;

// The receiver programs that hold the ports, in the order they are ended.
const char *const kReceiverPrograms[] = {"OvelaPro.exe", "Polvar Pro.exe", "Melko.exe",
                                         "OvelaServer.exe"};

// The stop request the receiver service understands: no line end.
const QByteArray kStopRequest = R"({"stopRunning":"N"})";

} // namespace

DialogCheckPort::DialogCheckPort(QWidget *parent)
    : QDialog(parent), ui(new Ui_DialogCheckPort), m_ownProcessId(quint32(getpid()))
{
    ui->setupUi(this);
    DialogCard::setCardWindow(this);
    applySizeRule();
    ui->stackedWidget->setCurrentWidget(ui->page_close_sever);
    connect(&m_retryTimer, &QTimer::timeout, this, &DialogCheckPort::checkPort);
    // However the dialog ends (a button, Escape, a close), no retry may
    // accept it afterwards.
    connect(this, &QDialog::finished, &m_retryTimer, &QTimer::stop);
}

DialogCheckPort::~DialogCheckPort()
{
    // The thread runs one of our slots: let its send (bounded by the connect
    // time-out) finish before the object goes.
    if (m_stopRequestThread) {
        m_stopRequestThread->wait();
    }
    delete ui;
}

void DialogCheckPort::applySizeRule()
{
    DialogCard::applyShape(
        this, {kScreenFactor, kDesignWidth, kDesignWidth, kDesignHeight, kDesignFontPixels},
        {ui->label_msg, ui->btn_ok, ui->btn_cancel, ui->label_request_msg, ui->btn_cancel_request});
}

void DialogCheckPort::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    DialogCard::paint(this, painter);
}

void DialogCheckPort::openCheck()
{
    ui->stackedWidget->setCurrentWidget(ui->page_close_sever);
    // Modal, but the caller's loop runs on (its receivers are heard).
    setModal(true);
    show();
}

void DialogCheckPort::giveUp()
{
    m_retryTimer.stop();
    reject();
}

void DialogCheckPort::on_btn_cancel_clicked()
{
    giveUp();
}

void DialogCheckPort::on_btn_cancel_request_clicked()
{
    giveUp();
}

void DialogCheckPort::on_btn_ok_clicked()
{
    for (const char *name : kReceiverPrograms) {
        ProcessTable::endFirstByExeName(QString::fromUtf8(name), pid_t(m_ownProcessId),
                                        kEndProcessWaitMs);
    }

    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("kv-port-stop"));
    connect(thread, &QThread::started, this, &DialogCheckPort::doSendeStopRunMsg,
            Qt::DirectConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_stopRequestThread = thread;
    thread->start(QThread::InheritPriority);

    ui->stackedWidget->setCurrentWidget(ui->page_check_port);
    if (checkPortAvailable()) {
        accept();
        return;
    }
    m_retryTimer.start(kRetryIntervalMs);
}

bool DialogCheckPort::checkPortAvailable()
{
    return checkPortUsable(kSessionControlPort, m_ownProcessId) &&
           checkPortUsable(kVideoPort, m_ownProcessId);
}

void DialogCheckPort::checkPort()
{
    if (checkPortAvailable()) {
        m_retryTimer.stop();
        accept();
    }
}

void DialogCheckPort::doSendeStopRunMsg()
{
    LOG_DEBUG() << "DialogCheckPort::doSendeStopRunMsg";
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), kStopRequestPort);
        if (socket.waitForConnected(kConnectTimeoutMs)) {
            socket.write(kStopRequest);
            socket.flush();
            if (socket.bytesToWrite() > 0) {
                socket.waitForBytesWritten(kConnectTimeoutMs);
            }
        }
        socket.close();
    }
    // Nothing else runs on this thread: end it (its event loop returns at
    // once) so that it deletes itself.
    QThread::currentThread()->quit();
}
