#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// The two lines that each request writes to standard output (the shared
// path and the mapped file path), and the server's error lines. Their text comes from the
// requester, and standard output may be a pipe that nobody reads, so:
//   - every control byte (below 0x20, and 0x7f) is written as "\xNN" and a
//     backslash as "\\", so a "%0a" in a request never starts a line of its
//     own; so are the C1 controls, as the UTF-8 characters U+0080-U+009F
//     ("\xc2\x9b") and as bytes 0x80-0x9f outside a well-formed UTF-8
//     character (an 8-bit terminal reads 0x9b as CSI); well-formed UTF-8
//     characters other than those pass as they are;
//   - a write never waits: what the destination cannot take at once is
//     dropped, whole lines only (a block of at most PIPE_BUF bytes goes out
//     whole or not at all), so a full pipe never holds a worker.
// Any thread.
class StdoutLines
{
public:
    // The text escaped, cut before the escape that would pass `limit` bytes.
    static std::string escape(const std::string &text, size_t limit = SIZE_MAX);

    // Writes each of `lines` escaped and followed by a line feed, as one
    // block cut to PIPE_BUF bytes. False when the block was dropped.
    static bool write(std::initializer_list<std::string> lines);
    // The same to another descriptor (the server's error lines go to
    // standard error or to their file so).
    static bool writeTo(int destination, std::initializer_list<std::string> lines);
};
