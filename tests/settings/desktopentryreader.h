/*
 * Turns a launcher file into a plain value that a test can inspect. read() loads the file, keeps
 * its raw lines and group headers, and collects the keys of the one group it cares about. Each
 * value goes through unescape() before it is stored, and the stored Exec value is then handed to
 * splitExec(), so string escapes are undone before percent codes and quotes are interpreted. A
 * failed open shows in ok, a bad command line only in execMalformed.
 */
#pragma once

#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

// Reads a launcher back the way a desktop does: the keys of its
// [Desktop Entry] group with string escapes undone, and Exec split into its
// arguments (field-code "%%" first, then the double-quote rules).
struct DesktopEntry {
    bool ok = false;
    QStringList groups;
    QMap<QString, QString> values;
    QStringList lines; // the raw lines of the file
    // When execMalformed is true this may still hold the arguments finished before the fault, so
    // look at that flag first.
    QStringList execArguments;
    bool execMalformed = false;

    static QString unescape(const QString &value)
    {
        QString out;
        for (int i = 0; i < value.size(); ++i) {
            const QChar c = value.at(i);
            // A backslash at the very end has nothing to escape and is kept as it stands.
            if (c != QLatin1Char('\\') || i + 1 == value.size()) {
                out += c;
                continue;
            }
            const QChar n = value.at(++i);
            switch (n.unicode()) {
            case 's':
                out += QLatin1Char(' ');
                break;
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 't':
                out += QLatin1Char('\t');
                break;
            case 'r':
                out += QLatin1Char('\r');
                break;
            case '\\':
                out += QLatin1Char('\\');
                break;
            default:
                // An unknown escape keeps both characters, so a backslash before a quote or a
                // dollar sign survives for splitExec() to judge.
                out += QLatin1Char('\\');
                out += n;
            }
        }
        return out;
    }

    // False when a quote is not closed or a bare '%' or reserved escape is met.
    static bool splitExec(const QString &exec, QStringList *arguments)
    {
        QString expanded;
        for (int i = 0; i < exec.size(); ++i) {
            if (exec.at(i) != QLatin1Char('%')) {
                expanded += exec.at(i);
                continue;
            }
            if (i + 1 == exec.size() || exec.at(i + 1) != QLatin1Char('%')) {
                return false; // a field code: the launcher has none
            }
            expanded += QLatin1Char('%');
            ++i;
        }
        QString current;
        bool inArgument = false;
        for (int i = 0; i < expanded.size(); ++i) {
            const QChar c = expanded.at(i);
            // A run of spaces ends at most one argument, so doubled, leading or trailing spaces
            // add no empty ones.
            if (c == QLatin1Char(' ')) {
                if (inArgument) {
                    arguments->append(current);
                    current.clear();
                    inArgument = false;
                }
                continue;
            }
            if (c != QLatin1Char('"')) {
                current += c;
                inArgument = true;
                continue;
            }
            // Set at the opening quote, so that "" still yields an empty argument. Text touching
            // the quotes joins the same argument: a"b c"d gives the single argument ab cd.
            inArgument = true;
            for (++i;; ++i) {
                if (i >= expanded.size()) {
                    return false;
                }
                const QChar q = expanded.at(i);
                if (q == QLatin1Char('"')) {
                    break;
                }
                if (q == QLatin1Char('\\')) {
                    if (i + 1 >= expanded.size() ||
                        !QStringLiteral("\"`$\\").contains(expanded.at(i + 1))) {
                        return false;
                    }
                    current += expanded.at(++i);
                    continue;
                }
                current += q;
            }
        }
        if (inArgument) {
            arguments->append(current);
        }
        return true;
    }

    static DesktopEntry read(const QString &path)
    {
        DesktopEntry entry;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return entry;
        }
        const QString text = QString::fromUtf8(file.readAll());
        entry.lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QString group;
        for (const QString &line : entry.lines) {
            if (line.startsWith(QLatin1Char('['))) {
                group = line;
                entry.groups << line;
                continue;
            }
            const int eq = line.indexOf(QLatin1Char('='));
            if (group != QLatin1String("[Desktop Entry]") || eq <= 0) {
                continue;
            }
            // The key ends at the first '=', so further ones stay in the value. A repeated key
            // keeps its last value.
            entry.values.insert(line.left(eq), unescape(line.mid(eq + 1)));
        }
        // Without an Exec key this splits an empty string, which gives no arguments and does not
        // count as malformed.
        entry.execMalformed =
            !splitExec(entry.values.value(QStringLiteral("Exec")), &entry.execArguments);
        entry.ok = true;
        return entry;
    }
};
