/*
 * Takes values that QSettings would deserialise out of an INI file before QSettings opens it.
 * clear() is the gate: it reads the bytes with readRegularFile() and lets deserialisedValues()
 * walk them through nextLine() and unescapedValue(), which follow Qt's reader. When something is
 * found, it reads and searches again under the lock file, and withoutFindings() yields the bytes
 * to write back. Findings are offsets into the bytes they were found in, so both steps need the
 * same array. After a false the caller must not open the file.
 */
#include "core/settingsfilescreen.h"

#include "core/loghub.h"

#include <QFile>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <QSet>
#include <QStringList>
#include <QTextCodec>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // Offsets into the data; end is one past the line's last byte, at its line end, its ';' or the
    // end of the data.
    int start = 0;
    int end = 0;
    int equals = -1;
};

// Moves position to the end of the line found. In "a=1;x\nb=2" the first call gives bytes 0 to 3
// with equals 1; the second starts at the ';', skips the comment and gives 6 to 9 with equals 7.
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
            // Only the first '=' splits: "a=b=c" is key "a" with value "b=c".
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
            // The escaped byte is passed over unseen, so an escaped quote or ';' has no effect
            // here. A two-byte line end counts as one, or its second byte would end the line.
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
            // A ';' as the line's first byte makes a comment: it is skipped with the blanks behind
            // it, and the line starts anew after them.
            if (i == start + 1) {
                while (i < size && !isLineEnd(data.at(i))) {
                    ++i;
                }
                while (i < size && isSpace(data.at(i))) {
                    ++i;
                }
                start = i;
            } else if (!inQuotes) {
                // Leaves the ';' for the next call, which meets it as a first byte and skips the
                // comment.
                --i;
                break;
            }
        }
    }
    position = i;
    line.start = start;
    line.end = i;
    // A line found holds at least one byte, so callers may read data.at(line.start).
    return i > start;
}

// Blanks before limit stay because they came from an escape: in "a\x20  " the escaped blank is
// kept and the two plain ones go.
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
// holds unquoted commas, else the one text. Each literal piece (the bytes
// between escapes, quotes and commas) is decoded on its own, by codec, or as
// Latin-1 without one, as Qt does it.
QStringList unescapedValue(const QByteArray &data, int from, int to, QTextCodec *codec)
{
    static const char escapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                      {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                      {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    QStringList pieces;
    QString text;
    bool inQuotes = false;
    // A piece that held quotes is not chopped at its end, as blanks inside quotes count; those
    // right after a closing quote are skipped instead.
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
            // Digits are taken as long as they last and the result is cut to 16 bits: "\x41" and
            // "\101" both give "A". This matters for the test later, since "\x40Variant(" reads as
            // "@Variant(". A "\x" without digits adds nothing, nor does an unknown escape such as
            // "\q".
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
                // An escaped line break joins two lines and adds no text; "\r\n" or "\n\r" counts
                // as one break.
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
            // An unquoted comma ends the piece: "a , b" gives "a" and "b". The state starts
            // afresh, so quotes in one piece do not affect the next.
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
            // The first byte is taken without a look, because a comma inside quotes also arrives
            // here; it also makes sure that the loop moves on.
            int j = i + 1;
            while (j < to && data.at(j) != '\\' && data.at(j) != '"' && data.at(j) != ',') {
                ++j;
            }
            if (codec) {
                text += codec->toUnicode(data.constData() + i, j - i);
            } else {
                text += QLatin1String(data.constData() + i, j - i);
            }
            i = j;
        }
    }
    if (!quoted) {
        chopTrailingSpaces(text, chopLimit);
    }
    // The last piece is added even when empty, so the result has at least one entry.
    pieces.append(text);
    return pieces;
}

// These two forms are the ones QSettings restores through QDataStream. Without the closing bracket
// Qt takes the text as a plain string, so it does not count.
bool isDeserialised(const QString &text)
{
    return (text.startsWith(QLatin1String("@Variant(")) ||
            text.startsWith(QLatin1String("@DateTime("))) &&
           text.endsWith(QLatin1Char(')'));
}

bool anyDeserialised(const QStringList &pieces)
{
    return std::any_of(pieces.cbegin(), pieces.cend(), isDeserialised);
}

// Whether Qt deserialises the value in either of its readings. Without a
// byte above 0x7f both readings are the same.
bool isDeserialisedValue(const QByteArray &data, int from, int to)
{
    static QTextCodec *const utf8 = QTextCodec::codecForName("UTF-8");
    if (anyDeserialised(unescapedValue(data, from, to, nullptr))) {
        return true;
    }
    const bool ascii = std::all_of(data.constData() + from, data.constData() + to,
                                   [](char c) { return uchar(c) < 0x80; });
    return !ascii && anyDeserialised(unescapedValue(data, from, to, utf8));
}

// Drops the blanks before the '='. Percent escapes in the key stay as the file has them.
QString keyText(const QByteArray &data, int from, int to)
{
    while (to > from && (data.at(to - 1) == ' ' || data.at(to - 1) == '\t')) {
        --to;
    }
    return QString::fromLatin1(data.mid(from, to - from));
}

// "[ Audio ]" gives "Audio"; without a ']' on the line the name runs to the line's end. Keys under
// [General] have no section prefix in QSettings, hence the empty text.
QString sectionText(const QByteArray &data, const Line &line)
{
    const int close = data.indexOf(']', line.start);
    const int end = close < 0 || close >= line.end ? line.end : close;
    const QByteArray name = data.mid(line.start + 1, end - line.start - 1).trimmed();
    return name.compare("general", Qt::CaseInsensitive) == 0 ? QString()
                                                             : QString::fromLatin1(name);
}

// A key for the log: what a file holds may be long or hold anything.
QString printableKey(const QString &key)
{
    constexpr int kKeyChars = 40;
    // Cutting comes first, so only the characters that are shown get checked. A line break in a
    // key becomes '?' and cannot split the log line.
    QString text = key.left(kKeyChars);
    for (QChar &c : text) {
        if (!c.isPrint()) {
            c = QLatin1Char('?');
        }
    }
    return key.size() > kKeyChars ? text + QStringLiteral("...") : text;
}

// A few keys by name, the rest as a count.
QString keyList(const QList<Finding> &findings)
{
    constexpr int kNamedKeys = 5;
    QStringList names;
    for (int i = 0; i < findings.size() && i < kNamedKeys; ++i) {
        names.append(printableKey(findings.at(i).key));
    }
    // Seven findings give five names and " and 2 more".
    QString text = names.join(QStringLiteral(", "));
    if (findings.size() > kNamedKeys) {
        text += QStringLiteral(" and %1 more").arg(findings.size() - kNamedKeys);
    }
    return text;
}

} // namespace

// Bytes are filled only with the result Read and are empty otherwise. Absent also covers a file
// that is there but cannot be looked up or opened.
FileRead readRegularFile(const QString &path, QByteArray *bytes)
{
    bytes->clear();
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    // stat() follows symbolic links, so a link to a regular file is accepted.
    if (::stat(name.constData(), &info) != 0) {
        return FileRead::Absent;
    }
    if (!S_ISREG(info.st_mode)) {
        return FileRead::NotRegular;
    }
    // O_NONBLOCK keeps open() from waiting for a writer if the name now leads to a pipe, O_NOCTTY
    // keeps a terminal from becoming the process's own, and O_CLOEXEC keeps the descriptor from
    // programs started later.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return FileRead::Absent;
    }
    // The name may have been pointed elsewhere since the first look.
    FileRead result = FileRead::Read;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result = FileRead::NotRegular;
    } else if (info.st_size > kMaximumFileBytes) {
        result = FileRead::TooLarge;
    } else {
        // The size was checked just above, so it fits the int and bounds the memory taken.
        bytes->resize(int(info.st_size));
        int done = 0;
        while (done < bytes->size()) {
            const ssize_t n = ::read(fd, bytes->data() + done, size_t(bytes->size() - done));
            // A signal interrupted the read before any byte came; it is simply tried again.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += int(n);
        }
        // A file that shrank since fstat() ends early; the unfilled rest of the buffer must not
        // pass as content.
        bytes->truncate(done);
    }
    ::close(fd);
    return result;
}

namespace
{

QMutex s_loggedMutex;
QSet<QString> s_logged; // files already named as not read

// clear() runs before each read and write of a setting, so one bad file would otherwise fill the
// log. One line per path, whatever the reason, until a successful rewrite removes the path from
// the set.
void logOnce(const QString &path, const QString &text)
{
    QMutexLocker locker(&s_loggedMutex);
    if (!s_logged.contains(path)) {
        s_logged.insert(path);
        LOG_WARN().noquote() << text;
    }
}

} // namespace

// Returns the findings in file order and without overlap, which withoutFindings() depends on. In
// "a=1\n  b=@Variant(x)\nc=2" the finding starts at 4 and is 16 bytes long, leaving "a=1\nc=2".
QList<Finding> deserialisedValues(const QByteArray &bytes)
{
    QList<Finding> findings;
    const int size = bytes.size();
    const int firstByte = bytes.startsWith("\xef\xbb\xbf") ? 3 : 0;
    int position = firstByte;
    QString section;
    Line line;
    while (nextLine(bytes, position, line)) {
        // A section line holds no value; its name applies to the keys below it until the next one.
        if (bytes.at(line.start) == '[') {
            section = sectionText(bytes, line);
            continue;
        }
        if (line.equals < 0 || !isDeserialisedValue(bytes, line.equals + 1, line.end)) {
            continue;
        }
        QString key = keyText(bytes, line.start, line.equals);
        // Key "dev" under [Audio] is reported as "Audio/dev", the name QSettings uses.
        if (!section.isEmpty()) {
            key.prepend(section + QLatin1Char('/'));
        }
        // The line goes with its leading blanks and its line end. Only after a
        // byte-order mark the line end stays: Qt takes the mark into the
        // first line's key, and the next key must keep its name.
        int begin = line.start;
        while (begin > firstByte && (bytes.at(begin - 1) == ' ' || bytes.at(begin - 1) == '\t')) {
            --begin;
        }
        // When a ';' follows the value, end stands on it: no line end is taken and the comment
        // stays as a line of its own.
        int end = line.end;
        if (firstByte == 0 || begin > firstByte) {
            if (end < size && bytes.at(end) == '\r') {
                ++end;
            }
            if (end < size && bytes.at(end) == '\n') {
                ++end;
            }
        }
        findings.append({begin, end - begin, key});
    }
    return findings;
}

// Copies the stretches between the findings. They must be sorted and come from these same bytes,
// or the lengths computed here would be wrong.
QByteArray withoutFindings(const QByteArray &bytes, const QList<Finding> &findings)
{
    QByteArray kept;
    kept.reserve(bytes.size());
    int from = 0;
    for (const Finding &finding : findings) {
        kept.append(bytes.constData() + from, finding.start - from);
        from = finding.start + finding.length;
    }
    kept.append(bytes.constData() + from, bytes.size() - from);
    return kept;
}

// True when there is no file to screen, nothing to take out, or the rewrite succeeded; false tells
// the caller to use its default or to skip its write.
bool clear(const QString &path)
{
    QByteArray bytes;
    switch (readRegularFile(path, &bytes)) {
    case FileRead::Absent:
        // A missing file must pass, or a first write could never create it.
        return true;
    case FileRead::NotRegular:
        logOnce(path,
                QStringLiteral("settings: %1 is not a regular file; it is not read").arg(path));
        return false;
    case FileRead::TooLarge:
        logOnce(path, QStringLiteral("settings: %1 is larger than %2 bytes; it is not read")
                          .arg(path)
                          .arg(kMaximumFileBytes));
        return false;
    case FileRead::Read:
        break;
    }
    // A file with nothing to take out ends here, before any lock file is made.
    if (deserialisedValues(bytes).isEmpty()) {
        return true;
    }
    // Under QSettings' own write lock, so no write of another copy comes
    // between the read and the rewrite.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.tryLock(5000);
    // Another process may have written since the first read, and offsets found in the old bytes
    // would cut the new ones in the wrong places.
    if (readRegularFile(path, &bytes) != FileRead::Read) {
        return false;
    }
    const QList<Finding> findings = deserialisedValues(bytes);
    // Another copy may have taken the values out while this one waited for the lock.
    if (findings.isEmpty()) {
        return true;
    }
    const QByteArray kept = withoutFindings(bytes, findings);
    QSaveFile rewritten(path);
    rewritten.setDirectWriteFallback(true); // a file in a folder we may not write
    // The new content goes to a temporary file that commit() renames over the old one, so a failed
    // write leaves the old file whole; under the fallback the file is written in place.
    const bool saved = rewritten.open(QIODevice::WriteOnly) &&
                       rewritten.write(kept) == kept.size() && rewritten.commit();
    if (saved) {
        {
            QMutexLocker locker(&s_loggedMutex);
            // Forgets an earlier complaint, so that new trouble with this file is logged again.
            s_logged.remove(path);
        }
        LOG_WARN().noquote() << QStringLiteral("settings: %1 held values that cannot be read (%2); "
                                               "they were taken out and read as absent")
                                    .arg(path, keyList(findings));
        return true;
    }
    logOnce(path, QStringLiteral("settings: %1 holds values that cannot be read (%2) "
                                 "and cannot be rewritten; it is not read")
                      .arg(path, keyList(findings)));
    return false;
}

} // namespace SettingsFileScreen
