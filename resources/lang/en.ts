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
    <name>DialogCheckPort</name>
    <message>
        <source>str_close_server</source>
        <translation>Port is in use. Please close OvelaPro receiver first</translation>
    </message>
</context>
</TS>
