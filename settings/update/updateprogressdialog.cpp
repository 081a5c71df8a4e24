/*
 * Displays the state of a package's download and check, driven by slots that the update signals
 * call. EventDownloadStart resets and shows the window, EventDownloadProgress moves the bar, and
 * the later slots only change the label or log. Cancel, Escape and a window close all end in
 * on_buttonBox_clicked, which calls m_quit and leaves the window visible.
 */
#include "settings/update/updateprogressdialog.h"

#include "core/screenmetrics.h"
#include "settings/update/logdebugf.h"
#include "uikit/formhelpers.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>

using FormHelpers::named;

UpdateProgressDialog::UpdateProgressDialog(QWidget *parent)
    : QDialog(parent), m_quit([](int code) { QCoreApplication::exit(code); })
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowStaysOnTopHint);
    setObjectName(QStringLiteral("UpdateProgressDialog"));
    resize(321, 103);
    const QFont font(QStringLiteral("微软雅黑"));

    auto *grid = named(new QGridLayout(this), "gridLayout");
    m_label = named(new QLabel(this), "progressLable");
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFont(font);
    m_progressBar = named(new QProgressBar(this), "progressBar");
    m_progressBar->setAlignment(Qt::AlignCenter);
    m_progressBar->setFont(font);
    m_progressBar->setValue(0);
    m_buttonBox = named(new QDialogButtonBox(this), "buttonBox");
    m_buttonBox->setOrientation(Qt::Horizontal);
    m_buttonBox->setStandardButtons(QDialogButtonBox::Cancel);
    m_buttonBox->setFont(font);
    grid->addWidget(m_label, 0, 0);
    grid->addWidget(m_progressBar, 1, 0);
    grid->addWidget(m_buttonBox, 2, 0);
    setWindowTitle(tr("Dialog"));
    // Cancel ends the client through the clicked signal alone: its rejected
    // signal would only hide the window.
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Cancel is the only button in the box, so the slot needs no look at its argument, and reject
    // and closeEvent can pass null.
    connect(m_buttonBox, &QDialogButtonBox::clicked, this,
            &UpdateProgressDialog::on_buttonBox_clicked);

    // button() finds Cancel only because setStandardButtons has already added it; asked earlier it
    // would return null.
    m_buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    const int width = ScreenMetrics::primaryScreenGeometry().width();
    setFixedSize(width / 4, width / 12);
}

QString UpdateProgressDialog::formatSize(qint64 bytes)
{
    static const char *const kUnits[] = {"%L1 Bytes", "%L1 KB", "%L1 MB", "%L1 GB"};
    int step = 0;
    qint64 value = bytes;
    double scaled = 0;
    // Dividing goes on while a whole 1024 remains and a larger unit exists. 1048575 bytes become
    // 1023.999 KB, the truncated 1023 stops the loop, and two decimals show it as 1,024.00 KB.
    while (step < 3 && value / 1024 > 0) {
        scaled = double(value) / 1024.0;
        value = qint64(scaled);
        ++step;
    }
    if (step == 0) {
        return QString::fromLatin1(kUnits[0]).arg(value);
    }
    return QString::fromLatin1(kUnits[step]).arg(scaled, 0, 'f', 2);
}

void UpdateProgressDialog::EventDownloadStart()
{
    logDebugf("UpdateProgressDialog show");
    m_label->setText(tr("Updating"));
    // An earlier download without a known length may have left the bar in the busy range 0 to 0,
    // so the range is restored before the value.
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    show();
}

void UpdateProgressDialog::EventDownloadProgress(qint64 received, qint64 total)
{
    m_label->setText(tr("Updating") + QLatin1Char('(') + formatSize(received) + QLatin1Char('/') +
                     formatSize(total) + QLatin1Char(')'));
    if (total <= 0) {
        // No length from the server: a busy bar instead of a share.
        m_progressBar->setRange(0, 0);
        return;
    }
    m_progressBar->setRange(0, 100);
    // Truncated like the 64-bit product, without its overflow for huge sizes.
    const double share = double(received) * 100.0 / double(total);
    // 999 of 1000 bytes give 99.9, which the cast cuts to 99; the bound keeps a count beyond total
    // at 100.
    m_progressBar->setValue(int(qBound(0.0, share, 100.0)));
}

void UpdateProgressDialog::EventCheckingFile()
{
    m_label->setText(tr("CheckingFile"));
}

void UpdateProgressDialog::EventCheckingFileFailed()
{
    m_label->setText(tr("CheckingFileFailed"));
}

void UpdateProgressDialog::EventDownloadError()
{
    m_label->setText(tr("DownloadError"));
}

void UpdateProgressDialog::EventDownloadFinish(QString)
{
    logDebugf("UpdateProgressDialog EventDownloadFinish");
}

void UpdateProgressDialog::on_buttonBox_clicked(QAbstractButton *)
{
    logDebugf("UpdateProgressDialog closeEvent");
    m_quit(0);
}

void UpdateProgressDialog::reject()
{
    // The window stays until the client has ended, as after Cancel.
    on_buttonBox_clicked(nullptr);
}

void UpdateProgressDialog::closeEvent(QCloseEvent *event)
{
    // The event is ignored so the window stays, and QDialog::closeEvent is not called, since it
    // would reach reject and so call m_quit a second time.
    event->ignore();
    on_buttonBox_clicked(nullptr);
}
