// The log and hex switches of the top bar ("保存日志", "追加模式", "彩色日志",
// "16进制显示", "16进制发送") come back at the next start as they were left:
// each is a key of section VIEW in quellport.conf, written when it changes.
#pragma once

class MainDialog;

// Sets each switch from its key (a missing key leaves the box as it is) and
// keeps the key in step with the box from then on.
void remember_log_switches(MainDialog& dialog);
