// The AT chains' status texts: one Message per result, in Chinese as the
// status line always showed it and in English from the same entries; the
// command and the reply they quote are the module's words and stay as
// they are in both.
#include <gtest/gtest.h>

#include <string>

#include "atconf/at_chain.h"
#include "atconf/at_texts.h"
#include "atconf/module_conf.h"
#include "atconf/module_errors.h"
#include "atconf/reply_fields.h"
#include "core/control_ids.h"

namespace {

// The command is passed as it was sent, with its CR LF, which the expected texts do not show. The
// detail is what the text quotes: the reply for a malformed one, the bare code for an error code.
// An interruption has an outcome of its own; the other result codes share the failed one.
ChainResult failed(int result, const char* sent, const char* detail)
{
    ChainResult r = chain_outcome(result == at_stopped ? ChainResult::Outcome::stopped : ChainResult::Outcome::failed);
    r.result = result;
    r.sent = sent;
    r.detail = detail;
    return r;
}

// The outcome stays at the default of ChainResult, which stands for success. A cut_field of 0
// means that no value was cut and leaves the label null; another id turns "Read done!" into the
// text that names the field.
ChainResult done(Text text, int cut_field = 0)
{
    ChainResult r;
    r.done_text = text;
    r.field = cut_field ? field_label(cut_field) : nullptr;
    return r;
}

// A refusal comes from a field's value, not from an exchange, so it carries a reason and a label
// but no command, result code or detail.
ChainResult refused(ChainResult::Refusal why, int field)
{
    ChainResult r = chain_outcome(ChainResult::Outcome::refused);
    r.refusal = why;
    r.field = field_label(field);
    return r;
}

TEST(ChainTexts, EachResultHasItsTextInBothLanguages)
{
    using R = ChainResult::Refusal;
    // The row with a Chinese reply shows the limit of translation: the frame around it changes
    // with the language, the quoted reply does not. A missing port gives an empty text in both
    // languages.
    const struct {
        const char* what;
        ChainResult result;
        const char* zh;
        const char* en;
    } cases[] = {
        {"read", done(text_read_done), "读取成功!", "Read done!"},
        {"read, a value cut", done(text_read_done, idc::sta_password), "读取成功，字段[Station's 密码]无法完整显示!",
         "Read, but field [STA key] cannot be shown whole!"},
        {"line break", refused(R::line_break, idc::ap_password), "字段[SoftAP用户密码]不能包含换行",
         "Field [AP key] cannot contain a line break"},
        {"too long", refused(R::too_long, idc::auto_address), "字段[自动工作地址]内容过长，配置未提交!",
         "Field [Auto address] is too long, nothing was written!"},
        {"send", failed(at_send_failed, "AT+WPRT=?\r\n", ""), "发送AT指令[AT+WPRT=?]失败!",
         "Sending AT command [AT+WPRT=?] failed!"},
        {"silent", failed(at_timed_out, "AT+SSID=?\r\n", ""), "接收AT指令[AT+SSID=?]回复超时!",
         "No reply to AT command [AT+SSID=?] in time!"},
        {"read failed", failed(at_read_failed, "AT+KEY=?\r\n", ""), "接收AT指令[AT+KEY=?]回复失败!",
         "Receiving the reply to AT command [AT+KEY=?] failed!"},
        {"no line end", failed(at_no_line_end, "AT+ATM=?\r\n", "+OK=1"), "AT指令[AT+ATM=?]回复格式[+OK=1]错误!",
         "AT command [AT+ATM=?]: malformed reply [+OK=1]!"},
        {"bad reply in the module's words", failed(at_bad_reply, "AT+SSID=?\r\n", "+OK=固件头校验错误"),
         "AT指令[AT+SSID=?]回复格式[+OK=固件头校验错误]错误!!",
         "AT command [AT+SSID=?]: malformed reply [+OK=固件头校验错误]!!"},
        {"error code", failed(at_error_code, "AT+Z\r\n", "-2"), "AT指令[AT+Z]接收到错误回复码[-2]!",
         "AT command [AT+Z]: the module answered error code [-2]!"},
        {"stopped", failed(at_stopped, "AT+APSSID=?\r\n", ""), "AT指令[AT+APSSID=?]被中断!",
         "AT command [AT+APSSID=?] was interrupted!"},
        {"no port", chain_outcome(ChainResult::Outcome::no_port), "", ""},
    };
    for (const auto& c : cases) {
        const Message m = chain_status_text(c.result);
        // The arguments are checked against the Message before it is rendered. The checks do not
        // end the loop, so one run reports each row that differs.
        EXPECT_TRUE(arguments_fit(m)) << c.what;
        EXPECT_EQ(render(m, Language::zh), c.zh) << c.what;
        EXPECT_EQ(render(m, Language::en), c.en) << c.what;
    }
}

TEST(ChainTexts, TheLinkStateIsInTheProgramsWords)
{
    // The state is taken from the start of the value: "1,x" counts as connected although more
    // follows. An empty value reads like "0", so a missing answer is shown as not connected and
    // not created.
    const struct {
        const char* station;
        const char* softap;
        const char* zh;
        const char* en;
    } cases[] = {
        {"0", "0", "Station:未连接    SoftAP:未创建", "Station:not connected    SoftAP:not created"},
        {"1,x", "1", "Station:已连接    SoftAP:已创建", "Station:connected    SoftAP:created"},
        {"", "", "Station:未连接    SoftAP:未创建", "Station:not connected    SoftAP:not created"},
    };
    for (const auto& c : cases) {
        const Message m = link_state_text(c.station, c.softap);
        EXPECT_EQ(render(m, Language::zh), c.zh);
        EXPECT_EQ(render(m, Language::en), c.en);
    }
}

TEST(ChainTexts, EveryTextFieldHasItsLabelAndTheModulesErrorsTheirMeaning)
{
    for (int id : {idc::auto_address, idc::auto_timeout, idc::auto_port, idc::sta_ssid, idc::sta_password, idc::bssid,
                   idc::ap_ssid, idc::ap_password}) {
        const Text* label = field_label(id);
        ASSERT_NE(label, nullptr) << id;
        EXPECT_FALSE(label->zh.empty() || label->en.empty()) << id;
    }
    // Not every control has a label. The lookup gives null for such an id, so a caller has to test
    // the pointer before using it.
    EXPECT_EQ(field_label(idc::wifi_mode), nullptr);
    ASSERT_NE(module_error("-2"), nullptr);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(module_error("-2")->meaning, (Text{"不支持的命令", "command not supported"}));
    EXPECT_EQ(module_error("-9"), nullptr);
    // The code is matched whole: "-2x" begins like a known code and still finds nothing.
    EXPECT_EQ(module_error("-2x"), nullptr);
}

}  // namespace
