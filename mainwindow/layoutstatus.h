#pragma once

// What the main window shows or does about the connected receiver, raised
// through signalNotifyStatus and run by updateLayoutStatus. The numbers are
// what travels: the signal and the slot carry an int, because the heartbeat
// worker and the local stop listener raise these codes over string-based
// connections, so each value stays where it is. Only the codes from
// STATUS_CONNECT_TIMEOUT to STATUS_MIRROR_CONTROL have an action, and not all
// of those (STATUS_CAST_MODE, and 12, which has no name); any other value is
// only stored.
enum class LayoutStatus : int {
    STATUS_NONE = -1, // no code raised yet (the window until its first one)
    STATUS_IDLE = 0,
    STATUS_CONNECTING = 1,
    STATUS_CONNECT_TIMEOUT = 2,
    STATUS_CONNECTED = 3,
    STATUS_DISCONNECTED = 4,
    STATUS_START_MIRROR = 5,
    STATUS_MIRROR_SUCCESS = 6,
    STATUS_MIRROR_ERROR = 7,
    STATUS_MIRROR_PAUSE = 8,
    STATUS_MIRROR_RESUME = 9,
    STATUS_MIRROR_STOP = 10,
    STATUS_REQUEST_TV_MIRROR = 11,
    STATUS_NETWORK_LOST = 13,
    STATUS_NETWORK_OK = 14,
    RESULT_DENY = 15,
    RESULT_ACCEPT = 16,
    RESULT_TIMEOUT = 17,
    RESULT_CANCEL = 18,
    STATUS_INVITE_CAST = 19,
    STATUS_INVITE_TIMEOUT = 20,
    STATUS_INVITE_CANCEL = 21,
    STATUS_INVITE_ACCEPT = 22,
    STATUS_INVITE_DENY = 23,
    STATUS_CAST_MODE = 24,
    STATUS_MIRROR_MODE = 25,
    STATUS_MULTI_SCREEN = 26,
    STATUS_CAST_STATE = 27,
    STATUS_CLIENT_RENAMED = 28,
    STATUS_SERVER_RENAMED = 29,
    STATUS_REQUEST_FULLSCREEN = 30,
    STATUS_CANCEL_FULLSCREEN = 31,
    STATUS_MIRROR_RECONNECT = 32,
    STATUS_CONNECTING_DIALOG = 33,
    STATUS_SERVER_START_MIRROR = 34,
    STATUS_SERVER_STOP_MIRROR = 35,
    STATUS_HOTKEY_STOP = 36,
    STATUS_SUPPORT_MIRROR = 37,
    STATUS_EXIT = 38,
    STATUS_SHARE_FILE = 39,
    STATUS_RECEIVER_FILE = 40,
    STATUS_MIRROR_CONTROL = 41,
};

// The code as the signal carries it.
constexpr int codeOf(LayoutStatus status)
{
    return int(status);
}

// True for the codes that run an action.
constexpr bool hasLayoutAction(int status)
{
    return status >= int(LayoutStatus::STATUS_CONNECT_TIMEOUT) &&
           status <= int(LayoutStatus::STATUS_MIRROR_CONTROL);
}
