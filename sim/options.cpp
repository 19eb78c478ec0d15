// The command line of quellport-sim.
#include "sim/simulator.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>

namespace qpsim {

namespace {

// Succeeds when strtol uses up the whole text, the number did not overflow and it lies within min
// and max, both included. Apart from empty text, value is written even when the result is false,
// so callers must not use it then. Base 16 takes "1B" and "0x1B" alike, both as 27.
bool to_long(const std::string& text, long min, long max, long& value, int base = 10)
{
    // For empty text strtol returns 0 with end at the terminator, which would pass the checks
    // below as a valid 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtol sets errno to ERANGE on overflow but does not clear it on success, so an older error
    // would refuse a good number.
    errno = 0;
    value = std::strtol(text.c_str(), &end, base);
    // Trailing text is refused: for "30ms" end stops at the m.
    return errno == 0 && *end == '\0' && value >= min && value <= max;
}

// Parses into a long first and copies it when it is in range, so value keeps its default after a
// failure. The limits passed must fit an int, otherwise the cast would change the number.
bool to_int(const std::string& text, long min, long max, int& value)
{
    long v = 0;
    if (!to_long(text, min, max, v))
        return false;
    value = static_cast<int>(v);
    return true;
}

// Counts hex digits and lets colons and dashes stand anywhere, so 286DCD5A0102 and
// 28:6D:CD:5A:01:02 both pass with 12. The text is stored as typed; the simulator strips the
// separators when it is constructed.
bool valid_mac(const std::string& text)
{
    int digits = 0;
    for (char c : text) {
        // The cast is needed because isxdigit is undefined for the negative values a signed char
        // can hold.
        if (std::isxdigit(static_cast<unsigned char>(c)))
            ++digits;
        else if (c != ':' && c != '-')
            return false;
    }
    return digits == 12;
}

// One hour, the upper limit of every option given in milliseconds; 3600000 still fits an int.
constexpr int max_ms = 3600 * 1000;

} // namespace

// The adjacent literals join into one string. The defaults named in it are plain text, not read
// from Options, so a changed default has to be changed here too.
std::string usage()
{
    return "usage: quellport-sim [options]\n"
           "A W600/W800 module on a pseudo-terminal, published as DIR/ttyS<k>.\n"
           "Prints one line \"DEVICE COMn DIR\", runs until SIGINT or SIGTERM;\n"
           "SIGUSR1 restarts the module (its reset button).\n"
           "\n"
           "  --dir DIR              folder of the link (default: a new folder under\n"
           "                         $XDG_RUNTIME_DIR, or /tmp)\n"
           "  --index K              link name ttyS<K> (default: the first free number)\n"
           "  --chip w600|w800       chip (default w600): the MAC prefix, the image header\n"
           "                         it checks; a W600 starts an .img it took\n"
           "  --firmware w60x|esp|rtthread\n"
           "                         firmware (default w60x)\n"
           "  --mac HEX12            MAC address (default 286DCD5A0102)\n"
           "  --mac-prefix TEXT      4-character prefix of the bootloader's MAC reply\n"
           "                         (default MAC: on w600, Mac: on w800)\n"
           "  --console-rate BAUD    the firmware's UART rate (default 115200)\n"
           "  --pace                 bytes cross at rate/10 per second both ways\n"
           "  --log-rate N           console log lines per second (default 0: none)\n"
           "  --flood BYTES_PER_S    console text at this rate, for benchmarks\n"
           "  --esc-window MS        after a restart, ESC bytes within MS keep the chip\n"
           "                         in download mode (default 100)\n"
           "  --prompt-interval MS   between two prompt bytes (default 30)\n"
           "  --erase-secboot MS     duration of erase command 0x3F (default 300)\n"
           "  --erase-image MS       duration of erase command 0x32 (default 1500)\n"
           "  --erase-full MS        duration of erase command 0x48 (default 4000)\n"
           "  --block-time MS        programming time per XMODEM block (default 0)\n"
           "  --secboot-erased       a W600 prompts P until erased and written\n"
           "  --flash-out FILE       write each received image to FILE\n"
           "Faults:\n"
           "  --silent-at            the firmware never answers\n"
           "  --split-replies MS     replies in 3-byte pieces, MS apart\n"
           "  --late-empty-line MS   the trailing empty line of a reply MS later, alone\n"
           "  --error-reply CMD[=CODE]\n"
           "                         AT+CMD always answers +ERR=CODE (default -4)\n"
           "  --no-reply CMD         AT+CMD is ignored: no effect, no answer\n"
           "  --nak-every N          every N-th new block is refused once\n"
           "  --nak-run N            the first block of a transfer is refused N times\n"
           "  --bad-reply BYTE       the first block is answered with BYTE (hex)\n"
           "  --eot-nak              the first EOT of a transfer gets NAK\n"
           "  --stall-after N        the bootloader stops answering after N blocks\n"
           "  --no-prompt            the bootloader never prompts\n"
           "  --vanish-after MS      the adapter is unplugged MS after the start\n"
           "  --silent-new-image     an image written by a download starts but never\n"
           "                         sends a byte nor answers\n"
           "  --garbage-new-image    an image written by a download sends bytes that are\n"
           "                         no text, at start and for every byte it receives\n"
           "  --help                 this text\n";
}

// Reads the arguments from left to right and stops at the first bad one with error set; what came
// before it has already been applied. Options that are not given keep the values the caller put
// in, and a repeated option takes its last value.
bool parse_options(const std::vector<std::string>& args, Options& options, std::string& dir, int& index,
                   std::string& error)
{
    Faults& faults = options.faults;
    using Setter = std::function<bool(const std::string&)>;
    // Options without a value: each name points at the bool that its presence sets to true, so
    // none of them can be switched off again from the command line.
    const std::map<std::string, bool*> flags = {
        {"--pace", &options.pace},
        {"--secboot-erased", &options.secboot_erased},
        {"--silent-at", &faults.silent_at},
        {"--eot-nak", &faults.eot_nak},
        {"--no-prompt", &faults.no_prompt},
        {"--silent-new-image", &faults.silent_new_image},
        {"--garbage-new-image", &faults.garbage_new_image},
    };
    // Makes a setter that writes straight into the field passed here. Negative durations are
    // refused, so a fault whose negative value means off, such as the vanish time, can be set here
    // but not cleared.
    auto ms = [](int& field) { return Setter([&field](const std::string& v) { return to_int(v, 0, max_ms, field); }); };
    auto count = [](int& field) { return Setter([&field](const std::string& v) { return to_int(v, 0, 1000000, field); }); };
    const std::map<std::string, Setter> valued = {
        {"--dir", [&](const std::string& v) { dir = v; return !v.empty(); }},
        {"--index", [&](const std::string& v) { return to_int(v, 0, 255, index); }},
        {"--chip", [&](const std::string& v) {
             // An unknown name falls back to w600 here and is refused by the return line, so the
             // fallback stays in options but parsing fails.
             options.chip = v == "w800" ? Chip::w800 : Chip::w600;
             return v == "w600" || v == "w800";
         }},
        {"--firmware", [&](const std::string& v) {
             // Works like the chip: anything unknown becomes w60x for the moment and then fails
             // the comparison below.
             options.firmware = v == "esp" ? Firmware::esp : v == "rtthread" ? Firmware::rtthread : Firmware::w60x;
             return v == "w60x" || v == "esp" || v == "rtthread";
         }},
        {"--mac", [&](const std::string& v) { options.mac = v; return valid_mac(v); }},
        {"--mac-prefix", [&](const std::string& v) { options.mac_prefix = v; return v.size() == 4; }},
        {"--console-rate", [&](const std::string& v) { return to_int(v, 50, 4000000, options.console_rate); }},
        {"--log-rate", [&](const std::string& v) {
             char* end = nullptr;
             options.log_rate = std::strtod(v.c_str(), &end);
             // The range test also refuses "inf" and "nan", which strtod accepts: infinity is
             // above 10000, and comparisons with a NaN are false.
             return !v.empty() && *end == '\0' && options.log_rate >= 0 && options.log_rate <= 10000;
         }},
        {"--flood", [&](const std::string& v) { return to_long(v, 0, 100000000, options.flood_rate); }},
        {"--esc-window", ms(options.esc_window_ms)},
        {"--prompt-interval", ms(options.prompt_interval_ms)},
        {"--erase-secboot", ms(options.erase_secboot_ms)},
        {"--erase-image", ms(options.erase_image_ms)},
        {"--erase-full", ms(options.erase_full_ms)},
        {"--block-time", ms(options.block_time_ms)},
        {"--flash-out", [&](const std::string& v) { options.flash_out = v; return !v.empty(); }},
        {"--split-replies", ms(faults.split_replies_ms)},
        {"--late-empty-line", ms(faults.late_empty_line_ms)},
        {"--error-reply", [&](const std::string& v) {
             // "CMD=-10" gives command CMD and code -10. "CMD" has no equals sign, so substr takes
             // the whole text and the default code stays. "=5" leaves an empty command and is
             // refused.
             const size_t eq = v.find('=');
             faults.error_command = v.substr(0, eq);
             return !faults.error_command.empty()
                 && (eq == std::string::npos || to_int(v.substr(eq + 1), -99, 99, faults.error_code));
         }},
        {"--no-reply", [&](const std::string& v) { faults.no_reply_command = v; return !v.empty(); }},
        {"--nak-every", count(faults.nak_every)},
        {"--nak-run", count(faults.nak_run)},
        {"--bad-reply", [&](const std::string& v) {
             // Starts at 0 because to_long leaves it untouched for empty text, and it is copied
             // below even when parsing failed.
             long byte = 0;
             // The value is hexadecimal with or without 0x: "15" means 21.
             const bool ok = to_long(v, 0, 255, byte, 16);
             faults.bad_reply_byte = static_cast<int>(byte);
             return ok;
         }},
        {"--stall-after", count(faults.stall_after_blocks)},
        {"--vanish-after", ms(faults.vanish_after_ms)},
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Flags are looked up first and use up one argument; everything else must be in the table
        // of options with a value.
        if (auto flag = flags.find(arg); flag != flags.end()) {
            *flag->second = true;
            continue;
        }
        auto setter = valued.find(arg);
        if (setter == valued.end()) {
            error = "unknown option " + arg;
            return false;
        }
        // Checked before the value is read, since an option at the very end has no argument after
        // it.
        if (i + 1 >= args.size()) {
            error = arg + " needs a value";
            return false;
        }
        // Steps i onto the value, so the loop goes on with the argument after it. The value is not
        // examined for a leading dash: "--dir --pace" names a folder called --pace.
        if (!setter->second(args[++i])) {
            error = "bad value for " + arg + ": " + args[i];
            return false;
        }
    }
    return true;
}

} // namespace qpsim
