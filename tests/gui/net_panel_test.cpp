// The network panel in the real dialog against socat: a press reads the
// fields on the UI thread and hands them over, so a sender sends the area
// as it was at its press, however soon the area changes after it.
#include <QPushButton>
#include <string>

#include "core/control_ids.h"
#include "gui_fixture.h"
#include "tests/net/net_fixture.h"

namespace {
using NetPanelTest = GuiTest;

TEST_F(NetPanelTest, EachSendSendsTheAreaAsItWasAtItsPress)
{
    TempDir dir;
    SocatPeer server(dir, "server", "TCP-LISTEN:0,reuseaddr");
    const int port = server.listening_port();
    ASSERT_NE(port, 0);
    dialog.command(idc::net_panel);
    dialog.set_text(idc::net_address, "127.0.0.1");
    dialog.set_text(idc::net_port, std::to_string(port));
    get<QPushButton>(idc::net_connect)->click();
    ASSERT_TRUE(spin_until([&] { return dialog.text(idc::net_status) == "已经连接！"; }))
        << dialog.text(idc::net_status);

    dialog.set_text(idc::net_tx_view, "first;");
    get<QPushButton>(idc::net_send)->click();
    dialog.set_text(idc::net_tx_view, "second;");
    get<QPushButton>(idc::net_send)->click();
    // The two senders run side by side: either may send first.
    ASSERT_TRUE(spin_until([&] { return server.received().size() == 13; })) << server.received();
    const std::string got = server.received();
    EXPECT_TRUE(got == "first;second;" || got == "second;first;") << got;
    EXPECT_TRUE(spin_until([&] { return dialog.text(idc::net_tx_count) == "13"; }));

    ASSERT_TRUE(server.send("ping"));
    EXPECT_TRUE(spin_until([&] { return dialog.text(idc::net_rx_view) == "ping"; }));
    get<QPushButton>(idc::net_disconnect)->click();
    EXPECT_TRUE(spin_until([&] { return dialog.text(idc::net_status) == closed_text; }));
}
}  // namespace
