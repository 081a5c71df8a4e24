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
</context>
</TS>
