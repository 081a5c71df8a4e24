<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>DialogShortcut</name>
    <message>
        <source>Dialog</source>
        <translation>Ovela</translation>
    </message>
    <message>
        <source>Shortcut Keys</source>
        <translation>Shortcut Settings</translation>
    </message>
    <message>
        <source>start_stop_share</source>
        <translation>Start/Stop Sharing</translation>
    </message>
    <message>
        <source>pause_resume</source>
        <translation>Pause/Resume Sharing</translation>
    </message>
    <message>
        <source>keep_mute</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>toDefault</source>
        <translation>Restore to Defaults</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>NONE</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>DialogGetShorCut</name>
    <message>
        <source>Dialog</source>
        <translation>Ovela</translation>
    </message>
    <message>
        <source>please input shortcut </source>
        <translation>Press keys to set a new shortcut</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>NONE</source>
        <translation>None</translation>
    </message>
</context>
<context>
    <name>SettingsMenuWidget</name>
    <message>
        <source>Form</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Device Name</source>
        <translation>Device Name</translation>
    </message>
    <message>
        <source>Mirroring Invitations</source>
        <translation>Mirroring Invitations</translation>
    </message>
    <message>
        <source>Shortcut Keys</source>
        <translation>Shortcut Keys</translation>
    </message>
    <message>
        <source>Riri Ruzir</source>
        <translation>Riri Ruzir</translation>
    </message>
    <message>
        <source>Get Logs</source>
        <translation>Get Logs</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Visible to other devices</source>
        <translation>Visible to other devices</translation>
    </message>
    <message>
        <source>Customize keyboard shortcuts</source>
        <translation>Customize keyboard shortcuts</translation>
    </message>
    <message>
        <source>Include audio when sharing</source>
        <translation>Include audio when sharing</translation>
    </message>
    <message>
        <source>Recent activity logs</source>
        <translation>Recent activity logs</translation>
    </message>
    <message>
        <source>Device &amp; software info</source>
        <translation>Device &amp; software info</translation>
    </message>
    <message>
        <source>Room</source>
        <translation>Room</translation>
    </message>
    <message>
        <source>Notify Me</source>
        <translation>Notify Me</translation>
    </message>
    <message>
        <source>Auto-Always</source>
        <translation>Auto-Always</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Share Audio</source>
        <translation>Share Audio</translation>
    </message>
</context>
<context>
    <name>ShortcutUtils</name>
    <message>
        <source>TV Mirror-</source>
        <translation>TV Mirror-</translation>
    </message>
    <message>
        <source>Extended Screen-</source>
        <translation>Extended Screen-</translation>
    </message>
    <message>
        <source>App Window Sharing-</source>
        <translation>App Window Sharing-</translation>
    </message>
    <message>
        <source>File Sharing-</source>
        <translation>File Sharing-</translation>
    </message>
    <message>
        <source>DIZU Activation-</source>
        <translation>DIZU Activation-</translation>
    </message>
    <message>
        <source>Screen Sharing-</source>
        <translation>Screen Sharing-</translation>
    </message>
</context>
<context>
    <name>DialogNetworkDiagnosis</name>
    <message>
        <source>Average latency is very high (%1 ms) - screen casting will likely stutter. </source>
        <translation>Average latency is very high (%1 ms) - screen casting will likely stutter. </translation>
    </message>
    <message>
        <source>Severe jitter detected (%1 ms spread) - heavy wireless interference. Casting will be significantly impacted.</source>
        <translation>Severe jitter detected (%1 ms spread) - heavy wireless interference. Casting will be significantly impacted.</translation>
    </message>
    <message>
        <source>Average latency is elevated (%1 ms) - occasional stutters may occur. </source>
        <translation>Average latency is elevated (%1 ms) - occasional stutters may occur. </translation>
    </message>
    <message>
        <source>Unstable latency (%1 ms spread) - wireless network is inconsistent and may cause screen casting stutters.</source>
        <translation>Unstable latency (%1 ms spread) - wireless network is inconsistent and may cause screen casting stutters.</translation>
    </message>
    <message>
        <source>Latency spike detected (%1 ms peak) - occasional lag may occur. </source>
        <translation>Latency spike detected (%1 ms peak) - occasional lag may occur. </translation>
    </message>
    <message>
        <source>Latency is acceptable.</source>
        <translation>Latency is acceptable.</translation>
    </message>
    <message>
        <source>Good - network is stable.</source>
        <translation>Good - network is stable.</translation>
    </message>
    <message>
        <source>Excellent - very low latency and highly stable.</source>
        <translation>Excellent - very low latency and highly stable.</translation>
    </message>
    <message>
        <source>Network Diagnostics</source>
        <translation>Network Diagnostics</translation>
    </message>
    <message>
        <source>Round-trip Time (Lower is better)</source>
        <translation>Round-trip Time (Lower is better)</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>Avg</source>
        <translation>Avg</translation>
    </message>
    <message>
        <source>Peak</source>
        <translation>Peak</translation>
    </message>
    <message>
        <source>Red = High latency</source>
        <translation>Red = High latency</translation>
    </message>
    <message>
        <source>Checking network quality...</source>
        <translation>Checking network quality...</translation>
    </message>
</context>
<context>
    <name>PingBarChart</name>
    <message>
        <source>Waiting for data...</source>
        <translation>Waiting for data...</translation>
    </message>
</context>
<context>
    <name>DrawPenStyleToolBar</name>
    <message>
        <source>str_opacity</source>
        <translation>Opacity</translation>
    </message>
    <message>
        <source>Pen Colour %1</source>
        <translation>Pen Colour %1</translation>
    </message>
    <message>
        <source>Line Width %1</source>
        <translation>Line Width %1</translation>
    </message>
</context>
<context>
    <name>UpdateMessageDialog</name>
    <message>
        <source>Upgrade</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Ignore</translation>
    </message>
    <message>
        <source>updateTip</source>
        <translation>Notice</translation>
    </message>
</context>
<context>
    <name>UpdateProgressDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Ovela</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Updating</source>
        <translation>Downloading</translation>
    </message>
    <message>
        <source>CheckingFile</source>
        <translation>Verifying file</translation>
    </message>
    <message>
        <source>CheckingFileFailed</source>
        <translation>File verification failed</translation>
    </message>
    <message>
        <source>DownloadError</source>
        <translation>Download failed</translation>
    </message>
</context>
<context>
    <name>OvelaClientMain</name>
    <message>
        <source>Searching for receivers...</source>
        <translation>Searching for receivers...</translation>
    </message>
    <message>
        <source>str_loading_receiver_log</source>
        <translation>Retrieving logs…</translation>
    </message>
    <message>
        <source>Exit Full Screen</source>
        <translation>Exit Full Screen</translation>
    </message>
    <message>
        <source>Resume Sharing</source>
        <translation>Resume Sharing</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Desktop Shortcut</source>
        <translation>Desktop Shortcut</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Edit Name</source>
        <translation>Edit Name</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Share File</source>
        <translation>Share File</translation>
    </message>
</context>
<context>
    <name>DeviceNotFoundWidget</name>
    <message>
        <source>History</source>
        <translation>Recent Connections</translation>
    </message>
    <message>
        <source>str_connect_same_net</source>
        <translation>Ensure both devices are on the same network</translation>
    </message>
    <message>
        <source>Screening guide</source>
        <translation>Quick Guide</translation>
    </message>
    <message>
        <source>Input cannot be empty!</source>
        <translation>Input cannot be empty</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>Enter</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
</context>
<context>
    <name>DialogLoading</name>
    <message>
        <source>Dialog</source>
        <translation>Ovela</translation>
    </message>
    <message>
        <source>Connectting</source>
        <translation>Connecting...</translation>
    </message>
    <message>
        <source>Checking</source>
        <translation>Checking for updates...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>DialogReconnect</name>
    <message>
        <source>Dialog</source>
        <translation>Ovela</translation>
    </message>
    <message>
        <source>ReconnectingTip01</source>
        <translation>Network error! Reconnecting: %1 of %2</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
</context>
<context>
    <name>HistoryWidget</name>
    <message>
        <source>empty history</source>
        <translation>No recent connections</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>DialogSaveFile</name>
    <message>
        <source>Dialog</source>
        <translation>Ovela</translation>
    </message>
    <message>
        <source>server %1,send file %2</source>
        <translation>Receiver %1 is sending you a file: %2</translation>
    </message>
    <message>
        <source>save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>DialogTouchTip</name>
    <message>
        <source>Dialog</source>
        <translation>Ovela</translation>
    </message>
    <message>
        <source>str_touch_tip</source>
        <translation>Touchback control is unavailable. Click &quot;Repair Now&quot; to enable the service
(Admin access required). </translation>
    </message>
    <message>
        <source>str_repair</source>
        <translation>Repair Now</translation>
    </message>
    <message>
        <source>str_later</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>WindowMirror</name>
    <message>
        <source>Windows to share</source>
        <translation>Windows to share</translation>
    </message>
</context>
<context>
    <name>messageBox</name>
    <message>
        <source>str_ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Ovela</source>
        <translation>Ovela</translation>
    </message>
    <message>
        <source>str_version</source>
        <translation>Version: </translation>
    </message>
    <message>
        <source>str_notice</source>
        <translation>Kivrun casts your screen to the receivers on your network.</translation>
    </message>
    <message>
        <source>str_company_website</source>
        <translation>Website: </translation>
    </message>
</context>
<context>
    <name>CircleLoadingProgressBar</name>
    <message>
        <source>str_loading</source>
        <translation>Loading...</translation>
    </message>
</context>
<context>
    <name>StartMirror</name>
    <message>
        <source>str_screen_mirror</source>
        <translation>Share Screen</translation>
    </message>
    <message>
        <source>str_expand_screen</source>
        <translation>Extended Screen</translation>
    </message>
</context>
<context>
    <name>DialogCheckPort</name>
    <message>
        <source>str_close_server</source>
        <translation>Port is in use. Please close OvelaPro receiver first</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Ovela</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>check portting</source>
        <translation>Checking the ports...</translation>
    </message>
</context>
<context>
    <name>DialogPassword</name>
    <message>
        <source>Dialog</source>
        <translation>Ovela</translation>
    </message>
    <message>
        <source>Input cannot be empty!</source>
        <translation>Input cannot be empty</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>loading</source>
        <translation>Loading...</translation>
    </message>
    <message>
        <source>keep_same_network</source>
        <translation>Incorrect input or not connected to the same network</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Re-enter</translation>
    </message>
    <message>
        <source>please_retry</source>
        <translation>Please try again</translation>
    </message>
    <message>
        <source>input %1 password</source>
        <translation>Enter password or PIN code for %1</translation>
    </message>
    <message>
        <source>input password</source>
        <translation>Enter the password</translation>
    </message>
    <message>
        <source>inputPS</source>
        <translation>Enter the password</translation>
    </message>
</context>
<context>
    <name>DialogInstallDriver</name>
    <message>
        <source>Dialog</source>
        <translation>Ovela</translation>
    </message>
    <message>
        <source>install_driver</source>
        <translation>Driver installation required for extended screen feature</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Install Now</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<!-- The main window, its menus and its dialogs: their key-style texts. -->
<context>
    <name>OvelaClientMain</name>
    <message>
        <source>receiver_not_support_tip</source>
        <translation>This receiver does not support this feature.</translation>
    </message>
    <message>
        <source>quanxian</source>
        <translation>Permission</translation>
    </message>
    <message>
        <source>device_name</source>
        <translation>Device Name</translation>
    </message>
    <message>
        <source>shortCut</source>
        <translation>Shortcut Keys</translation>
    </message>
    <message>
        <source>about</source>
        <translation>About</translation>
    </message>
    <message>
        <source>GetLog</source>
        <translation>Get Logs</translation>
    </message>
    <message>
        <source>open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>str_virtual_sound</source>
        <translation>Virtual Sound</translation>
    </message>
    <message>
        <source>str_touch_back</source>
        <translation>Touch Back Control</translation>
    </message>
    <message>
        <source>str_language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>str_system_default</source>
        <translation>System Default</translation>
    </message>
    <message>
        <source>str_language_chinese</source>
        <translation>Chinese (Simplified)</translation>
    </message>
    <message>
        <source>str_language_english</source>
        <translation>English</translation>
    </message>
    <message>
        <source>str_language_traditional_chinese</source>
        <translation>Chinese (Traditional)</translation>
    </message>
    <message>
        <source>str_language_russian</source>
        <translation>Russian</translation>
    </message>
    <message>
        <source>str_language_japanese</source>
        <translation>Japanese</translation>
    </message>
    <message>
        <source>str_language_vietnamese</source>
        <translation>Vietnamese</translation>
    </message>
    <message>
        <source>str_language_polish</source>
        <translation>Polish</translation>
    </message>
    <message>
        <source>str_language_portuguese</source>
        <translation>Portuguese</translation>
    </message>
    <message>
        <source>str_language_french</source>
        <translation>French</translation>
    </message>
    <message>
        <source>str_language_spanish</source>
        <translation>Spanish</translation>
    </message>
    <message>
        <source>str_language_indonesian</source>
        <translation>Indonesian</translation>
    </message>
    <message>
        <source>str_language_korean</source>
        <translation>Korean</translation>
    </message>
    <message>
        <source>Encode</source>
        <translation>Encoder</translation>
    </message>
    <message>
        <source>software Encode</source>
        <translation>Software Encoding</translation>
    </message>
    <message>
        <source>hardware Encode</source>
        <translation>Hardware Encoding</translation>
    </message>
    <message>
        <source>openfile</source>
        <translation>Open File</translation>
    </message>
    <message>
        <source>request cast</source>
        <translation>Cast Request</translation>
    </message>
    <message>
        <source>request mirror</source>
        <translation>Mirror Request</translation>
    </message>
    <message>
        <source>MainWindow</source>
        <translation>MainWindow</translation>
    </message>
    <message>
        <source>Kivrun</source>
        <translation>Kivrun</translation>
    </message>
    <message>
        <source>Welcome to Kivrun</source>
        <translation>Welcome to Kivrun</translation>
    </message>
    <message>
        <source>Connect wirelessly to displays and collaborate without boundaries.</source>
        <translation>Connect wirelessly to displays and collaborate without boundaries.</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>Classroom 204</source>
        <translation>Classroom 204</translation>
    </message>
    <message>
        <source>192.168.1.204</source>
        <translation>192.168.1.204</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>WHAT WOULD YOU LIKE TO DO?</source>
        <translation>WHAT WOULD YOU LIKE TO DO?</translation>
    </message>
    <message>
        <source>Share your screen to the panel</source>
        <translation>Share your screen to the panel</translation>
    </message>
    <message>
        <source>Cast your display to the connected panel.</source>
        <translation>Cast your display to the connected panel.</translation>
    </message>
    <message>
        <source>Your screen will be streamed in real-time.</source>
        <translation>Your screen will be streamed in real-time.</translation>
    </message>
    <message>
        <source>Mirror the panel to this device</source>
        <translation>Mirror the panel to this device</translation>
    </message>
    <message>
        <source>View the connected panel on your device.</source>
        <translation>View the connected panel on your device.</translation>
    </message>
    <message>
        <source>See what's being displayed remotely.</source>
        <translation>See what's being displayed remotely.</translation>
    </message>
    <message>
        <source>Classroom</source>
        <translation>Classroom</translation>
    </message>
    <message>
        <source>Share Your Screen</source>
        <translation>Share Your Screen</translation>
    </message>
    <message>
        <source>Choose a window or display to share to Classroom 204</source>
        <translation>Choose a window or display to share to Classroom 204</translation>
    </message>
    <message>
        <source>Preview available after sharing starts</source>
        <translation>Preview available after sharing starts</translation>
    </message>
    <message>
        <source>Connecting to...</source>
        <translation>Connecting to...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Requesting to mirror...</source>
        <translation>Requesting to mirror...</translation>
    </message>
    <message>
        <source>Waiting for Classroom 204 to approve...</source>
        <translation>Waiting for Classroom 204 to approve...</translation>
    </message>
    <message>
        <source>Mirror request denied</source>
        <translation>Mirror request denied</translation>
    </message>
    <message>
        <source>room declined your mirror request.
You can try again or contact the host.</source>
        <translation>room declined your mirror request.
You can try again or contact the host.</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Try Again</translation>
    </message>
    <message>
        <source>Go Back</source>
        <translation>Go Back</translation>
    </message>
    <message>
        <source>Live Preview</source>
        <translation>Live Preview</translation>
    </message>
    <message>
        <source>Sharing to - Devices</source>
        <translation>Sharing to - Devices</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Sharing to: Classroom 204</source>
        <translation>Sharing to: Classroom 204</translation>
    </message>
    <message>
        <source>04:32</source>
        <translation>04:32</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>MyDevice</source>
        <translation>MyDevice</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>Screen 1</source>
        <translation>Screen 1</translation>
    </message>
    <message>
        <source>Destination</source>
        <translation>Destination</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Full Screen</translation>
    </message>
    <message>
        <source>Switch Source</source>
        <translation>Switch Source</translation>
    </message>
    <message>
        <source>Pause Sharing</source>
        <translation>Pause Sharing</translation>
    </message>
    <message>
        <source>Stop Sharing</source>
        <translation>Stop Sharing</translation>
    </message>
    <message>
        <source>Mirroring Preview</source>
        <translation>Mirroring Preview</translation>
    </message>
    <message>
        <source>Mirroring</source>
        <translation>Mirroring</translation>
    </message>
    <message>
        <source>Mirroring from: Classroom 204</source>
        <translation>Mirroring from: Classroom 204</translation>
    </message>
    <message>
        <source>MIRRORING FROM</source>
        <translation>MIRRORING FROM</translation>
    </message>
    <message>
        <source>Classroom Panel 65</source>
        <translation>Classroom Panel 65</translation>
    </message>
    <message>
        <source>YOUR DEVICE</source>
        <translation>YOUR DEVICE</translation>
    </message>
    <message>
        <source>Stop Mirroring</source>
        <translation>Stop Mirroring</translation>
    </message>
    <message>
        <source>Network</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>Share Audio</source>
        <translation>Share Audio</translation>
    </message>
    <message>
        <source>Start Sharing</source>
        <translation>Start Sharing</translation>
    </message>
    <message>
        <source>Current device is in exclusive fullscreen mode</source>
        <translation>Current device is in exclusive fullscreen mode</translation>
    </message>
    <message>
        <source>Please stop TV Mirror first!</source>
        <translation>Please stop TV Mirror first!</translation>
    </message>
    <message>
        <source>Please request cast permission first.</source>
        <translation>Please request cast permission first.</translation>
    </message>
    <message>
        <source>The current version is the latest version</source>
        <translation>The current version is the latest version</translation>
    </message>
    <message>
        <source>The current update is network error!</source>
        <translation>The update failed: network error!</translation>
    </message>
    <message>
        <source>Waiting for cast permission...</source>
        <translation>Waiting for cast permission...</translation>
    </message>
    <message>
        <source>ZAD E2V is not abel connect</source>
        <translation>ZAD E2V cannot be connected</translation>
    </message>
    <message>
        <source>%1 is not proversion</source>
        <translation>%1 is not a Pro version</translation>
    </message>
    <message>
        <source>Ovela</source>
        <translation>Ovela</translation>
    </message>
    <message>
        <source>Input limit reached.</source>
        <translation>Input limit reached.</translation>
    </message>
    <message>
        <source>The file transfer feature doesn’t work across subnets!</source>
        <translation>The file transfer feature doesn’t work across subnets!</translation>
    </message>
    <message>
        <source>Server has disabled this feature!</source>
        <translation>Server has disabled this feature!</translation>
    </message>
    <message>
        <source>create %1 shortcut success</source>
        <translation>The %1 shortcut was created</translation>
    </message>
    <message>
        <source>create shortcut fail</source>
        <translation>The shortcut could not be created</translation>
    </message>
    <message>
        <source>connect time out!!</source>
        <translation>The connection timed out!</translation>
    </message>
    <message>
        <source>DIZU Camera and TV Mirror cannot be enabled at the same time!</source>
        <translation>DIZU Camera and TV Mirror cannot be enabled at the same time!</translation>
    </message>
    <message>
        <source>cast result</source>
        <translation>Cast result</translation>
    </message>
    <message>
        <source>Request is refused!</source>
        <translation>The request was refused!</translation>
    </message>
    <message>
        <source>Request timeout!</source>
        <translation>Request timeout!</translation>
    </message>
    <message>
        <source>invite cast</source>
        <translation>Invitation to cast</translation>
    </message>
    <message>
        <source>%1,invite cast</source>
        <translation>%1 invites you to cast</translation>
    </message>
    <message>
        <source>DIZU Activation</source>
        <translation>DIZU Activation</translation>
    </message>
    <message>
        <source>Add a desktop shortcut for quick DIZU activation</source>
        <translation>Add a desktop shortcut for quick DIZU activation</translation>
    </message>
    <message>
        <source>Share Screen</source>
        <translation>Share Screen</translation>
    </message>
    <message>
        <source>Add a desktop shortcut for instant primary screen sharing</source>
        <translation>Add a desktop shortcut for instant primary screen sharing</translation>
    </message>
    <message>
        <source>TV Mirror</source>
        <translation>TV Mirror</translation>
    </message>
    <message>
        <source>Add a desktop shortcut for  TV Mirror</source>
        <translation>Add a desktop shortcut for TV Mirror</translation>
    </message>
    <message>
        <source>Share Extended Screen</source>
        <translation>Share Extended Screen</translation>
    </message>
    <message>
        <source>Add a desktop shortcut for sharing extended screen</source>
        <translation>Add a desktop shortcut for sharing extended screen</translation>
    </message>
    <message>
        <source>Share Application</source>
        <translation>Share Application</translation>
    </message>
    <message>
        <source>Add a desktop shortcut for sharing specific application windows</source>
        <translation>Add a desktop shortcut for sharing specific application windows</translation>
    </message>
    <message>
        <source>Lossless File Sharing</source>
        <translation>Lossless File Sharing</translation>
    </message>
    <message>
        <source>Add a desktop shortcut for quick file sharing</source>
        <translation>Add a desktop shortcut for quick file sharing</translation>
    </message>
    <message>
        <source>Ovela Client</source>
        <translation>Ovela Client</translation>
    </message>
    <message>
        <source>current network is Ethernet</source>
        <translation>Current network: Ethernet</translation>
    </message>
    <message>
        <source>Ethernet</source>
        <translation>Ethernet</translation>
    </message>
    <message>
        <source>network error</source>
        <translation>Network error</translation>
    </message>
    <message>
        <source>current network %1</source>
        <translation>Current network: %1</translation>
    </message>
    <message>
        <source>Screen record of the Receiver is occupied</source>
        <translation>The receiver's screen recording is in use</translation>
    </message>
    <message>
        <source>TV Mirror ended: no picture came from the Receiver.</source>
        <translation>The TV mirror ended: no picture came from the receiver.</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>Extend Display</source>
        <translation>Extend Display</translation>
    </message>
    <message>
        <source>Sharing to - %1</source>
        <translation>Sharing to - %1</translation>
    </message>
    <message>
        <source>Sharing to: %1</source>
        <translation>Sharing to: %1</translation>
    </message>
    <message>
        <source>Mirroring from: %1</source>
        <translation>Mirroring from: %1</translation>
    </message>
    <message>
        <source>Choose a window or display to share to %1</source>
        <translation>Choose a window or display to share to %1</translation>
    </message>
    <message>
        <source>Waiting for %1 to approve...</source>
        <translation>Waiting for %1 to approve...</translation>
    </message>
    <message>
        <source>%1 declined your mirror request.
You can try again or contact the host.</source>
        <translation>%1 declined your mirror request.
You can try again or contact the host.</translation>
    </message>
    <message>
        <source>This app window is minimized.</source>
        <translation>This app window is minimized.</translation>
    </message>
    <message>
        <source>camera open fail</source>
        <translation>The camera could not be opened</translation>
    </message>
</context>
<context>
    <name>DialogChangeName</name>
    <message>
        <source>name show server</source>
        <translation>This name is shown on the receiver</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Device Name</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Input cannot be empty!</source>
        <translation>Input cannot be empty!</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>DialogPublic</name>
    <message>
        <source>Accpet</source>
        <translation>Accept</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Deny</source>
        <translation>Deny</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>DialogAbout</name>
    <message>
        <source>update</source>
        <translation>Check for Updates</translation>
    </message>
    <message>
        <source>policy</source>
        <translation>Privacy Policy</translation>
    </message>
    <message>
        <source>protocol</source>
        <translation>User Agreement</translation>
    </message>
    <message>
        <source>Ver:%1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>copy right </source>
        <translation>Copyright </translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>About</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Kivrun</source>
        <translation>Kivrun</translation>
    </message>
    <message>
        <source>ver 3.1</source>
        <translation>ver 3.1</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>ConnectServerHelper</name>
    <message>
        <source>unknow device</source>
        <translation>Unknown device</translation>
    </message>
</context>
<context>
    <name>DevicesWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>AVAILABLE DEVICES</source>
        <translation>AVAILABLE DEVICES</translation>
    </message>
    <message>
        <source>0 found</source>
        <translation>0 found</translation>
    </message>
</context>
<context>
    <name>DialogTips</name>
    <message>
        <source>Dialog</source>
        <translation>Ovela</translation>
    </message>
    <message>
        <source>Cannot share while Classroom 204 is in Exclusive Mode</source>
        <translation>Cannot share while Classroom 204 is in Exclusive Mode</translation>
    </message>
</context>
<context>
    <name>IPConnectHistoryItem</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>192.168.0.111 (devices name)</source>
        <translation>192.168.0.111 (devices name)</translation>
    </message>
    <message>
        <source>%1 </source>
        <translation>%1 </translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>IPConnectHistoryWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>IPCtrl</name>
    <message>
        <source>Frame</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>.</source>
        <translation>.</translation>
    </message>
</context>
<context>
    <name>MirrorBar</name>
    <message>
        <source>Casting Bar</source>
        <translation>Casting Bar</translation>
    </message>
    <message>
        <source>04:32</source>
        <translation>04:32</translation>
    </message>
    <message>
        <source>Share Audio</source>
        <translation>Share Audio</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Full Screen</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Exit Full Screen</source>
        <translation>Exit Full Screen</translation>
    </message>
    <message>
        <source>Fold</source>
        <translation>Fold</translation>
    </message>
    <message>
        <source>Move</source>
        <translation>Move</translation>
    </message>
</context>
<context>
    <name>OvelaDeviceItemWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Recently connected</source>
        <translation>Recently connected</translation>
    </message>
    <message>
        <source>Frequent device</source>
        <translation>Frequent device</translation>
    </message>
</context>
<context>
    <name>PreviewDrawWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>RemoteDesktopToolBar</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>RemoteDrawToolBar</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>SelectTabItemWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>Extend Display</source>
        <translation>Extend Display</translation>
    </message>
</context>
<context>
    <name>TabChooseWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Word</source>
        <translation>Word</translation>
    </message>
</context>
<context>
    <name>desktop_preview</name>
    <message>
        <source>Lumetra</source>
        <translation>Lumetra</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Loading...</translation>
    </message>
    <message>
        <source>Server has disabled this feature!</source>
        <translation>Server has disabled this feature!</translation>
    </message>
</context>
<context>
    <name>desktop_preview_controlbar</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
</context>
<context>
    <name>desktop_preview_statusbar</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Mirroring - 111</source>
        <translation>Mirroring - 111</translation>
    </message>
    <message>
        <source>04:32</source>
        <translation>04:32</translation>
    </message>
</context>
<context>
    <name>desktop_preview_toolbar</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Draw</source>
        <translation>Draw</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Home</translation>
    </message>
</context>
<context>
    <name>desktop_preview_v2</name>
    <message>
        <source>Ovela</source>
        <translation>Ovela</translation>
    </message>
    <message>
        <source>Mirroring - %1</source>
        <translation>Mirroring - %1</translation>
    </message>
    <message>
        <source>Server has disabled this feature!</source>
        <translation>Server has disabled this feature!</translation>
    </message>
</context>
<context>
    <name>widget_voice</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
</context>
<context>
    <name>ReceiverViewControls</name>
    <message>
        <source>Full Screen</source>
        <translation>Full Screen</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>Toolbar</translation>
    </message>
    <message>
        <source>Keys typed here go to the receiver</source>
        <translation>Keys typed here go to the receiver</translation>
    </message>
</context>
<context>
    <name>DrawBoardToolBar</name>
    <message>
        <source>Draw</source>
        <translation>Draw</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>DrawDesktopToolBar</name>
    <message>
        <source>Draw</source>
        <translation>Draw</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
    </message>
</context>
<context>
    <name>DrawEraserToolBar</name>
    <message>
        <source>Eraser</source>
        <translation>Eraser</translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>Clear All</translation>
    </message>
</context>
</TS>
