/*
 * Writes time values as the date texts used in HTTP heads, folder listings and the access log, and
 * reads a request's date back into a time. The writers and the reader share one table of English
 * month names, so what is written can be matched again. Reading runs one small scanner over
 * several patterns until one fits. The tables are constant and the broken-down times sit in local
 * buffers, so threads can call it at the same time.
 */
#include "localservers/httpserver/httpdate.h"

#include "core/asciitext.h"

#include <cstdio>
#include <cstring>

namespace
{

const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The range check keeps an odd month number from indexing past the twelve names.
const char *monthName(int month)
{
    return month >= 0 && month < 12 ? kMonths[month] : "???";
}

// A small scanf over one pattern: "d" a decimal number (leading white space
// and a sign allowed, saturating), "m" a word of up to three non-blank
// characters, "w" the same word skipped, " " any run of white space (also
// none), any other character itself. True when five numbers were filled.
bool scanPattern(const char *text, const char *pattern, long *numbers, char month[4])
{
    int count = 0;
    for (const char *p = pattern; *p != '\0'; ++p) {
        if (*p == ' ') {
            while (AsciiText::isSpace(*text)) {
                ++text;
            }
        } else if (*p == 'd') {
            // The caller's array holds five numbers, so a sixth "d" in a pattern fails before it
            // could write past the end.
            if (count == 5) {
                return false;
            }
            while (AsciiText::isSpace(*text)) {
                ++text;
            }
            const bool negative = *text == '-';
            if (*text == '-' || *text == '+') {
                ++text;
            }
            if (!AsciiText::isDigit(*text)) {
                return false;
            }
            long value = 0;
            while (AsciiText::isDigit(*text)) {
                // Digits stop counting once the value has nine of them: 99999999 may still grow to
                // 999999999, which fits an int when the caller narrows it. The remaining digits
                // are skipped, not refused.
                if (value < 100000000) {
                    value = value * 10 + (*text - '0');
                }
                ++text;
            }
            numbers[count++] = negative ? -value : value;
        } else if (*p == 'm' || *p == 'w') {
            while (AsciiText::isSpace(*text)) {
                ++text;
            }
            int length = 0;
            char word[4] = {0, 0, 0, 0};
            while (length < 3 && *text != '\0' && !AsciiText::isSpace(*text)) {
                word[length++] = *text++;
            }
            if (length == 0) {
                return false;
            }
            if (*p == 'm') {
                memcpy(month, word, sizeof(word));
            }
        } else {
            if (*text != *p) {
                return false;
            }
            ++text;
        }
    }
    // Text left over after the pattern's end is not looked at, which is how the " GMT" of a header
    // date passes.
    return count == 5;
}

} // namespace

std::string formatHttpDate(time_t time)
{
    tm parts{};
    gmtime_r(&time, &parts);
    char text[64];
    snprintf(text, sizeof(text), "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[parts.tm_wday % 7],
             parts.tm_mday, monthName(parts.tm_mon), parts.tm_year + 1900, parts.tm_hour,
             parts.tm_min, parts.tm_sec);
    return text;
}

std::optional<time_t> parseHttpDate(const char *text)
{
    // Numbers in order: day, year, hour, minute, second.
    static const char *const kPatterns[] = {
        "d/m/d d:d:d",
        "d m d d:d:d",
        "w, d m d d:d:d",
        "d-m-d d:d:d",
    };
    if (text == nullptr) {
        return std::nullopt;
    }
    // The numbers start from zero for each pattern because a failed try may have filled some.
    // "06-Nov-1994 08:49:37" fails the first pattern at "/"; the second reads 6 and the word
    // "-No", then finds "v" instead of a year; the third takes "06-" as its word and misses the
    // comma; the fourth fits.
    for (const char *pattern : kPatterns) {
        long numbers[5] = {0, 0, 0, 0, 0};
        char month[4] = {0, 0, 0, 0};
        if (!scanPattern(text, pattern, numbers, month)) {
            continue;
        }
        int monthIndex = -1;
        for (int i = 0; i < 12; ++i) {
            if (strcmp(month, kMonths[i]) == 0) {
                monthIndex = i;
            }
        }
        if (monthIndex < 0) {
            return std::nullopt;
        }
        long year = numbers[1];
        // tm_year counts from 1900: 1994 becomes 94, a plain 94 stays 94, and 25 becomes 125,
        // which is 2025.
        if (year > 1900) {
            year -= 1900;
        } else if (year < 70) {
            year += 100;
        }
        tm parts{};
        parts.tm_mday = static_cast<int>(numbers[0]);
        parts.tm_mon = monthIndex;
        parts.tm_year = static_cast<int>(year);
        parts.tm_hour = static_cast<int>(numbers[2]);
        parts.tm_min = static_cast<int>(numbers[3]);
        parts.tm_sec = static_cast<int>(numbers[4]);
        // timegm ignores the local time zone and carries excess values over, so 31 Apr is read as
        // 1 May.
        return timegm(&parts);
    }
    return std::nullopt;
}

std::string formatListingDate(time_t time)
{
    tm parts{};
    localtime_r(&time, &parts);
    char text[64];
    snprintf(text, sizeof(text), "%02d-%s-%04d %02d:%02d", parts.tm_mday, monthName(parts.tm_mon),
             parts.tm_year + 1900, parts.tm_hour, parts.tm_min);
    return text;
}

std::string formatAccessLogDate(time_t time)
{
    tm parts{};
    localtime_r(&time, &parts);
    const long offsetMinutes = parts.tm_gmtoff / 60;
    // The sign is printed apart from the digits, as division would lose it for offsets under an
    // hour. An offset of -12600 seconds is -210 minutes and prints as "-0330".
    const long absolute = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[64];
    snprintf(text, sizeof(text), "%02d/%s/%04d:%02d:%02d:%02d %c%02ld%02ld", parts.tm_mday,
             monthName(parts.tm_mon), parts.tm_year + 1900, parts.tm_hour, parts.tm_min,
             parts.tm_sec, offsetMinutes < 0 ? '-' : '+', absolute / 60, absolute % 60);
    return text;
}
