#include "core/settingsfilescreen.h"

#include "core/loghub.h"

#include <QFile>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

namespace SettingsFileScreen
{
namespace
{

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// One logical line as Qt's reader splits the file: leading blanks and lines
// skipped; a line break inside quotes or after a backslash continues it; an
// unquoted ';' ends it (what follows is a comment); equals is the first
// unquoted '=', or -1.
struct Line {
    int start = 0;
    int end = 0;
    int equals = -1;
};

bool nextLine(const QByteArray &data, int &position, Line &line)
{
    const int size = data.size();
    int start = position;
    while (start < size && isSpace(data.at(start))) {
        ++start;
    }
    bool inQuotes = false;
    line.equals = -1;
    int i = start;
    while (i < size) {
        const char c = data.at(i++);
        if (c == '=') {
            if (!inQuotes && line.equals == -1) {
                line.equals = i - 1;
            }
        } else if (isLineEnd(c)) {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char escaped = data.at(i++);
                if (i < size) {
                    const char after = data.at(i);
                    if ((escaped == '\n' && after == '\r') || (escaped == '\r' && after == '\n')) {
                        ++i;
                    }
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            if (i == start + 1) {
                while (i < size && !isLineEnd(data.at(i))) {
                    ++i;
                }
                while (i < size && isSpace(data.at(i))) {
                    ++i;
                }
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    position = i;
    line.start = start;
    line.end = i;
    return i > start;
}

void chopTrailingSpaces(QString &text, int limit)
{
    int n = text.size();
    while (n > limit &&
           (text.at(n - 1) == QLatin1Char(' ') || text.at(n - 1) == QLatin1Char('\t'))) {
        --n;
    }
    text.truncate(n);
}

// A value's text as Qt's reader unescapes it: the pieces of a list when it
// holds unquoted commas, else the one text.
QStringList unescapedValue(const QByteArray &data, int from, int to)
{
    static const char escapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                      {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                      {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    QStringList pieces;
    QString text;
    bool inQuotes = false;
    bool quoted = false;
    int i = from;
    const auto skipSpaces = [&] {
        while (i < to && (data.at(i) == ' ' || data.at(i) == '\t')) {
            ++i;
        }
    };
    skipSpaces();
    int chopLimit = 0;
    while (i < to) {
        const char c = data.at(i);
        if (c == '\\') {
            if (++i >= to) {
                break;
            }
            const char e = data.at(i++);
            bool done = false;
            for (const auto &escape : escapes) {
                if (e == escape[0]) {
                    text += QLatin1Char(escape[1]);
                    done = true;
                    break;
                }
            }
            if (done) {
                chopLimit = text.size();
                continue;
            }
            if (e == 'x' || (e >= '0' && e <= '7')) {
                const bool hex = e == 'x';
                const QByteArray digits = hex ? "0123456789abcdef" : "01234567";
                uint value = hex ? 0 : uint(e - '0');
                bool any = !hex;
                while (i < to) {
                    const int digit = digits.indexOf(char(
                        hex ? QChar::toLower(uint(uchar(data.at(i)))) : uint(uchar(data.at(i)))));
                    if (digit < 0) {
                        break;
                    }
                    value = value * (hex ? 16u : 8u) + uint(digit);
                    any = true;
                    ++i;
                }
                if (any) {
                    text += QChar(ushort(value));
                }
            } else if (isLineEnd(e) && i < to) {
                const char after = data.at(i);
                if (isLineEnd(after) && after != e) {
                    ++i;
                }
            }
            chopLimit = text.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipSpaces();
            }
        } else if (c == ',' && !inQuotes) {
            if (!quoted) {
                chopTrailingSpaces(text, chopLimit);
            }
            pieces.append(text);
            text.clear();
            chopLimit = 0;
            quoted = false;
            ++i;
            skipSpaces();
        } else {
            int j = i + 1;
            while (j < to && data.at(j) != '\\' && data.at(j) != '"' && data.at(j) != ',') {
                ++j;
            }
            for (int k = i; k < j; ++k) {
                text += QLatin1Char(data.at(k));
            }
            i = j;
        }
    }
    if (!quoted) {
        chopTrailingSpaces(text, chopLimit);
    }
    pieces.append(text);
    return pieces;
}

bool isDeserialised(const QString &text)
{
    return (text.startsWith(QLatin1String("@Variant(")) ||
            text.startsWith(QLatin1String("@DateTime("))) &&
           text.endsWith(QLatin1Char(')'));
}

QString keyText(const QByteArray &data, int from, int to)
{
    while (to > from && (data.at(to - 1) == ' ' || data.at(to - 1) == '\t')) {
        --to;
    }
    return QString::fromLatin1(data.mid(from, to - from));
}

QMutex s_loggedMutex;
QSet<QString> s_logged; // files already named as unreadable

} // namespace

QList<Finding> deserialisedValues(const QByteArray &bytes)
{
    QList<Finding> findings;
    int position = bytes.startsWith("\xef\xbb\xbf") ? 3 : 0;
    QString section;
    Line line;
    while (nextLine(bytes, position, line)) {
        if (bytes.at(line.start) == '[') {
            const int close = bytes.indexOf(']', line.start);
            const int end = close < 0 || close >= line.end ? line.end : close;
            section = QString::fromLatin1(bytes.mid(line.start + 1, end - line.start - 1));
            continue;
        }
        if (line.equals < 0) {
            continue;
        }
        const QStringList pieces = unescapedValue(bytes, line.equals + 1, line.end);
        if (std::any_of(pieces.cbegin(), pieces.cend(), isDeserialised)) {
            QString key = keyText(bytes, line.start, line.equals);
            if (!section.isEmpty() && section.compare(QLatin1String("General"))) {
                key.prepend(section + QLatin1Char('/'));
            }
            findings.append({line.start, line.end - line.start, key});
        }
    }
    return findings;
}

bool clear(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return true; // QSettings reads nothing from it either
    }
    QByteArray bytes = file.readAll();
    file.close();
    if (deserialisedValues(bytes).isEmpty()) {
        return true;
    }
    // Under QSettings' own write lock, so no write of another copy comes
    // between the read and the rewrite.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.tryLock(5000);
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        file.close();
    }
    const QList<Finding> findings = deserialisedValues(bytes);
    if (findings.isEmpty()) {
        return true;
    }
    QStringList keys;
    for (auto it = findings.crbegin(); it != findings.crend(); ++it) {
        bytes.remove(it->start, it->length);
        keys.prepend(it->key);
    }
    QSaveFile rewritten(path);
    rewritten.setDirectWriteFallback(true); // a file in a folder we may not write
    const bool saved = rewritten.open(QIODevice::WriteOnly) &&
                       rewritten.write(bytes) == bytes.size() && rewritten.commit();
    QMutexLocker locker(&s_loggedMutex);
    if (saved) {
        s_logged.remove(path);
        LOG_WARN().noquote() << QStringLiteral("settings: %1 held values that cannot be read (%2); "
                                               "they were taken out and read as absent")
                                    .arg(path, keys.join(QStringLiteral(", ")));
        return true;
    }
    if (!s_logged.contains(path)) {
        s_logged.insert(path);
        LOG_WARN().noquote() << QStringLiteral("settings: %1 holds values that cannot be read (%2) "
                                               "and cannot be rewritten; it is not read")
                                    .arg(path, keys.join(QStringLiteral(", ")));
    }
    return false;
}

} // namespace SettingsFileScreen
