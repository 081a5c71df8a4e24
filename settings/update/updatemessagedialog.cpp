/*
 * Shows a version offer and turns the user's answer into signals or an exit. Slot_EventNewVersion
 * parses the raw reply, drops a skipped version, decodes the notes and brings the window up. The
 * button slots hide the window and then emit, leaving the download and the main window to whoever
 * is connected; hiding sends no close event, so only closing the window calls m_quit.
 */
#include "settings/update/updatemessagedialog.h"

#include "core/loghub.h"
#include "core/screenmetrics.h"
#include "settings/update/logdebugf.h"
#include "settings/update/skipversion.h"
#include "settings/update/versionreply.h"
#include "uikit/formhelpers.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

using FormHelpers::named;

UpdateMessageDialog::UpdateMessageDialog(QWidget *parent)
    : QDialog(parent), m_quit([](int code) { QCoreApplication::exit(code); })
{
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setObjectName(QStringLiteral("UpdateMessageDialog"));
    resize(400, 300);
    const QFont font(QStringLiteral("微软雅黑"));

    auto *grid = named(new QGridLayout(this), "gridLayout");
    grid->setContentsMargins(6, 6, 6, 6);
    auto *column = named(new QVBoxLayout(), "verticalLayout");
    column->setSpacing(6);
    m_content = named(new QTextEdit(this), "updateContentLable");
    m_content->setReadOnly(true);
    m_content->setFont(font);
    column->addWidget(m_content);
    auto *buttons = named(new QHBoxLayout(), "horizontalLayout");
    buttons->setSpacing(20);
    buttons->setContentsMargins(20, 0, 20, 0);
    m_ok = named(new QPushButton(tr("Upgrade"), this), "BtnOk");
    m_ok->setFont(font);
    m_cancel = named(new QPushButton(tr("Cancel"), this), "BtnCancel");
    m_cancel->setFont(font);
    m_ignore = named(new QPushButton(tr("Ignore"), this), "BtnIgnore");
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ignore);
    column->addLayout(buttons);
    FormHelpers::setStretches(column, {5, 1});
    grid->addLayout(column, 0, 0);

    // These connections alone join the buttons to their slots; this constructor makes none by
    // object name, despite the on_..._clicked naming.
    connect(m_ok, &QPushButton::clicked, this, &UpdateMessageDialog::on_BtnOk_clicked);
    connect(m_cancel, &QPushButton::clicked, this, &UpdateMessageDialog::on_BtnCancel_clicked);
    connect(m_ignore, &QPushButton::clicked, this, &UpdateMessageDialog::on_BtnIgnore_clicked);

    setWindowTitle(tr("updateTip"));
    // The fixed size replaces the resize above: a primary screen 1920 pixels wide gives 480 by
    // 360.
    const int width = ScreenMetrics::primaryScreenGeometry().width() / 4;
    setFixedSize(width, width * 3 / 4);
}

void UpdateMessageDialog::Slot_EventNewVersion(QByteArray reply)
{
    LOG_INFO().noquote() << "Update Result: " + QString::fromUtf8(reply);
    const VersionReply parsed = VersionReply::parse(reply);
    if (!parsed.isObject) {
        return;
    }
    const int skipVersion = readSkipVersionNumber();
    m_versionCode = parsed.versionCode;
    LOG_INFO().noquote() << QString::asprintf("VersionCode: %d  skipVersionCode: %d forceUpdate:%d",
                                              m_versionCode, skipVersion,
                                              parsed.forceUpdate ? 1 : 0);
    // readSkipVersionNumber gives 0 when nothing is stored, and a versionCode that is not a
    // decimal number also parses to 0, so such a reply opens no prompt.
    if (m_versionCode == skipVersion) {
        return;
    }
    const QByteArray utf8 = parsed.updateInfo.toUtf8();
    logDebugf("utf8 : %s, updateInfo %s", utf8.constData(), utf8.constData());
    // Servers send the notes %XX-escaped; what they encode is UTF-8.
    QByteArray decoded = QByteArray::fromPercentEncoding(utf8);
    // A %00 in the notes decodes to a zero byte; the text ends there, so "abc%00def" shows as
    // "abc".
    const int nul = decoded.indexOf('\0');
    if (nul >= 0) {
        decoded.truncate(nul);
    }
    const QString text = QString::fromUtf8(decoded);
    // Plain notes go through setPlainText because HTML would fold their line breaks into spaces.
    if (Qt::mightBeRichText(text)) {
        m_content->setHtml(text);
    } else {
        m_content->setPlainText(text);
    }
    // The skipped version is never stored through the prompt: Ignore is not offered.
    m_ignore->hide();
    show();
    raise();
    activateWindow();
}

void UpdateMessageDialog::on_BtnOk_clicked()
{
    hide();
    emit EventdownLoadVersion();
}

void UpdateMessageDialog::on_BtnCancel_clicked()
{
    hide();
    emit EventCancel();
}

void UpdateMessageDialog::on_BtnIgnore_clicked()
{
    hide();
    writeSkipVersionNumber(m_versionCode);
    emit EventIgnore();
}

void UpdateMessageDialog::closeEvent(QCloseEvent *event)
{
    // EventCancel is not emitted here, so the main window is not brought back; m_quit ends the
    // event loop instead.
    event->accept();
    m_quit(0);
}
