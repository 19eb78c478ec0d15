// The network panel's status texts in both languages, with their
// arguments, as the receiver and the senders make them; and the session's
// repeat check, which compares what it was told, not what was shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/control_ids.h"
#include "core/headless_window.h"
#include "net/net_session.h"
#include "net/net_texts.h"

namespace {

// Every row holds a message and the whole line it must become in each language, so a changed word,
// a lost bracket or swapped arguments fails on its own row.
TEST(NetTexts, EachTextRendersInChineseAsShownTodayAndInEnglish)
{
    struct Case {
        Message message;
        const char* zh;
        const char* en;
    };
    // The comparison is byte for byte, and the Chinese rows do not all end alike: the connected
    // text ends in the full-width mark, the client_closed text in the ASCII one. Keep the mark of
    // each row when editing.
    const Case cases[] = {
        {net_text::connected, "已经连接！", "Connected!"},
        {net_text::waiting_for_data, "等待接收数据！", "Waiting for data!"},
        {net_text::waiting_for_client, "等待连接！", "Waiting for a connection!"},
        {Message(net_text::no_socket, "Too many open files"), "创建socket失败！(Too many open files)",
         "Cannot create the socket! (Too many open files)"},
        {Message(net_text::no_bind, "Address already in use"), "绑定端口失败！(Address already in use)",
         "Cannot bind the port! (Address already in use)"},
        {Message(net_text::no_listen, "Operation not supported"), "设置监听失败！(Operation not supported)",
         "Cannot listen! (Operation not supported)"},
        // The system's reason stays as the system gave it, in whatever language.
        {Message(net_text::no_connect, "拒绝连接"), "连接失败！(拒绝连接)", "Connect failed! (拒绝连接)"},
        {Message(net_text::client_connected, "127.0.0.1", 5000), "客户端 127.0.0.1 : 5000 已经连接！",
         "Client 127.0.0.1 : 5000 connected!"},
        {Message(net_text::client_refused, "10.0.0.2", 65535), "阻止了客户端 10.0.0.2 : 65535 的连接！",
         "Refused a connection from client 10.0.0.2 : 65535!"},
        {Message(net_text::data_from, "192.168.1.10", 0), "接收到客户端 192.168.1.10 : 0 的数据！",
         "Data from client 192.168.1.10 : 0!"},
        {net_text::client_closed, "TCP客户端连接已经关闭!", "The TCP connection has been closed!"},
        {net_text::client_read_failed, "从TCP客户端接收数据失败!", "Receiving from the TCP client failed!"},
        {net_text::empty_read, "UDP接收到0字节数据!", "UDP received 0 bytes!"},
        {net_text::read_failed, "UDP接收数据失败!", "UDP receive failed!"},
        {net_text::closed, "已经关闭连接！", "Connection closed!"},
        {net_text::send_failed, "发送数据失败!", "Sending failed!"},
        {net_text::no_memory, "分配内存失败，无法发送数据!", "Out of memory, cannot send the data!"},
        {net_text::no_memory_hex, "分配内存失败，无法发送HEX数据!", "Out of memory, cannot send the hex data!"},
        {net_text::unreadable, "获取发送数据失败!", "Cannot get the data to send!"},
    };
    for (const Case& c : cases) {
        // The number and kind of arguments is checked apart from the rendering, so a message built
        // with the wrong ones is reported as such. The Chinese text names the row.
        EXPECT_TRUE(arguments_fit(c.message)) << c.zh;
        EXPECT_EQ(render(c.message, Language::zh), c.zh);
        EXPECT_EQ(render(c.message, Language::en), c.en);
    }
}

// A window that keeps every text its status line was given.
struct StatusWindow : HeadlessWindow {
    using HeadlessWindow::HeadlessWindow;
    // Holds repeats too, in the order they came, which the current text of the line could not
    // show.
    std::vector<std::string> seen;
    void set_text(int id, std::string_view text) override
    {
        if (id == idc::net_status) seen.emplace_back(text);
        HeadlessWindow::set_text(id, text);
    }
    using HeadlessWindow::set_text;
};

// Eight calls must leave five texts. The second empty_read, the second data_from with port 2 and
// the empty_read after show_status are skipped; the change from port 1 to port 2 is shown, because
// a differing argument makes it a new message.
TEST(NetTexts, KeepStatusSkipsOnlyTheSameTextWithTheSameArguments)
{
    for (Language language : {Language::zh, Language::en}) {
        // A new window and session for each language, so no last message carries over from the
        // round before.
        StatusWindow w(language);
        NetSession session;
        session.keep_status(w, net_text::empty_read);
        session.keep_status(w, net_text::empty_read);
        session.keep_status(w, Message(net_text::data_from, "127.0.0.1", 1));
        session.keep_status(w, Message(net_text::data_from, "127.0.0.1", 2));
        session.keep_status(w, Message(net_text::data_from, "127.0.0.1", 2));
        // show_status always shows, and what it showed counts as the last.
        session.show_status(w, net_text::empty_read);
        // Skipped although keep_status itself last showed data_from: show_status has replaced the
        // remembered message.
        session.keep_status(w, net_text::empty_read);
        session.keep_status(w, net_text::read_failed);
        const std::vector<std::string> expected = {
            render(net_text::empty_read, language),
            render(Message(net_text::data_from, "127.0.0.1", 1), language),
            render(Message(net_text::data_from, "127.0.0.1", 2), language),
            render(net_text::empty_read, language),
            render(net_text::read_failed, language),
        };
        // Comparing the whole list catches a text too many, one missing and a wrong order alike.
        EXPECT_EQ(w.seen, expected);
    }
}

}  // namespace
