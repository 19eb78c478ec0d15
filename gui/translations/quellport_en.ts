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
        <source> 已经连接！</source>
        <translation> connected!</translation>
    </message>
    <message>
        <source> 的数据！</source>
        <translation>!</translation>
    </message>
    <message>
        <source> 的连接！</source>
        <translation>!</translation>
    </message>
    <message>
        <source>TCP客户端连接已经关闭!</source>
        <translation>The TCP connection has been closed!</translation>
    </message>
    <message>
        <source>UDP接收到0字节数据!</source>
        <translation>UDP received 0 bytes!</translation>
    </message>
    <message>
        <source>UDP接收数据失败!</source>
        <translation>UDP receive failed!</translation>
    </message>
    <message>
        <source>从TCP客户端接收数据失败!</source>
        <translation>Receiving from the TCP client failed!</translation>
    </message>
    <message>
        <source>分配内存失败，无法发送HEX数据!</source>
        <translation>Out of memory, cannot send the hex data!</translation>
    </message>
    <message>
        <source>分配内存失败，无法发送数据!</source>
        <translation>Out of memory, cannot send the data!</translation>
    </message>
    <message>
        <source>创建socket失败！</source>
        <translation>Cannot create the socket!</translation>
    </message>
    <message>
        <source>发送数据失败!</source>
        <translation>Sending failed!</translation>
    </message>
    <message>
        <source>客户端 </source>
        <translation>Client </translation>
    </message>
    <message>
        <source>已经关闭连接！</source>
        <translation>Connection closed!</translation>
    </message>
    <message>
        <source>已经连接！</source>
        <translation>Connected!</translation>
    </message>
    <message>
        <source>接收到客户端 </source>
        <translation>Data from client </translation>
    </message>
    <message>
        <source>等待接收数据！</source>
        <translation>Waiting for data!</translation>
    </message>
    <message>
        <source>等待连接！</source>
        <translation>Waiting for a connection!</translation>
    </message>
    <message>
        <source>绑定端口失败！</source>
        <translation>Cannot bind the port!</translation>
    </message>
    <message>
        <source>获取发送数据失败!</source>
        <translation>Cannot get the data to send!</translation>
    </message>
    <message>
        <source>设置监听失败！</source>
        <translation>Cannot listen!</translation>
    </message>
    <message>
        <source>连接失败！</source>
        <translation>Connect failed!</translation>
    </message>
    <message>
        <source>阻止了客户端 </source>
        <translation>Refused a connection from client </translation>
    </message>
    <message>
        <source>firmware, as the &quot;读取配置&quot;, &quot;提交配置&quot; and &quot;恢复出厂&quot; buttons do.
</source>
        <translation>firmware, as the &quot;Read&quot;, &quot;Write&quot; and &quot;Factory&quot; buttons do.</translation>
    </message>
    <message>
        <source>串口设备不存在</source>
        <translation>The port&apos;s device does not exist</translation>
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
