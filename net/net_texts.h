// The status texts of the network panel: the receiver's (start-up, peers,
// reads, clean-up) and the senders'. Addresses, ports and the system's
// reasons are arguments, shown as they are.
#pragma once

#include "core/text.h"

namespace net_text {

// The receiver is ready, by mode.
inline constexpr Text connected{"已经连接！", "Connected!"};
inline constexpr Text waiting_for_data{"等待接收数据！", "Waiting for data!"};
inline constexpr Text waiting_for_client{"等待连接！", "Waiting for a connection!"};

// A step of the start-up that failed, with the system's reason (strerror),
// which stays on the status line after the clean-up.
inline constexpr Text no_socket{"创建socket失败！(%s)", "Cannot create the socket! (%s)"};
inline constexpr Text no_bind{"绑定端口失败！(%s)", "Cannot bind the port! (%s)"};
inline constexpr Text no_listen{"设置监听失败！(%s)", "Cannot listen! (%s)"};
inline constexpr Text no_connect{"连接失败！(%s)", "Connect failed! (%s)"};

// A TCP server's clients and the main socket's senders: dotted address, port.
inline constexpr Text client_connected{"客户端 %s : %d 已经连接！", "Client %s : %d connected!"};
inline constexpr Text client_refused{"阻止了客户端 %s : %d 的连接！", "Refused a connection from client %s : %d!"};
inline constexpr Text data_from{"接收到客户端 %s : %d 的数据！", "Data from client %s : %d!"};

// Reads.
inline constexpr Text client_closed{"TCP客户端连接已经关闭!", "The TCP connection has been closed!"};
inline constexpr Text client_read_failed{"从TCP客户端接收数据失败!", "Receiving from the TCP client failed!"};
// An empty datagram, and also a TCP client's stream that its server closed.
inline constexpr Text empty_read{"UDP接收到0字节数据!", "UDP received 0 bytes!"};
inline constexpr Text read_failed{"UDP接收数据失败!", "UDP receive failed!"};

// The receiver has ended after "断开网络".
inline constexpr Text closed{"已经关闭连接！", "Connection closed!"};

// The senders.
inline constexpr Text send_failed{"发送数据失败!", "Sending failed!"};
inline constexpr Text no_memory{"分配内存失败，无法发送数据!", "Out of memory, cannot send the data!"};
inline constexpr Text no_memory_hex{"分配内存失败，无法发送HEX数据!", "Out of memory, cannot send the hex data!"};
inline constexpr Text unreadable{"获取发送数据失败!", "Cannot get the data to send!"};

}  // namespace net_text
