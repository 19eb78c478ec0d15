/*
 * Simulates a chip's serial bootloader byte by byte. Incoming bytes are gathered into command
 * packets or XMODEM blocks; a complete frame is checked, then acted on, and accepted blocks are
 * appended to the flash image. Time comes only from the caller: tick handles whatever is due, and
 * next_event tells when to call it again. The faults in the options are woven into the normal
 * answers, and the state of a transfer lasts until its end, a refused image or a new enter.
 */
#include "sim/bootloader.h"

#include "sim/crc.h"

#include <cstdio>
#include <fstream>
#include <iostream>

namespace qpsim {

namespace {

constexpr uint8_t packet_start = 0x21;
constexpr uint8_t soh = 0x01;
constexpr uint8_t stx = 0x02;
constexpr uint8_t eot_byte = 0x04;
constexpr uint8_t ack = 0x06;
constexpr uint8_t nak = 0x15;

constexpr size_t packet_header = 3;      // start byte and 16-bit length
constexpr size_t min_packet_length = 6;  // check and command code
constexpr size_t max_packet_length = 64; // a longer length field is noise
// Start byte, block number and its complement, then the data and a 16-bit CRC: 133 bytes here,
// 1029 for the long form.
constexpr size_t soh_frame = 3 + 128 + 2;
constexpr size_t stx_frame = 3 + 1024 + 2;

constexpr uint32_t cmd_erase_secboot = 0x3F;
constexpr uint32_t cmd_erase_image = 0x32;
constexpr uint32_t cmd_erase_full = 0x48;
constexpr uint32_t cmd_query_mac = 0x38;
constexpr uint32_t cmd_set_rate = 0x31;

// A frame that stops arriving half-way is dropped after this long (an
// XMODEM receiver then asks for the block again).
constexpr auto frame_timeout = std::chrono::seconds(2);

uint32_t le32(const uint8_t* p)
{
    // The top byte is widened before its shift, as 0x80 or more shifted by 24 does not fit a
    // signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

Bootloader::Bootloader(const Options& options, FlashState& flash, BootCounters& counters, ModuleHost& host)
    : options_(options), flash_(flash), counters_(counters), host_(host), check_(options.chip)
{
}

// Resets the protocol state only; the flash contents and the counters carry on across restarts.
// The first prompt is due at once.
void Bootloader::enter(Clock::time_point now)
{
    stalled_ = false;
    erasing_ = false;
    frame_ = Frame::none;
    frame_bytes_.clear();
    transfer_active_ = false;
    expected_ = 1;
    stored_in_transfer_ = 0;
    nak_run_used_ = 0;
    refused_block_ = -1;
    bad_reply_done_ = false;
    eot_nak_done_ = false;
    check_.restart();
    refused_ = 0;
    next_prompt_ = now;
}

void Bootloader::feed(const uint8_t* data, size_t size, Clock::time_point now)
{
    for (size_t i = 0; i < size; ++i)
        feed_byte(data[i], now);
}

void Bootloader::feed_byte(uint8_t byte, Clock::time_point now)
{
    // A stalled or erasing bootloader takes no input.
    if (stalled_ || erasing_)
        return;
    if (frame_ == Frame::none) {
        start_frame(byte, now);
        return;
    }
    frame_bytes_.push_back(byte);
    if (frame_ == Frame::packet && frame_bytes_.size() == packet_header) {
        // The length is little-endian and counts what follows the header: 6 makes a frame of 9
        // bytes. Until it is known, frame_size_ covers the header alone, so it must be raised
        // before the completeness test below.
        const size_t length = frame_bytes_[1] | (frame_bytes_[2] << 8);
        if (length < min_packet_length || length > max_packet_length) {
            ++counters_.bad_packets;
            frame_ = Frame::none;
            return;
        }
        frame_size_ = packet_header + length;
    }
    if (frame_bytes_.size() < frame_size_)
        return;
    // The frame is marked finished before its handler runs, while its bytes stay in frame_bytes_
    // until the next start byte replaces them.
    const Frame done = frame_;
    frame_ = Frame::none;
    if (done == Frame::packet)
        packet_complete(now);
    else
        block_complete(now);
}

void Bootloader::start_frame(uint8_t byte, Clock::time_point now)
{
    switch (byte) {
    case packet_start:
        frame_ = Frame::packet;
        frame_size_ = packet_header;
        break;
    case soh:
    case stx:
        frame_ = Frame::block;
        frame_size_ = byte == soh ? soh_frame : stx_frame;
        // Prompts stop from the first byte of a block, before it has proved valid, so that none
        // falls between the sender's block and its answer.
        transfer_active_ = true;
        break;
    case eot_byte:
        eot(now);
        return;
    default:
        // ESC bytes of the tool, stray bytes, garbage: ignored.
        return;
    }
    frame_bytes_.assign(1, byte);
    // The deadline covers the whole frame; later bytes do not extend it.
    frame_deadline_ = now + frame_timeout;
}

void Bootloader::packet_complete(Clock::time_point now)
{
    const uint8_t* p = frame_bytes_.data();
    // The check is little-endian and covers everything from the command code on.
    const uint16_t check = static_cast<uint16_t>(p[3] | (p[4] << 8));
    if (crc16_ccitt_false(p + 5, frame_bytes_.size() - 5) != check) {
        ++counters_.bad_packets;
        return;
    }
    ++counters_.packets;
    const uint32_t command = le32(p + 5);
    switch (command) {
    case cmd_erase_secboot:
        erase(options_.erase_secboot_ms, false, now);
        break;
    case cmd_erase_image:
        erase(options_.erase_image_ms, true, now);
        break;
    case cmd_erase_full:
        erase(options_.erase_full_ms, true, now);
        break;
    case cmd_query_mac: {
        std::string prefix = options_.mac_prefix;
        if (prefix.empty())
            prefix = options_.chip == Chip::w600 ? "MAC:" : "Mac:";
        host_.send(prefix + options_.mac + "\r\n");
        // Moves the next prompt a full interval past the answer.
        next_prompt_ = now + std::chrono::milliseconds(options_.prompt_interval_ms);
        break;
    }
    case cmd_set_rate:
        // The rate is the 32-bit word after the command: 3 + 2 + 4 + 4 = 13 bytes at least. A
        // packet without it, or with rate 0, changes nothing.
        if (frame_bytes_.size() >= 13 && le32(p + 9) > 0)
            host_.set_rate(static_cast<int>(le32(p + 9)));
        break;
    default:
        break;
    }
}

void Bootloader::erase(int duration_ms, bool clears_image, Clock::time_point now)
{
    ++counters_.erases;
    if (clears_image)
        flash_.image.clear();
    flash_.erased = true;
    // From here input is discarded and no prompt is sent, until tick passes erase_end_.
    erasing_ = true;
    erase_end_ = now + std::chrono::milliseconds(duration_ms);
}

void Bootloader::block_complete(Clock::time_point now)
{
    const uint8_t* p = frame_bytes_.data();
    const size_t data_size = frame_bytes_.size() - 5;
    const uint8_t number = p[1];
    // The block's CRC is sent high byte first, unlike the check of a command packet.
    const uint16_t check = static_cast<uint16_t>((p[3 + data_size] << 8) | p[4 + data_size]);
    // 0 stalls at the first block and a negative value turns the fault off. Only enter ends the
    // stall.
    if (options_.faults.stall_after_blocks >= 0 && stored_in_transfer_ >= options_.faults.stall_after_blocks) {
        stalled_ = true;
        return;
    }
    // Number and complement must differ in every bit: 0x01 ^ 0xFE = 0xFF.
    if (static_cast<uint8_t>(number ^ p[2]) != 0xFF || crc16_xmodem(p + 3, data_size) != check) {
        reply(nak, now);
        return;
    }
    answer_block(number, p + 3, data_size, now);
}

void Bootloader::answer_block(uint8_t number, const uint8_t* data, size_t size, Clock::time_point now)
{
    const Faults& faults = options_.faults;
    // The two start faults act in turn, before anything is stored: with a bad reply byte and
    // nak_run 2, the first valid block gets that byte, the next two get NAK and the fourth goes
    // on.
    if (stored_in_transfer_ == 0 && faults.bad_reply_byte >= 0 && !bad_reply_done_) {
        bad_reply_done_ = true;
        reply(static_cast<uint8_t>(faults.bad_reply_byte), now);
        return;
    }
    if (stored_in_transfer_ == 0 && nak_run_used_ < faults.nak_run) {
        ++nak_run_used_;
        reply(nak, now);
        return;
    }
    // The sender missed the ACK and repeats the last block, which must be acknowledged but not
    // stored twice. The cast keeps the comparison within one byte, where the number before 0 is
    // 255.
    if (stored_in_transfer_ > 0 && number == static_cast<uint8_t>(expected_ - 1)) {
        ++counters_.blocks_repeated;
        reply(ack, now);
        return;
    }
    if (number != expected_) {
        reply(nak, now);
        return;
    }
    // With nak_every 3, blocks 3, 6 and so on are refused once; refused_block_ remembers the
    // position, so the repeat gets through.
    if (faults.nak_every > 0 && (stored_in_transfer_ + 1) % faults.nak_every == 0
        && refused_block_ != stored_in_transfer_ + 1) {
        refused_block_ = stored_in_transfer_ + 1;
        reply(nak, now);
        return;
    }
    // The first accepted block replaces the old image even when no erase came before; earlier
    // refusals leave that image untouched.
    if (stored_in_transfer_ == 0) {
        flash_.image.clear();
        check_.restart();
        refused_ = 0;
    }
    flash_.image.insert(flash_.image.end(), data, data + size);
    ++stored_in_transfer_;
    ++counters_.blocks_stored;
    ++expected_;
    // Programming the block into flash holds the acknowledgement back.
    const Clock::time_point programmed = now + std::chrono::milliseconds(options_.block_time_ms);
    if (const char letter = check_.after_block(flash_.image))
        refuse_image(letter, programmed);
    else
        reply(ack, programmed);
}

// The ROM answers the block at which the image fails its check with its
// letter instead of ACK, and the transfer is over; EOTs get the same letter
// until a new transfer starts.
void Bootloader::refuse_image(char letter, Clock::time_point at)
{
    ++counters_.images_refused;
    refused_ = letter;
    reply(static_cast<uint8_t>(letter), at);
    // Unlike end_transfer, this neither marks a download nor writes the output file, and it keeps
    // refused_ for the EOTs that follow.
    reset_transfer();
    next_prompt_ = at + std::chrono::milliseconds(options_.prompt_interval_ms);
}

void Bootloader::eot(Clock::time_point now)
{
    ++counters_.eots;
    // Refuses the first EOT once; the flag is cleared with the transfer, so the next one meets the
    // fault again.
    if (options_.faults.eot_nak && !eot_nak_done_) {
        eot_nak_done_ = true;
        reply(nak, now);
        return;
    }
    if (refused_ != 0) {
        reply(static_cast<uint8_t>(refused_), now);
        return;
    }
    if (stored_in_transfer_ > 0) {
        if (const char letter = check_.at_end(flash_.image)) {
            refuse_image(letter, now);
            return;
        }
    }
    // Taken now, because end_transfer sets the block count back to 0. An EOT without any block is
    // still acknowledged, but does not count as a download.
    const bool image_written = stored_in_transfer_ > 0;
    if (image_written)
        flash_.downloaded = true;
    reply(ack, now);
    end_transfer();
    next_prompt_ = now + std::chrono::milliseconds(options_.prompt_interval_ms);
    if (image_written)
        after_download();
}

// A W600 takes an .img through its secboot, which checks it and starts the
// application; an .fls written through the ROM, a W800, and raw data leave
// the chip in its bootloader, prompting until it is reset.
void Bootloader::after_download()
{
    // Can still be asked here, because resetting the transfer leaves check_ as the last block left
    // it.
    if (options_.chip == Chip::w600 && check_.sound_image() && !check_.fls())
        host_.restart_when_sent();
}

void Bootloader::end_transfer()
{
    ++counters_.transfers;
    // A transfer after an erase repairs the secboot, which turns the W600's prompt from 'P' to
    // 'C'.
    if (flash_.erased)
        flash_.secboot_broken = false;
    if (!options_.flash_out.empty()) {
        std::ofstream out(options_.flash_out, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(flash_.image.data()), static_cast<std::streamsize>(flash_.image.size()));
        if (!out)
            std::cerr << "quellport-sim: cannot write " << options_.flash_out << '\n';
    }
    reset_transfer();
}

// Clears the used-up marks of the faults too, so that they strike again in the next transfer.
void Bootloader::reset_transfer()
{
    transfer_active_ = false;
    expected_ = 1;
    stored_in_transfer_ = 0;
    refused_block_ = -1;
    bad_reply_done_ = false;
    eot_nak_done_ = false;
    nak_run_used_ = 0;
}

void Bootloader::reply(uint8_t byte, Clock::time_point at)
{
    if (byte == nak)
        ++counters_.naks;
    host_.send(std::string(1, static_cast<char>(byte)), at);
}

bool Bootloader::may_prompt() const
{
    return !stalled_ && !erasing_ && !transfer_active_ && frame_ == Frame::none && !options_.faults.no_prompt;
}

char Bootloader::prompt_byte() const
{
    return options_.chip == Chip::w600 && flash_.secboot_broken ? 'P' : 'C';
}

void Bootloader::tick(Clock::time_point now)
{
    if (erasing_ && now >= erase_end_) {
        erasing_ = false;
        // Makes the prompt due in this same tick.
        next_prompt_ = now;
    }
    if (frame_ != Frame::none && now >= frame_deadline_) {
        const bool was_block = frame_ == Frame::block;
        frame_ = Frame::none;
        ++counters_.frames_dropped;
        // A half-received block gets NAK so that the sender repeats it; a half-received packet is
        // dropped in silence.
        if (was_block)
            reply(nak, now);
    }
    if (may_prompt() && now >= next_prompt_) {
        host_.send(std::string(1, prompt_byte()));
        // At least 1 ms ahead, so that an interval of 0 does not leave the prompt due forever at
        // the same instant.
        next_prompt_ = now + std::chrono::milliseconds(std::max(1, options_.prompt_interval_ms));
    }
}

// Uses the same conditions as tick, so that a wake-up finds work to do. A stalled bootloader has
// nothing due and gives max().
Clock::time_point Bootloader::next_event() const
{
    Clock::time_point next = Clock::time_point::max();
    if (erasing_)
        next = std::min(next, erase_end_);
    if (frame_ != Frame::none)
        next = std::min(next, frame_deadline_);
    if (may_prompt())
        next = std::min(next, next_prompt_);
    return next;
}

} // namespace qpsim
