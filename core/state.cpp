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
