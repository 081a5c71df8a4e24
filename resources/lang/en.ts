<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>OvelaClientMain</name>
    <message>
        <source>Searching for receivers...</source>
        <translation>Searching for receivers...</translation>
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
</TS>
