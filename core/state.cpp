#include "core/state.h"

std::atomic<int> entryupd{0};

int showext = 0;
int showtcpip = 0;

std::atomic<int> tcpiprun{0};
std::atomic<bool> receiver_thread_alive{false};
std::atomic<int> tcpip_sockfd{-1};
std::atomic<int> tcpip_clientfd{-1};
std::mutex tcpip_fd_lock;
std::atomic<unsigned> tcpip_rxlen{0};
std::atomic<unsigned> tcpip_txlen{0};
std::mutex tcpip_txlen_lock;
std::mutex tcpip_addr_lock;
sockaddr_in tcpip_cliaddr{};
socklen_t tcpip_addrlen = 0;

std::atomic<int> firstrun{1};

Window* hParentWnd = nullptr;
