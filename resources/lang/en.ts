<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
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
