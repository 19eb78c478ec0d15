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
        <source>串口打开失败！</source>
        <translation>Cannot open the port!</translation>
    </message>
    <message>
        <source>串口选择不正确！</source>
        <translation>No valid port chosen!</translation>
    </message>
    <message>
        <source>创建日志文件失败!</source>
        <translation>Cannot create the log file!</translation>
    </message>
    <message>
        <source>已打开串口！</source>
        <translation>Port opened!</translation>
    </message>
    <message>
        <source>打开日志前需先绑定串口！</source>
        <translation>Choose a port before opening its log!</translation>
    </message>
    <message>
        <source>读取串口发生错误，可能串口已关闭！</source>
        <translation>Reading the port failed, the port may be closed!</translation>
    </message>
    <message>
        <source>重设下载串口默认波特率为%u!</source>
        <translation>Download rate set to %u!</translation>
    </message>
    <message>
        <source>重设串口显示编码为gb2312!</source>
        <translation>View encoding set to gb2312!</translation>
    </message>
    <message>
        <source>重设串口显示编码为utf-8!</source>
        <translation>View encoding set to utf-8!</translation>
    </message>
    <message>
        <source>重设串口显示编码失败!</source>
        <translation>Cannot set the view encoding!</translation>
    </message>
    <message>
        <source>重设串口默认波特率为%u!</source>
        <translation>Console rate set to %u!</translation>
    </message>
    <message>
        <source>打开失败：xdg-open被信号</source>
        <translation>Open failed: xdg-open ended by signal </translation>
    </message>
    <message>
        <source>打开失败：xdg-open退出码</source>
        <translation>Open failed: xdg-open exit code </translation>
    </message>
    <message>
        <source>打开失败：找不到xdg-open，请安装xdg-utils</source>
        <translation>Open failed: xdg-open not found, please install xdg-utils</translation>
    </message>
    <message>
        <source>打开失败：文件不存在：</source>
        <translation>Open failed: no such file: </translation>
    </message>
    <message>
        <source>打开失败：文件管理器或程序未能打开：</source>
        <translation>Open failed: the file manager or program could not open: </translation>
    </message>
    <message>
        <source>打开失败：无法启动xdg-open（</source>
        <translation>Open failed: cannot start xdg-open (</translation>
    </message>
    <message>
        <source>打开失败：没有可用的文件管理器或程序</source>
        <translation>Open failed: no file manager or program available</translation>
    </message>
    <message>
        <source>终止</source>
        <translation>.</translation>
    </message>
    <message>
        <source>）</source>
        <translation>)</translation>
    </message>
    <message>
        <source>firmware, as the &quot;读取配置&quot;, &quot;提交配置&quot; and &quot;恢复出厂&quot; buttons do.
</source>
        <translation>firmware, as the &quot;Read&quot;, &quot;Write&quot; and &quot;Factory&quot; buttons do.</translation>
    </message>
    <message>
        <source>串口已被其他程序占用</source>
        <translation>The port is held by another program</translation>
    </message>
    <message>
        <source>写入日志文件失败，已停止保存日志!</source>
        <translation>Writing the log file failed, logging stopped!</translation>
    </message>
    <message>
        <source>日志文件正被其他程序写入，未保存日志!</source>
        <translation>Another program is writing the log file, no log is saved!</translation>
    </message>
    <message>
        <source>串口设备不存在</source>
        <translation>The port&apos;s device does not exist</translation>
    </message>
    <message>
        <source>串口设备已消失</source>
        <translation>The port&apos;s device has vanished</translation>
    </message>
    <message>
        <source>也没有读写权限</source>
        <translation>has no read and write access either</translation>
    </message>
    <message>
        <source>无法打开串口设备</source>
        <translation>Cannot open the port&apos;s device</translation>
    </message>
    <message>
        <source>没有权限打开串口设备</source>
        <translation>No permission to open the port&apos;s device</translation>
    </message>
    <message>
        <source>，ModemManager（调制解调器管理程序）会抢占USB串口，停止它：</source>
        <translation>; ModemManager (the modem manager) takes USB serial adapters; stop it: </translation>
    </message>
    <message>
        <source>，brltty（盲文显示程序）会抢占USB串口，不用盲文显示器时卸载它：</source>
        <translation>; brltty (for braille displays) takes USB serial adapters; unless you use a braille display, remove it: </translation>
    </message>
    <message>
        <source>，加入该组：</source>
        <translation>; join it: </translation>
    </message>
    <message>
        <source>，然后重新登录</source>
        <translation>, then log in again</translation>
    </message>
    <message>
        <source>，用户组</source>
        <translation>, the group</translation>
    </message>
    <message>
        <source>，设备属于用户组</source>
        <translation>, it belongs to the group</translation>
    </message>
    <message>
        <source>串口已断开，等待重新连接...</source>
        <translation>Port disconnected, waiting for it to come back...</translation>
    </message>
    <message>
        <source>串口已重新连接!</source>
        <translation>Port reconnected!</translation>
    </message>
    <message>
        <source>正在恢复出厂设置...</source>
        <translation>Restoring the factory settings...</translation>
    </message>
    <message>
        <source>正在提交配置...</source>
        <translation>Writing the configuration...</translation>
    </message>
    <message>
        <source>正在读取配置...</source>
        <translation>Reading the configuration...</translation>
    </message>
    <message>
        <source>历史搜索：%s（Ctrl+R 更早的，Enter 取用，Esc 取消）</source>
        <translation>History search: %s (Ctrl+R: older, Enter: take, Esc: cancel)</translation>
    </message>
    <message>
        <source>历史搜索：%s（无匹配）</source>
        <translation>History search: %s (no match)</translation>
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
