<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>OvelaClientMain</name>
    <message>
        <source>Searching for receivers...</source>
        <translation>正在搜索接收端...</translation>
    </message>
</context>
</TS>
