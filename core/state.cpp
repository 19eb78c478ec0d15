#include "core/state.h"

#include "core/download_rate.h"

std::atomic<int> comnum{0};
std::atomic<int> com_bdrate{115200};
std::atomic<int> xcom_bdrate{default_download_rate};
std::atomic<int> comused{0};
std::atomic<int> entryupd{0};
std::atomic<bool> monitor_thread_alive{false};
std::atomic<bool> conf_chain_alive{false};

char strFilename[strFilename_size] = {};
std::mutex strFilename_lock;

std::atomic<int> colorlog{0};
std::atomic<int> hexshow{0};
std::atomic<int> hexsend{0};

Rgb logcf = 0;
int lastisr = 0;
int lastlogkey = 0;
unsigned char escape_carry[escape_max];
std::size_t escape_carried = 0;

std::FILE* logfp = nullptr;
std::string log_name;
off_t log_whole_size = 0;
bool log_stamp_due = true;

unsigned char combuf[1024];
unsigned char combuf2[1024];
unsigned char combuf3[1024];
unsigned char combuf4[3072];
unsigned char combuf5[1056];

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
