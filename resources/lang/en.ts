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
</TS>
