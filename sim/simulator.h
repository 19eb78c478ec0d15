// quellport-sim: a W600/W800 module on a Linux pseudo-terminal.
//
// The module side of the serial line: console output, the AT firmware and
// the ROM bootloader with its XMODEM-1K receiver. Tests start it in-process
// through this class; the program quellport-sim is a thin command line on it.
// Every public method is thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qpsim {

enum class Chip { w600, w800 };
enum class Firmware { w60x, esp, rtthread };

// Misbehaviour on demand; each field is one command-line option.
struct Faults {
    bool silent_at = false;              // --silent-at: the AT firmware never answers
    int split_replies_ms = 0;            // --split-replies MS: replies in 3-byte pieces, MS apart
    int late_empty_line_ms = 0;          // --late-empty-line MS: the trailing CR LF written MS later, alone
    std::string error_command;           // --error-reply CMD[=CODE]: this command always fails
    int error_code = -4;                 //   ... with "+ERR=<code>"
    std::string no_reply_command;        // --no-reply CMD: this command is ignored: no effect, no answer
    int nak_every = 0;                   // --nak-every N: every N-th new block is refused once
    int nak_run = 0;                     // --nak-run N: the first block is refused N times in a row
    int bad_reply_byte = -1;             // --bad-reply BYTE: the first block is answered with BYTE
    bool eot_nak = false;                // --eot-nak: the first EOT of a transfer gets NAK
    int stall_after_blocks = -1;         // --stall-after N: silence after N acknowledged blocks
    bool no_prompt = false;              // --no-prompt: the bootloader never prompts
    int vanish_after_ms = -1;            // --vanish-after MS: the adapter is unplugged MS after start
    bool silent_new_image = false;       // --silent-new-image: an image a download wrote runs, but sends nothing
    bool garbage_new_image = false;      // --garbage-new-image: an image a download wrote sends bytes that are no text
};

struct Options {
    Chip chip = Chip::w600;              // --chip w600|w800
    Firmware firmware = Firmware::w60x;  // --firmware w60x|esp|rtthread
    std::string mac = "286DCD5A0102";    // --mac HEX12 (separators allowed)
    std::string mac_prefix;              // --mac-prefix TEXT; empty: "MAC:" (w600) or "Mac:" (w800)
    int console_rate = 115200;           // --console-rate BAUD: the firmware's UART rate
    bool pace = false;                   // --pace: bytes cross at rate/10 per second both ways
    double log_rate = 0;                 // --log-rate LINES_PER_S: console log lines (0: none)
    long flood_rate = 0;                 // --flood BYTES_PER_S: console text for benchmarks (0: off)
    int esc_window_ms = 100;             // --esc-window MS: after a restart, ESC keeps the ROM in download mode
    int prompt_interval_ms = 30;         // --prompt-interval MS: between two prompt bytes
    int erase_secboot_ms = 300;          // --erase-secboot MS: erase type 0 (command 0x3F)
    int erase_image_ms = 1500;           // --erase-image MS: erase type 1 (command 0x32)
    int erase_full_ms = 4000;            // --erase-full MS: erase type 2 (command 0x48)
    int block_time_ms = 0;               // --block-time MS: programming time per XMODEM block
    bool secboot_erased = false;         // --secboot-erased: a W600 prompts P until erased and written
    std::string flash_out;               // --flash-out FILE: the received image is written there
    Faults faults;
};

// Counters of the bootloader side since the simulator started.
struct BootCounters {
    int blocks_stored = 0;   // distinct blocks written to the flash
    int blocks_repeated = 0; // repeats of the last block, acknowledged and not stored
    int naks = 0;            // NAK bytes sent
    int eots = 0;            // EOT bytes received
    int transfers = 0;       // transfers ended by an acknowledged EOT
    int packets = 0;         // command packets accepted (CRC right)
    int bad_packets = 0;     // command packets ignored for a wrong CRC or length
    int erases = 0;          // erase commands carried out
    int frames_dropped = 0;  // frames that stopped half-way, dropped at their time-out
    int images_refused = 0;  // images answered with a letter (L, M, P) for a failed check
};

class Simulator {
public:
    explicit Simulator(Options options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Opens the pseudo-terminal and publishes dir/ttyS<k> (k = index, or the
    // first free number when index < 0), then powers the module on.
    // False (with the reason on standard error) if any step fails.
    bool start(const std::string& dir, int index = -1);
    // Joins the thread, closes the pseudo-terminal, removes the link. Idempotent.
    void stop();

    std::string device_link() const; // dir/ttyS<k>, empty before start
    std::string device_path() const; // the pseudo-terminal's slave, e.g. /dev/pts/7
    int com_number() const;          // k + 1, 0 before start

    // The module restarts: bootloader window, then firmware boot banner.
    void reset();
    // The adapter is unplugged: the pseudo-terminal closes and the link goes.
    void vanish();
    bool vanished() const;

    // Inspection.
    std::vector<uint8_t> flash_image() const;
    int module_rate() const;         // the module's UART rate now
    int line_rate() const;           // the rate the tool has set on the line (0 if unknown)
    bool in_bootloader() const;      // download mode (prompting, packets, XMODEM)
    bool in_firmware() const;        // the firmware runs
    int reset_count() const;         // restarts since power-on (power-on not counted)
    size_t queued_output() const;    // bytes the module has queued and the line not yet taken
    int nak_count() const;
    int block_count() const;         // blocks stored
    BootCounters counters() const;

    // Everything the firmware's UART received intact (at the right rate),
    // in order, since start or the last clear.
    std::string received_bytes() const;
    void clear_received();
    // Waits until received_bytes() contains needle, at most timeout.
    bool wait_received(const std::string& needle, std::chrono::milliseconds timeout) const;
    // Waits until the module is in the firmware (true) or bootloader (false).
    bool wait_mode(bool firmware, std::chrono::milliseconds timeout) const;

    // The AT configuration: the value the running firmware answers to
    // AT+<at_name>=? (name without "AT+", any case), and the value saved in
    // flash that the next restart loads. Empty for an unknown name.
    std::string config(const std::string& at_name) const;
    std::string saved_config(const std::string& at_name) const;
    // Sets the running value, and the saved one too when persist is true.
    // False for an unknown or read-only name.
    bool set_config(const std::string& at_name, const std::string& value, bool persist = true);

    // Faults, one call each; they take effect at once.
    void set_silent_at(bool on);
    void set_split_replies(int pause_ms);
    void set_late_empty_line(int pause_ms);
    void set_error_reply(const std::string& command, int code = -4);
    void set_no_reply(const std::string& command);
    void set_nak_every(int n);
    void set_nak_run(int n);
    void set_bad_reply(int byte);
    void set_eot_nak(bool on);
    void set_stall_after(int blocks);
    void set_no_prompt(bool on);
    void set_vanish_after(int ms);
    void set_silent_new_image(bool on);
    void set_garbage_new_image(bool on);

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Parses the command-line options of quellport-sim (without the program
// name). On error returns false with a message in error.
bool parse_options(const std::vector<std::string>& args, Options& options,
                   std::string& dir, int& index, std::string& error);
std::string usage();

} // namespace qpsim
