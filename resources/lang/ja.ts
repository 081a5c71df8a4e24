<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>OvelaClientMain</name>
    <message>
        <source>Searching for receivers...</source>
        <translation>レシーバーを検索しています...</translation>
    </message>
</context>
</TS>
