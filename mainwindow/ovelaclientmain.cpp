#include "mainwindow/ovelaclientmain.h"

#include "core/ipv4text.h"
#include "core/loghub.h"
#include "core/secrettext.h"
#include "core/startupservices.h"

#include <QLabel>
#include <QTimer>

namespace
{
constexpr int kDesignWidth = 960;
constexpr int kDesignHeight = 600;
constexpr int kStartConnectDelayMs = 100;
constexpr int kInstanceConnectDelayMs = 1000;
} // namespace

OvelaClientMain::OvelaClientMain(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Kivrun"));
    m_page = new QLabel(tr("Searching for receivers..."), this);
    m_page->setAlignment(Qt::AlignCenter);
    m_page->setTextFormat(Qt::PlainText);
    setCentralWidget(m_page);
    resize(kDesignWidth, kDesignHeight);
    logFirewallRule();
}

OvelaClientMain::~OvelaClientMain() = default;

void OvelaClientMain::readLaunchArgument(const QString &argument)
{
    if (isValidIp(argument)) {
        m_launch.targetIp = argument.trimmed();
    }
    const QString word = argument.toLower();
    if (word == QLatin1String("tvmirror")) {
        m_launch.launchMode = 2;
    } else if (word == QLatin1String("shareextendscreen")) {
        m_launch.launchMode = 3;
    } else if (word == QLatin1String("sharescreen")) {
        m_launch.launchMode = 1;
    } else if (word == QLatin1String("shareapp")) {
        m_launch.launchMode = 4;
    } else if (word == QLatin1String("sharefile")) {
        m_launch.launchMode = 5;
    } else if (word == QLatin1String("byomactivation")) {
        m_launch.launchMode = 6;
    } else if (word == QLatin1String("shortcut")) {
        m_launch.fromShortcut = true;
    } else if (word.startsWith(QLatin1String("pin:"))) {
        m_launch.pin = argument.mid(argument.indexOf(QLatin1Char(':')) + 1);
    }
}

void OvelaClientMain::dealStartArgs(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromUtf8(argv[i]);
        LOG_INFO() << " i:::" << i << redactPinArguments(argument);
        readLaunchArgument(argument);
    }
    if (!m_launch.targetIp.isEmpty()) {
        m_page->setText(tr("Connecting..."));
    }
    QTimer::singleShot(kStartConnectDelayMs, this, [this] { connectToTargetOrLast(); });
}

void OvelaClientMain::dealInstanceMessage(const QString &text)
{
    m_launch = ShortcutInfor{};
    const QStringList pieces = text.split(QStringLiteral("&&"));
    for (int i = 0; i < pieces.size(); ++i) {
        LOG_INFO() << " i:::" << i << redactPinArguments(pieces.at(i));
        readLaunchArgument(pieces.at(i));
    }
    QTimer::singleShot(kInstanceConnectDelayMs, this, [this] { connectToTargetOrLast(); });
}

void OvelaClientMain::connectToTargetOrLast()
{
    emit connectRequested(m_launch.targetIp);
}
