/*
 * Turns the argument list into a CastArguments in one left-to-right pass that stops at the first
 * error, and supplies the help text. Checks that need the whole line, such as two password sources
 * or a missing address, run after that pass, and a password file is opened only then. Errors
 * travel in the result beside whatever was parsed so far, so a caller must look at the help flag
 * and the error before it uses the other fields.
 */
#include "tools/kivrun-cast/castarguments.h"

#include "core/ipv4text.h"

#include <QFile>
#include <QRegularExpression>

#include <cstdio>
#include <limits>

namespace
{

// The first line of the text, without its line ending.
QString firstLine(const QByteArray &bytes)
{
    QString text = QString::fromLocal8Bit(bytes);
    const int end = text.indexOf(QLatin1Char('\n'));
    if (end >= 0) {
        text.truncate(end);
    }
    // Works only after the cut above: "abc\r\nrest" is first "abc\r", then "abc". Spaces are kept,
    // as they may belong to the password.
    if (text.endsWith(QLatin1Char('\r'))) {
        text.chop(1);
    }
    return text;
}

// Reads at most a few kilobytes: a password file is one short line.
constexpr qint64 kPasswordFileLimit = 4096;

// Gives nullopt, with *error set, only when the open fails. An empty file gives an empty string
// that is present, which the caller counts as a given password.
std::optional<QString> readPasswordFile(const QString &path, QString *error)
{
    QFile file;
    bool opened = false;
    if (path == QLatin1String("-")) {
        // QFile does not own a FILE* handed to it, so stdin stays open when file is destroyed.
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        file.setFileName(path);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        *error =
            QStringLiteral("--password-file: cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return firstLine(file.read(kPasswordFileLimit));
}

// An X window id: decimal (a leading 0 too) or 0x hex, at most 32 bits, the
// width of an id on the wire (a larger one would be cut to another window).
// 0 when the text is none of these.
HWND windowIdOf(const QString &text)
{
    // The patterns refuse signs and blanks, which toULongLong alone would let through. \z, unlike
    // $, also refuses a trailing newline.
    static const QRegularExpression decimal(QStringLiteral("\\A[0-9]+\\z"));
    static const QRegularExpression hex(QStringLiteral("\\A0[xX][0-9a-fA-F]+\\z"));
    // Stays false when neither pattern matches, so such text shares the return of 0 with a number
    // too big for 64 bits.
    bool ok = false;
    qulonglong id = 0;
    if (decimal.match(text).hasMatch()) {
        // The fixed base 10 reads "010" as 10; base 0 would take it as octal 8.
        id = text.toULongLong(&ok, 10);
    } else if (hex.match(text).hasMatch()) {
        id = text.mid(2).toULongLong(&ok, 16);
    }
    // 4294967295 passes and 4294967296 does not.
    if (!ok || id > std::numeric_limits<quint32>::max()) {
        return 0;
    }
    return HWND(id);
}

} // namespace

CastArgumentsResult parseCastArguments(const QStringList &arguments)
{
    CastArgumentsResult result;
    CastArguments &a = result.arguments;
    std::optional<QString> passwordFile;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // see it again. The value may start with a dash: "--password -x" gives the password "-x".
        auto value = [&](QString *out) {
            if (i + 1 >= arguments.size()) {
                result.error = QStringLiteral("%1 wants a value").arg(arg);
                return false;
            }
            *out = arguments.at(++i);
            return true;
        };
        QString text;
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            // Later arguments are not looked at, so a mistake after --help goes unreported.
            a.help = true;
            return result;
        } else if (arg == QLatin1String("-v") || arg == QLatin1String("--verbose")) {
            a.verbose = true;
        } else if (arg == QLatin1String("--direct")) {
            a.direct = true;
        } else if (arg == QLatin1String("--window")) {
            if (!value(&text)) {
                return result;
            }
            a.window = windowIdOf(text);
            // 0 stands for the desktop in CastArguments, so "--window 0" is refused too instead of
            // casting the whole desktop.
            if (a.window == 0) {
                result.error = QStringLiteral("--window wants an X window id of at most 32 bits "
                                              "(decimal or 0x hex), got %1")
                                   .arg(text);
                return result;
            }
        } else if (arg == QLatin1String("--seconds")) {
            if (!value(&text)) {
                return result;
            }
            bool ok = false;
            a.seconds = text.toInt(&ok);
            // toInt clears ok for text that is no number and for overflow, such as 2147483648. 0
            // is refused because the field uses it for "until stopped".
            if (!ok || a.seconds < 1) {
                // The user's text goes in last, so a "%1" inside it is not taken for a
                // placeholder.
                result.error = QStringLiteral("--seconds wants a whole number from 1 to %1, got %2")
                                   .arg(std::numeric_limits<int>::max())
                                   .arg(text);
                return result;
            }
        } else if (arg == QLatin1String("--password")) {
            if (!value(&text)) {
                return result;
            }
            a.password = text;
        } else if (arg == QLatin1String("--password-file")) {
            if (!value(&text)) {
                return result;
            }
            // Only noted here: standard input is not consumed if a later argument is wrong. When
            // the option is repeated, the last one wins.
            passwordFile = text;
        } else if (arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            result.error = QStringLiteral("unknown option %1").arg(arg);
            return result;
        } else if (a.ip.isEmpty()) {
            if (!parseIpv4(arg)) {
                result.error = QStringLiteral("not an IPv4 address: %1").arg(arg);
                return result;
            }
            // Keeps the parsed address written back as text, not the typed form. A filled ip also
            // marks the address as seen, which sends a second one to the error below.
            a.ip = parseIpv4(arg)->toString();
        } else {
            result.error = QStringLiteral("one receiver address only, got %1 as well").arg(arg);
            return result;
        }
    }
    // Tests presence, not content: an empty --password still conflicts with a file, in either
    // order.
    if (a.password && passwordFile) {
        result.error = QStringLiteral("--password and --password-file: give one of them");
        return result;
    }
    if (passwordFile) {
        // On failure the error text is already in the result.
        a.password = readPasswordFile(*passwordFile, &result.error);
        if (!a.password) {
            return result;
        }
    }
    if (a.ip.isEmpty()) {
        result.error = QStringLiteral("no receiver address given (see --help)");
    }
    return result;
}

QString castUsageText()
{
    // The --seconds limit and the exit statuses are written out by hand here; change them together
    // with the parser's check and CastExitStatus.
    return QStringLiteral(
        "usage: kivrun-cast [options] <receiver-ip>\n"
        "\n"
        "Connects to the receiver as the client does and casts the whole desktop,\n"
        "or one window, until Ctrl-C, --seconds, or the receiver stops it.\n"
        "\n"
        "options:\n"
        "  --window ID           cast the X window ID (decimal or 0x hex) instead of\n"
        "                        the desktop\n"
        "  --password TEXT       the receiver's password; other local users can see\n"
        "                        it in the process list, prefer --password-file\n"
        "  --password-file FILE  read the password from the first line of FILE\n"
        "                        (- reads standard input)\n"
        "  --seconds N           stop the cast after N seconds (1 to 2147483647)\n"
        "  --direct              skip the connection step and open the session on\n"
        "                        the default ports\n"
        "  -v, --verbose         echo the log to standard error\n"
        "  -h, --help            show this text\n"
        "\n"
        "Without --password or --password-file, a receiver that asks for a password\n"
        "is answered from a prompt when standard input is a terminal. Passwords are\n"
        "sent in upper case, as the client's password dialog sends them.\n"
        "\n"
        "The log goes to kivrun-cast.txt beside the client's log\n"
        "(~/.local/share/Kivrun/Kivrun/).\n"
        "\n"
        "exit status:\n"
        "    0  stopped: Ctrl-C, --seconds, the receiver's stop, or the window closed\n"
        "    1  the cast failed after it had started (connection lost, video)\n"
        "    2  a wrong argument, or no display\n"
        "    3  the receiver refused the connection\n"
        "    4  the receiver did not answer in time, or only with a cast mode\n"
        "       this tool does not know\n"
        "    5  the address answered, but not as a receiver\n"
        "    6  a password is needed and was not given (or is empty), or it was\n"
        "       refused\n"
        "    7  casting is switched off on the receiver\n"
        "    8  the receiver denied the cast request\n"
        "    9  the cast request got no answer\n"
        "   10  the session-control connection failed\n"
        "  130  interrupted before the cast started\n");
}
