<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>quellport</name>
    <message>
        <source>           WiFi 模式：</source>
        <translation>WiFi mode:</translation>
    </message>
    <message>
        <source>           自动重连：</source>
        <translation>Reconnect:</translation>
    </message>
    <message>
        <source>           连接状态：</source>
        <translation>Link state:</translation>
    </message>
    <message>
        <source>          信道列表：</source>
        <translation>Channels:</translation>
    </message>
    <message>
        <source>          地址：</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>          端口：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>        SoftAP信道：</source>
        <translation>AP channel:</translation>
    </message>
    <message>
        <source>       指定BSSID：</source>
        <translation>BSSID:</translation>
    </message>
    <message>
        <source>    SoftAP&apos;s SSID：</source>
        <translation>AP SSID:</translation>
    </message>
    <message>
        <source>    Station&apos;s SSID：</source>
        <translation>STA SSID:</translation>
    </message>
    <message>
        <source>    Station&apos;s 密码：</source>
        <translation>STA key:</translation>
    </message>
    <message>
        <source>    无需按复位键，无需按ESC键，无需按BOOT键<byte value="xd"/>
</source>
        <translation>    no need to press reset, ESC or BOOT</translation>
    </message>
    <message>
        <source>    自动识别fls和img固件<byte value="xd"/>
</source>
        <translation>    tells .fls from .img images by itself</translation>
    </message>
    <message>
        <source>   自动工作地址：</source>
        <translation>Auto address:</translation>
    </message>
    <message>
        <source>   自动工作端口：</source>
        <translation>Auto port:</translation>
    </message>
    <message>
        <source>   自动工作超时：</source>
        <translation>Auto timeout:</translation>
    </message>
    <message>
        <source>  超时时间：</source>
        <translation>Timeout:</translation>
    </message>
    <message>
        <source>(毫秒)</source>
        <translation>(ms)</translation>
    </message>
    <message>
        <source>0-open，1-wep64，2-wep128，3-wpa/tkip，4-wpa/aes，5-wpa2/tkip，6-wpa2/aes</source>
        <translation>0-open, 1-wep64, 2-wep128, 3-wpa/tkip, 4-wpa/aes, 5-wpa2/tkip, 6-wpa2/aes</translation>
    </message>
    <message>
        <source>0-station模式，2-softap模式，3-ap+station模式</source>
        <translation>0-station mode, 2-softap mode, 3-ap+station mode</translation>
    </message>
    <message>
        <source>0-自动工作模式(自动重连)，1-命令工作模式(不自动重连)</source>
        <translation>0-auto work mode (reconnects), 1-command mode (no reconnect)</translation>
    </message>
    <message>
        <source>1. 实时显示日志，自动标注错误信息和警告信息<byte value="xd"/>
</source>
        <translation>1. Shows the log live, marks errors and warnings</translation>
    </message>
    <message>
        <source>16进制发送</source>
        <translation>Hex send</translation>
    </message>
    <message>
        <source>16进制显示</source>
        <translation>Hex view</translation>
    </message>
    <message>
        <source>16进制显示发送</source>
        <translation>Hex send</translation>
    </message>
    <message>
        <source>16进制显示接收</source>
        <translation>Hex receive</translation>
    </message>
    <message>
        <source>2. 支持AT指令交互，自动记忆上一条操作指令<byte value="xd"/>
</source>
        <translation>2. AT commands, remembers the last command</translation>
    </message>
    <message>
        <source>3. 鼠标一键升级固件，支持2M波特率高速传输<byte value="xd"/>
</source>
        <translation>3. One-click firmware download at 2 Mbaud</translation>
    </message>
    <message>
        <source>Quellon串口调试工具 V1.1.1</source>
        <translation>Quellon serial tool V1.1.1</translation>
    </message>
    <message>
        <source>SoftAP加密类型：</source>
        <translation>AP security:</translation>
    </message>
    <message>
        <source>SoftAP用户密码：</source>
        <translation>AP key:</translation>
    </message>
    <message>
        <source>TCP/IP网络调试助手</source>
        <translation>TCP/IP network test</translation>
    </message>
    <message>
        <source>W60X固件</source>
        <translation>W60X firmware</translation>
    </message>
    <message>
        <source>一键升级需要原固件支持AT复位命令<byte value="xd"/>
</source>
        <translation>One-click download needs AT reset in the old firmware</translation>
    </message>
    <message>
        <source>串口同步成功</source>
        <translation>Synchronised with the bootloader</translation>
    </message>
    <message>
        <source>串口同步超时，请手动复位模块</source>
        <translation>No bootloader answer in time, please reset the module by hand</translation>
    </message>
    <message>
        <source>串口已关闭！</source>
        <translation>Port closed!</translation>
    </message>
    <message>
        <source>串口打开失败！</source>
        <translation>Cannot open the port!</translation>
    </message>
    <message>
        <source>串口读写失败，可能串口已断开!</source>
        <translation>Port read/write failed, the port may be unplugged!</translation>
    </message>
    <message>
        <source>串口选择不正确！</source>
        <translation>No valid port chosen!</translation>
    </message>
    <message>
        <source>使用帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>保存日志</source>
        <translation>Save log</translation>
    </message>
    <message>
        <source>停止升级</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>关闭串口</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>创建日志文件失败!</source>
        <translation>Cannot create the log file!</translation>
    </message>
    <message>
        <source>发送区</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>发送固件中......</source>
        <translation>Sending firmware......</translation>
    </message>
    <message>
        <source>发送数据</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>发送：</source>
        <translation>Tx:</translation>
    </message>
    <message>
        <source>启动升级</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>固件升级已停止!</source>
        <translation>Firmware download stopped!</translation>
    </message>
    <message>
        <source>固件升级成功!</source>
        <translation>Firmware download done!</translation>
    </message>
    <message>
        <source>固件升级成功，需手动复位模块!</source>
        <translation>Firmware download done, reset the module by hand!</translation>
    </message>
    <message>
        <source>固件已发送%d%%......</source>
        <translation>Firmware sent %d%%......</translation>
    </message>
    <message>
        <source>复位模块失败！</source>
        <translation>Cannot reset the module!</translation>
    </message>
    <message>
        <source>尝试多次，固件发送失败!</source>
        <translation>Firmware sending failed after several tries!</translation>
    </message>
    <message>
        <source>就绪!</source>
        <translation>Ready!</translation>
    </message>
    <message>
        <source>已打开串口！</source>
        <translation>Port opened!</translation>
    </message>
    <message>
        <source>常用指令</source>
        <translation>Quick commands</translation>
    </message>
    <message>
        <source>彩色日志</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>恢复出厂</source>
        <translation>Factory</translation>
    </message>
    <message>
        <source>打开串口</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>打开日志</source>
        <translation>Open log</translation>
    </message>
    <message>
        <source>打开日志前需先绑定串口！</source>
        <translation>Choose a port before opening its log!</translation>
    </message>
    <message>
        <source>打开目录</source>
        <translation>Log folder</translation>
    </message>
    <message>
        <source>扩展面板</source>
        <translation>Extension</translation>
    </message>
    <message>
        <source>接收区</source>
        <translation>Receive</translation>
    </message>
    <message>
        <source>接收：</source>
        <translation>Rx:</translation>
    </message>
    <message>
        <source>提交配置</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>擦除FLASH</source>
        <translation>Erase flash</translation>
    </message>
    <message>
        <source>擦除IMAGE区域失败！</source>
        <translation>Erasing the image area failed!</translation>
    </message>
    <message>
        <source>擦除SECBOOT区域失败！</source>
        <translation>Erasing the secboot area failed!</translation>
    </message>
    <message>
        <source>断开网络</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>服务器</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>未知的协议[%x]，固件发送失败，可复位模块重试!</source>
        <translation>Unknown protocol [%x], firmware sending failed, reset the module and retry!</translation>
    </message>
    <message>
        <source>检测更新</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>模块无应答，固件发送失败，可复位模块重试!</source>
        <translation>The module does not answer, firmware sending failed, reset the module and retry!</translation>
    </message>
    <message>
        <source>模块未确认结束，固件发送失败，可复位模块重试!</source>
        <translation>The module did not confirm the end, firmware sending failed, reset the module and retry!</translation>
    </message>
    <message>
        <source>正在擦除2M flash...</source>
        <translation>Erasing the 2M flash...</translation>
    </message>
    <message>
        <source>正在擦除flash...</source>
        <translation>Erasing flash...</translation>
    </message>
    <message>
        <source>正在擦除secboot</source>
        <translation>Erasing secboot</translation>
    </message>
    <message>
        <source>清屏</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>清空发送区</source>
        <translation>Clear send</translation>
    </message>
    <message>
        <source>清空接收区</source>
        <translation>Clear receive</translation>
    </message>
    <message>
        <source>清零计数器</source>
        <translation>Reset counts</translation>
    </message>
    <message>
        <source>状态信息</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>目前日志仅支持串口波特率115200<byte value="xd"/>
</source>
        <translation>The log supports only 115200 baud for now</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>等待模块进入升级模式......</source>
        <translation>Waiting for the module&apos;s bootloader......</translation>
    </message>
    <message>
        <source>网络助手</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>自动发送</source>
        <translation>Every</translation>
    </message>
    <message>
        <source>请使用.fls格式的固件文件</source>
        <translation>Please use an .fls firmware image</translation>
    </message>
    <message>
        <source>请选择一个固件</source>
        <translation>Choose a firmware image</translation>
    </message>
    <message>
        <source>读取MAC地址超时，可复位模块重试!</source>
        <translation>Reading the MAC address timed out, reset the module and retry!</translation>
    </message>
    <message>
        <source>读取串口发生错误，可能串口已关闭！</source>
        <translation>Reading the port failed, the port may be closed!</translation>
    </message>
    <message>
        <source>读取配置</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>连接后自动发送</source>
        <translation>Send on connect</translation>
    </message>
    <message>
        <source>连接网络</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>追加模式</source>
        <translation>Append</translation>
    </message>
    <message>
        <source>选择串口：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>选择固件</source>
        <translation>Firmware</translation>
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
        <source>错误</source>
        <translation>Error</translation>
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
        <source>下载的版本不比当前版本新，已删除下载文件，未更新!</source>
        <translation>The downloaded release is not newer than this one; download deleted, not updated!</translation>
    </message>
    <message>
        <source>从TCP客户端接收数据失败!</source>
        <translation>Receiving from the TCP client failed!</translation>
    </message>
    <message>
        <source>写入下载文件quellport.zip失败，已删除下载文件，未更新!</source>
        <translation>Cannot write the download file quellport.zip; download deleted, not updated!</translation>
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
        <source>另一次检测正在下载新版本，请稍候!</source>
        <translation>Another check is downloading the new release, please wait!</translation>
    </message>
    <message>
        <source>存在新版本，正在下载...</source>
        <translation>A new release exists, downloading...</translation>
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
        <source>接收到客户端 </source>
        <translation>Data from client </translation>
    </message>
    <message>
        <source>新版本下载中断，已删除下载文件，未更新!</source>
        <translation>The download of the new release broke off; download deleted, not updated!</translation>
    </message>
    <message>
        <source>新版本下载完成，即将关闭更新!</source>
        <translation>New release downloaded, closing to update!</translation>
    </message>
    <message>
        <source>新版本下载完成，自动更新失败，请打开目录自行解压使用!</source>
        <translation>New release downloaded, but the automatic update failed; please open the folder and install it yourself!</translation>
    </message>
    <message>
        <source>新版本不是用更新公钥签名的，已删除下载文件，未更新!</source>
        <translation>The new release is not signed with the update key; download deleted, not updated!</translation>
    </message>
    <message>
        <source>新版本已下载%lu%%......<byte value="xd"/>
</source>
        <translation>New release downloaded %lu%%......</translation>
    </message>
    <message>
        <source>新版本文件超过64MiB，已拒绝下载，未更新!</source>
        <translation>The new release is larger than 64 MiB; download refused, not updated!</translation>
    </message>
    <message>
        <source>新版本检查失败，可能暂无网络!</source>
        <translation>The update check failed, the network may be down!</translation>
    </message>
    <message>
        <source>新版本签名文件格式错误，已删除下载文件，未更新!</source>
        <translation>The new release&apos;s signature file is malformed; download deleted, not updated!</translation>
    </message>
    <message>
        <source>新版本签名未注明版本号，已删除下载文件，未更新!</source>
        <translation>The new release&apos;s signature names no version; download deleted, not updated!</translation>
    </message>
    <message>
        <source>新版本签名校验失败(文件不完整或被篡改)，已删除下载文件，未更新!</source>
        <translation>The new release&apos;s signature does not verify (file incomplete or tampered with); download deleted, not updated!</translation>
    </message>
    <message>
        <source>新版本签名的版本说明被篡改，已删除下载文件，未更新!</source>
        <translation>The version note of the new release&apos;s signature was tampered with; download deleted, not updated!</translation>
    </message>
    <message>
        <source>新版本缺少签名文件，已删除下载文件，未更新!</source>
        <translation>The new release has no signature file; download deleted, not updated!</translation>
    </message>
    <message>
        <source>无法创建下载文件quellport.zip，未更新!</source>
        <translation>Cannot create the download file quellport.zip, not updated!</translation>
    </message>
    <message>
        <source>暂无新版本!</source>
        <translation>No new release!</translation>
    </message>
    <message>
        <source>更新完成，请重新运行!</source>
        <translation>Update done, please start the program again!</translation>
    </message>
    <message>
        <source>检测到新版本, 请更新!</source>
        <translation>A new release is available, please update!</translation>
    </message>
    <message>
        <source>检测到新版本，但更新公钥格式错误，未更新!</source>
        <translation>A new release exists, but the update key is malformed; not updated!</translation>
    </message>
    <message>
        <source>检测到新版本，但未设置更新公钥(quellport.conf的UPDATE节pubkey)，未更新!</source>
        <translation>A new release exists, but no update key is set (pubkey in section UPDATE of quellport.conf); not updated!</translation>
    </message>
    <message>
        <source>检测更新失败1!</source>
        <translation>Update check failed 1!</translation>
    </message>
    <message>
        <source>检测更新失败3!</source>
        <translation>Update check failed 3!</translation>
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
        <source>终止</source>
        <translation>.</translation>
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
        <source>）</source>
        <translation>)</translation>
    </message>
    <message>
        <source>AT指令[%s]回复格式[%s]错误!!</source>
        <translation>AT command [%s]: malformed reply [%s]!!</translation>
    </message>
    <message>
        <source>AT指令[%s]回复格式[%s]错误!</source>
        <translation>AT command [%s]: malformed reply [%s]!</translation>
    </message>
    <message>
        <source>AT指令[%s]接收到错误回复码[%s]!</source>
        <translation>AT command [%s]: the module answered error code [%s]!</translation>
    </message>
    <message>
        <source>SoftAP用户密码</source>
        <translation>AP key</translation>
    </message>
    <message>
        <source>Station&apos;s 密码</source>
        <translation>STA key</translation>
    </message>
    <message>
        <source>firmware, as the &quot;读取配置&quot;, &quot;提交配置&quot; and &quot;恢复出厂&quot; buttons do.
</source>
        <translation>firmware, as the &quot;Read&quot;, &quot;Write&quot; and &quot;Factory&quot; buttons do.</translation>
    </message>
    <message>
        <source>发送AT指令[%s]失败!</source>
        <translation>Sending AT command [%s] failed!</translation>
    </message>
    <message>
        <source>字段[%s]内容过长，配置未提交!</source>
        <translation>Field [%s] is too long, nothing was written!</translation>
    </message>
    <message>
        <source>已创建</source>
        <translation>created</translation>
    </message>
    <message>
        <source>已经恢复出厂设置并重启!</source>
        <translation>Factory settings restored, the module restarts!</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>connected</translation>
    </message>
    <message>
        <source>指定BSSID</source>
        <translation>BSSID</translation>
    </message>
    <message>
        <source>接收AT指令[%s]回复失败!</source>
        <translation>Receiving the reply to AT command [%s] failed!</translation>
    </message>
    <message>
        <source>接收AT指令[%s]回复超时!</source>
        <translation>No reply to AT command [%s] in time!</translation>
    </message>
    <message>
        <source>未创建</source>
        <translation>not created</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>not connected</translation>
    </message>
    <message>
        <source>自动工作地址</source>
        <translation>Auto address</translation>
    </message>
    <message>
        <source>自动工作端口</source>
        <translation>Auto port</translation>
    </message>
    <message>
        <source>自动工作超时</source>
        <translation>Auto timeout</translation>
    </message>
    <message>
        <source>读取成功!</source>
        <translation>Read done!</translation>
    </message>
    <message>
        <source>配置成功!</source>
        <translation>Written!</translation>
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
        <source>固件不是普通文件，未开始升级!</source>
        <translation>The firmware is not a regular file, nothing was downloaded!</translation>
    </message>
    <message>
        <source>固件文件为空，未开始升级!</source>
        <translation>The firmware file is empty, nothing was downloaded!</translation>
    </message>
    <message>
        <source>固件文件超过2MB，未开始升级!</source>
        <translation>The firmware file is larger than 2 MB, nothing was downloaded!</translation>
    </message>
    <message>
        <source>无法读取固件文件，未开始升级!</source>
        <translation>Cannot read the firmware file, nothing was downloaded!</translation>
    </message>
    <message>
        <source>日志文件正被其他程序写入，未保存日志!</source>
        <translation>Another program is writing the log file, no log is saved!</translation>
    </message>
    <message>
        <source>请先选择固件文件!</source>
        <translation>Choose a firmware file first!</translation>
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
        <source>全选</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>上一个 (Shift+Enter)</source>
        <translation>Previous (Shift+Enter)</translation>
    </message>
    <message>
        <source>下一个 (Enter)</source>
        <translation>Next (Enter)</translation>
    </message>
    <message>
        <source>不支持AT指令仍可升级img固件<byte value="xd"/>
</source>
        <translation>Without AT commands .img images still download</translation>
    </message>
    <message>
        <source>关闭 (Esc)</source>
        <translation>Close (Esc)</translation>
    </message>
    <message>
        <source>区分大小写</source>
        <translation>Match case</translation>
    </message>
    <message>
        <source>字符上限</source>
        <translation>Characters kept</translation>
    </message>
    <message>
        <source>显示时间戳</source>
        <translation>Show timestamps</translation>
    </message>
    <message>
        <source>查找</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>查找...</source>
        <translation>Find...</translation>
    </message>
    <message>
        <source>正则表达式</source>
        <translation>Regular expression</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>过滤</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>过滤...</source>
        <translation>Filter...</translation>
    </message>
    <message>
        <source>过滤文本</source>
        <translation>Filter text</translation>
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
        <source>就绪! %s是模拟的模块(quellport-sim)</source>
        <translation>Ready! %s is the simulated module (quellport-sim)</translation>
    </message>
    <message>
        <source>日志查找 Ctrl+F, 下一个/上一个 Enter/Shift+Enter, 关闭 Esc<byte value="xd"/>
</source>
        <translation>Find in the log Ctrl+F, next/previous Enter/Shift+Enter, close Esc</translation>
    </message>
    <message>
        <source>查找和过滤的正则表达式为RE2语法, 不支持反向引用和环视</source>
        <translation>Find and filter take RE2 regular expressions: no back-references, no look-around</translation>
    </message>
    <message>
        <source>正则表达式无效: %s (RE2语法，不支持反向引用和环视)</source>
        <translation>Invalid regular expression: %s (RE2 syntax: no back-references, no look-around)</translation>
    </message>
    <message>
        <source> .fls固件 </source>
        <translation> .fls image </translation>
    </message>
    <message>
        <source> 版本</source>
        <translation> version </translation>
    </message>
    <message>
        <source>(加密)</source>
        <translation> (encrypted)</translation>
    </message>
    <message>
        <source>(压缩)</source>
        <translation> (compressed)</translation>
    </message>
    <message>
        <source>secboot固件头校验错误</source>
        <translation>secboot header checksum error</translation>
    </message>
    <message>
        <source>secboot固件头校验错误(W600)或固件不完整、缺少签名(W800)</source>
        <translation>secboot header checksum error (W600) or image incomplete, signature missing (W800)</translation>
    </message>
    <message>
        <source>不是W600/W800固件</source>
        <translation>Not a W600/W800 image</translation>
    </message>
    <message>
        <source>主机取消了传输</source>
        <translation>the host cancelled the transfer</translation>
    </message>
    <message>
        <source>其他类型固件</source>
        <translation>image of another type</translation>
    </message>
    <message>
        <source>固件不完整或缺少签名</source>
        <translation>image incomplete or signature missing</translation>
    </message>
    <message>
        <source>固件内容校验错误</source>
        <translation>content checksum error</translation>
    </message>
    <message>
        <source>固件太大</source>
        <translation>image too large</translation>
    </message>
    <message>
        <source>固件头校验错误</source>
        <translation>header checksum error</translation>
    </message>
    <message>
        <source>固件已损坏：固件内容校验错误</source>
        <translation>Damaged image: body checksum wrong</translation>
    </message>
    <message>
        <source>固件已损坏：固件头校验错误</source>
        <translation>Damaged image: header checksum wrong</translation>
    </message>
    <message>
        <source>固件已损坏：固件长度超出文件末尾</source>
        <translation>Damaged image: its length runs past the end of the file</translation>
    </message>
    <message>
        <source>固件已损坏：文件在固件头中结束</source>
        <translation>Damaged image: the file ends inside an image header</translation>
    </message>
    <message>
        <source>固件是%s的，模块是%s</source>
        <translation>The image is for the %s, the module is a %s</translation>
    </message>
    <message>
        <source>应用固件</source>
        <translation>application image</translation>
    </message>
    <message>
        <source>数据包序号补码错误</source>
        <translation>bad packet number complement</translation>
    </message>
    <message>
        <source>数据包序号错误</source>
        <translation>bad packet number</translation>
    </message>
    <message>
        <source>模块收到NAK</source>
        <translation>NAK</translation>
    </message>
    <message>
        <source>模块等待数据超时</source>
        <translation>the module timed out waiting for data</translation>
    </message>
    <message>
        <source>烧录地址未按页对齐</source>
        <translation>address not page-aligned</translation>
    </message>
    <message>
        <source>烧录地址错误</source>
        <translation>bad address</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>新版本下载过慢或超时，已删除下载文件，未更新!</source>
        <translation>The download of the new release was too slow or took too long; download deleted, not updated!</translation>
    </message>
    <message>
        <source>新版本签名文件超过16KiB，已删除下载文件，未更新!</source>
        <translation>The new release&apos;s signature file is larger than 16 KiB; download deleted, not updated!</translation>
    </message>
    <message>
        <source>AT指令[%s]被中断!</source>
        <translation>AT command [%s] was interrupted!</translation>
    </message>
    <message>
        <source>字段[%s]不能包含换行</source>
        <translation>Field [%s] cannot contain a line break</translation>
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
        <source>读取成功，字段[%s]无法完整显示!</source>
        <translation>Read, but field [%s] cannot be shown whole!</translation>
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
        <source>flash错误</source>
        <translation>flash error</translation>
    </message>
    <message>
        <source>socket发送失败</source>
        <translation>socket send failed</translation>
    </message>
    <message>
        <source>socket接收失败</source>
        <translation>socket receive failed</translation>
    </message>
    <message>
        <source>socket连接失败</source>
        <translation>socket connect failed</translation>
    </message>
    <message>
        <source>不允许的操作</source>
        <translation>operation not permitted</translation>
    </message>
    <message>
        <source>不支持的命令</source>
        <translation>command not supported</translation>
    </message>
    <message>
        <source>内存不足</source>
        <translation>out of memory</translation>
    </message>
    <message>
        <source>加入网络失败</source>
        <translation>failed to join the network</translation>
    </message>
    <message>
        <source>命令格式错误</source>
        <translation>invalid command format</translation>
    </message>
    <message>
        <source>无效的socket</source>
        <translation>invalid socket</translation>
    </message>
    <message>
        <source>无效的参数</source>
        <translation>invalid parameter</translation>
    </message>
    <message>
        <source>无效的操作符</source>
        <translation>invalid operator</translation>
    </message>
    <message>
        <source>未定义的错误</source>
        <translation>undefined error</translation>
    </message>
    <message>
        <source>模块忙</source>
        <translation>busy</translation>
    </message>
    <message>
        <source>模块重启后</source>
        <translation>the module did not answer AT within </translation>
    </message>
    <message>
        <source>没有空闲的socket</source>
        <translation>no free socket</translation>
    </message>
    <message>
        <source>秒内没有回应AT指令</source>
        <translation> s of its restart</translation>
    </message>
    <message>
        <source>读取的值不是文本 (以\xNN显示)</source>
        <translation>a value read is no text (shown with \xNN)</translation>
    </message>
    <message>
        <source>不是W600/W800固件，仍要发送吗？</source>
        <translation>Not a W600/W800 image. Send it anyway?</translation>
    </message>
    <message>
        <source>固件已写入，模块仍在升级模式，请复位模块</source>
        <translation>Image written; the module is still in download mode, reset it</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Question</translation>
    </message>
    <message>
        <source>未知的协议[%x]，固件发送失败，可复位模块重试!（%s）</source>
        <translation>Unknown protocol [%x], firmware sending failed, reset the module and retry! (%s)</translation>
    </message>
    <message>
        <source>检测更新失败2! 更新服务器[%s]不是主机名：请在quellport.conf的[UPDATE]中改正host</source>
        <translation>Update check failed 2! The update server [%s] is no host name: correct host in [UPDATE] of quellport.conf</translation>
    </message>
    <message>
        <source>检测更新失败2! 未设置更新服务器：请在quellport.conf的[UPDATE]中设置host</source>
        <translation>Update check failed 2! No update server is set: set host in [UPDATE] of quellport.conf</translation>
    </message>
</context>
</TS>
