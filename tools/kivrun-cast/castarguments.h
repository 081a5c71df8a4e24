#pragma once

#include "platform/windowhandle.h"

#include <QString>
#include <QStringList>

#include <optional>

// The command line of kivrun-cast. Parsed before any Qt application object
// exists, so that --help and wrong arguments need no display.
struct CastArguments {
    QString ip;
    HWND window = 0;
    // Given by --password or read from --password-file; empty optional when
    // neither was given (the tool may then prompt on a terminal).
    std::optional<QString> password;
    int seconds = 0; // 0: until stopped
    bool direct = false;
    bool verbose = false;
    bool help = false;
};

struct CastArgumentsResult {
    CastArguments arguments;
    // Empty when the line is good; otherwise what is wrong, naming the argument.
    QString error;
};

// arguments: without the program name. --password-file is read here ("-" is
// standard input); a file that cannot be read is an error.
CastArgumentsResult parseCastArguments(const QStringList &arguments);

// The --help text: every option, the password sources and the exit statuses.
QString castUsageText();
