<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>quellport</name>
    <message>
        <source>firmware, as the &quot;读取配置&quot;, &quot;提交配置&quot; and &quot;恢复出厂&quot; buttons do.
</source>
        <translation>firmware, as the &quot;Read&quot;, &quot;Write&quot; and &quot;Factory&quot; buttons do.</translation>
    </message>
</context>
</TS>
