#pragma once

// kivrun-cast's exit statuses, one for each way a run can end. The README and
// --help list them; scripts may rely on the numbers.
enum CastExitStatus : int {
    ExitStopped = 0,         // stopped (Ctrl-C, --seconds), by the receiver, or the window closed
    ExitCastBroke = 1,       // the cast failed after it had started (connection lost, video)
    ExitUsage = 2,           // a wrong argument, or no display
    ExitRefused = 3,         // nothing accepts connections on the receiver's port 8121
    ExitNoAnswer = 4,        // no usable answer in time (connection, handshake, cast mode)
    ExitNotAReceiver = 5,    // something answered, but not as a receiver does
    ExitPassword = 6,        // password needed and not given (or empty), or refused
    ExitCastingDisabled = 7, // the receiver has casting switched off (cast mode 0)
    ExitCastDenied = 8,      // the receiver's user denied the cast request
    ExitCastUnanswered = 9,  // the cast request got no answer in time
    ExitSessionControl = 10, // the session-control connection could not be opened
    ExitInterrupted = 130,   // Ctrl-C, SIGTERM or SIGHUP before the cast started
};
