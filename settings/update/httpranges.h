#pragma once

#include <QByteArray>
#include <QtGlobal>

// Readers of the response headers that decide where a download continues.
// Pure functions over header values as the server sent them; any thread.
namespace HttpRanges
{
// "Accept-Ranges": true when the value is "bytes", letter case ignored
// (blanks around it allowed).
bool acceptsByteRanges(const QByteArray &value);

// "Content-Length": the decimal length, 64-bit; 0 when the value is missing,
// not a plain non-negative number, or beyond 2^62 (no file is that long).
qint64 parseContentLength(const QByteArray &value);

// "Content-Range: bytes FIRST-LAST/TOTAL" (TOTAL may be "*"): the first byte's
// offset, or -1 when the value is not of that form (the "bytes */TOTAL" of a
// 416 answer, LAST below FIRST, garbage).
qint64 parseContentRangeStart(const QByteArray &value);

// What names the version of a file, for If-Range: the "ETag" when it is a
// strong one (a quoted text, not "W/"), else the "Last-Modified" date; empty
// when neither is usable (absent, longer than kMaxValidatorBytes, or holding
// control bytes or bytes outside ASCII).
constexpr int kMaxValidatorBytes = 256;
QByteArray validator(const QByteArray &etag, const QByteArray &lastModified);
// True for a strong entity tag as validator() takes one.
bool isEntityTag(const QByteArray &validator);
} // namespace HttpRanges
