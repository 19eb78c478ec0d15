// The network panel of the window in English, against socat: the status
// line shows the receiver's texts in English, with the peer's address and
// port filled in as they are. Runs with the English main.
#include <QPushButton>
#include <string>

#include "core/control_ids.h"
#include "tests/gui/gui_fixture.h"
#include "tests/net/net_fixture.h"

namespace {
using EnglishNetPanel = GuiTest;

TEST_F(EnglishNetPanel, ConnectReceiveAndCloseShowTheirStatusInEnglish)
{
    TempDir dir;
    SocatPeer server(dir, "server", "TCP-LISTEN:0,reuseaddr");
    const int port = server.listening_port();
    ASSERT_NE(port, 0);
    dialog.command(idc::net_panel);
    dialog.set_text(idc::net_address, "127.0.0.1");
    dialog.set_text(idc::net_port, std::to_string(port));
    get<QPushButton>(idc::net_connect)->click();
    ASSERT_TRUE(spin_until([&] { return dialog.text(idc::net_status) == "Connected!"; }))
        << dialog.text(idc::net_status);

    ASSERT_TRUE(server.send("ping"));
    const std::string from = "Data from client 127.0.0.1 : " + std::to_string(port) + "!";
    EXPECT_TRUE(spin_until([&] { return dialog.text(idc::net_status) == from; })) << dialog.text(idc::net_status);
    EXPECT_EQ(dialog.text(idc::net_rx_view), "ping");

    get<QPushButton>(idc::net_disconnect)->click();
    EXPECT_TRUE(spin_until([&] { return dialog.text(idc::net_status) == "Connection closed!"; }))
        << dialog.text(idc::net_status);
}

TEST_F(EnglishNetPanel, AFailedConnectShowsItsEnglishTextWithTheSystemsReason)
{
    dialog.command(idc::net_panel);
    dialog.set_text(idc::net_address, "127.0.0.1");
    dialog.set_text(idc::net_port, "");  // port 0: no client can connect there
    get<QPushButton>(idc::net_connect)->click();
    ASSERT_TRUE(spin_until([&] { return dialog.text(idc::net_status).starts_with("Connect failed! ("); }))
        << dialog.text(idc::net_status);
    EXPECT_TRUE(dialog.text(idc::net_status).ends_with(")")) << dialog.text(idc::net_status);
}
}  // namespace
