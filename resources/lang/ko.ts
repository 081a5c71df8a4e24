<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko">
<context>
    <name>OvelaClientMain</name>
    <message>
        <source>Searching for receivers...</source>
        <translation>수신기 검색 중...</translation>
    </message>
</context>
</TS>
