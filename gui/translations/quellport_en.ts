<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>quellport</name>
    <message>
        <source>串口已关闭！</source>
        <translation>Port closed!</translation>
    </message>
    <message>
        <source>firmware, as the &quot;读取配置&quot;, &quot;提交配置&quot; and &quot;恢复出厂&quot; buttons do.
</source>
        <translation>firmware, as the &quot;Read&quot;, &quot;Write&quot; and &quot;Factory&quot; buttons do.</translation>
    </message>
    <message>
        <source> 失败 (</source>
        <translation> failed (</translation>
    </message>
    <message>
        <source>: 模块错误码 </source>
        <translation>: the module&apos;s error </translation>
    </message>
    <message>
        <source>模块重启后</source>
        <translation>the module did not answer AT within </translation>
    </message>
    <message>
        <source>秒内没有回应AT指令</source>
        <translation> s of its restart</translation>
    </message>
    <message>
        <source>读取的值不是文本 (以\xNN显示)</source>
        <translation>a value read is no text (shown with \xNN)</translation>
    </message>
</context>
</TS>
