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
        <translation>Form</translation>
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
</context>
<context>
    <name>DevieceNotFoundWidget</name>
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
</context>
<context>
    <name>HistoryWidget</name>
    <message>
        <source>empty history</source>
        <translation>No recent connections</translation>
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
</context>
<context>
    <name>DialogChangeName</name>
    <message>
        <source>name show server</source>
        <translation>This name is shown on the receiver</translation>
    </message>
</context>
<context>
    <name>DialogPublic</name>
    <message>
        <source>Accpet</source>
        <translation>Accept</translation>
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
</context>
</TS>
