// The status texts of the AT chains, in one place: at_exchange.cpp and
// at_chain.cpp make their Messages from these entries.
#pragma once

#include "core/text.h"

// A failed exchange, quoting the command and, where it has one, the reply
// or the module's error code: the module's words, never translated.
inline constexpr Text text_at_send_failed{"发送AT指令[%s]失败!", "Sending AT command [%s] failed!"};
inline constexpr Text text_at_timed_out{"接收AT指令[%s]回复超时!", "No reply to AT command [%s] in time!"};
inline constexpr Text text_at_read_failed{"接收AT指令[%s]回复失败!", "Receiving the reply to AT command [%s] failed!"};
inline constexpr Text text_at_no_line_end{"AT指令[%s]回复格式[%s]错误!", "AT command [%s]: malformed reply [%s]!"};
inline constexpr Text text_at_bad_reply{"AT指令[%s]回复格式[%s]错误!!", "AT command [%s]: malformed reply [%s]!!"};
inline constexpr Text text_at_error_code{"AT指令[%s]接收到错误回复码[%s]!",
                                         "AT command [%s]: the module answered error code [%s]!"};
inline constexpr Text text_at_stopped{"AT指令[%s]被中断!", "AT command [%s] was interrupted!"};

// A chain's end.
inline constexpr Text text_read_done{"读取成功!", "Read done!"};
inline constexpr Text text_written{"配置成功!", "Written!"};
inline constexpr Text text_factory_reset{"已经恢复出厂设置并重启!", "Factory settings restored, the module restarts!"};
// A read whose value the window cannot show whole, and a write refused
// for a field: the field's label (field_label) in the same language.
inline constexpr Text text_read_cut_field{"读取成功，字段[%s]无法完整显示!", "Read, but field [%s] cannot be shown whole!"};
inline constexpr Text text_field_line_break{"字段[%s]不能包含换行", "Field [%s] cannot contain a line break"};
inline constexpr Text text_field_too_long{"字段[%s]内容过长，配置未提交!", "Field [%s] is too long, nothing was written!"};

// The link state field: the station's and the SoftAP's state.
inline constexpr Text text_link_state{"Station:%s    SoftAP:%s", "Station:%s    SoftAP:%s"};
inline constexpr Text text_station_connected{"已连接", "connected"};
inline constexpr Text text_station_not_connected{"未连接", "not connected"};
inline constexpr Text text_softap_created{"已创建", "created"};
inline constexpr Text text_softap_not_created{"未创建", "not created"};
