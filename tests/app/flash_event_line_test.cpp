// The event lines between the many-port run and the run of each port:
// every event comes through whole, anything else is refused.
#include "app/flash_event_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds at least one event of every kind the lines carry, with values chosen so that a field lost
// or mixed up on the way shows. The enumerators are listed by hand: a new one needs its entry here
// as well.
std::vector<DownloadEvent> every_kind_of_event()
{
    // Each of these outcomes sets the extra field its case depends on, such as reply, error, area,
    // image or waited_s. An outcome line that dropped one of them would come back unequal.
    Outcome unknown = ended_with(Ending::failed, DownloadPhase::send, Failure::unknown_reply);
    unknown.reply = 0x43;
    Outcome lost = ended_with(Ending::port_lost, DownloadPhase::erase);
    lost.error = 5;
    Outcome erase = ended_with(Ending::failed, DownloadPhase::erase, Failure::erase_failed);
    erase.area = EraseArea::flash_2m;
    Outcome refused = ended_with(Ending::failed, DownloadPhase::reset, Failure::image_refused);
    refused.image = ImageCheck::too_large;
    Outcome timeout = ended_with(Ending::sync_timeout, DownloadPhase::sync);
    timeout.waited_s = 30;
    Outcome letter = ended_with(Ending::failed, DownloadPhase::send, Failure::unknown_reply);
    letter.reply = 'P';
    letter.chip = ChipKind::w800;
    Outcome mismatch = ended_with(Ending::failed, DownloadPhase::sync, Failure::chip_mismatch);
    mismatch.chip = ChipKind::w600;
    mismatch.image_chip = ChipKind::w800;
    Outcome not_an_image = ended_with(Ending::failed, DownloadPhase::reset, Failure::not_an_image);
    std::vector<DownloadEvent> lines;
    for (DownloadPhase p : {DownloadPhase::reset, DownloadPhase::sync, DownloadPhase::send})
        lines.push_back(PhaseEvent{p});
    for (EraseArea a : {EraseArea::secboot, EraseArea::flash, EraseArea::flash_2m})
        lines.push_back(PhaseEvent{DownloadPhase::erase, a});
    lines.push_back(PhaseEvent{DownloadPhase::rate, EraseArea::secboot, 2000000});
    lines.push_back(PhaseEvent{DownloadPhase::give_back, EraseArea::secboot, 115200});
    lines.push_back(SyncHint{});
    // The last byte of the address is 0xFF, the highest a byte can be, which has to come through
    // as exactly two hex digits.
    for (ChipKind chip : {ChipKind::w600, ChipKind::w800, ChipKind::unknown})
        lines.push_back(MacEvent{{0x28, 0x6D, 0xCD, 0x5A, 0x01, 0xFF}, chip});
    // Both ends of the progress range: nothing sent of nothing, and 2097152 of 2097152 bytes at
    // 100 percent. A parser that demanded sent below size would refuse both.
    lines.push_back(ProgressEvent{0, 0, 0});
    lines.push_back(ProgressEvent{100, 2 << 20, 2 << 20});
    // Block 257 does not fit in one byte; cut down to eight bits it would come back as 1.
    lines.push_back(ResendEvent{257, 101});
    for (DownloadBox b : {DownloadBox::reset_failed, DownloadBox::erase_image_failed, DownloadBox::erase_secboot_failed,
                          DownloadBox::port_open_failed})
        lines.push_back(BoxEvent{b});
    for (Ending e : {Ending::written, Ending::written_reset_by_hand, Ending::stopped})
        lines.push_back(ended_with(e, DownloadPhase::send));
    // The failures that need a further field, such as erase_failed with its area or chip_mismatch
    // with its two chips, are not in this list: they are among the outcomes set up above or in the
    // damage loop below.
    for (Failure f : {Failure::port_not_opened, Failure::reset_failed, Failure::mac_silent, Failure::mac_unreadable,
                      Failure::use_fls, Failure::too_many_naks, Failure::no_reply, Failure::eot_refused})
        lines.push_back(ended_with(Ending::failed, DownloadPhase::sync, f));
    for (const Outcome& o : {unknown, lost, erase, refused, timeout, letter, mismatch, not_an_image}) lines.push_back(o);
    for (ImageDamage d : {ImageDamage::header_cut, ImageDamage::header_checksum, ImageDamage::body_checksum,
                          ImageDamage::length_past_end}) {
        Outcome damaged = ended_with(Ending::failed, DownloadPhase::reset, Failure::image_damaged);
        damaged.damage = d;
        lines.push_back(damaged);
    }
    for (AfterWrite a : {AfterWrite::running, AfterWrite::reset_by_lines, AfterWrite::in_bootloader})
        lines.push_back(AfterWriteEvent{a});
    return lines;
}

// The line of event, checked for one line within the bound.
std::string checked_line(const FlashLine& event)
{
    // A line that breaks a rule is reported but still returned, so the caller goes on to parse it
    // and shows both results.
    const std::string line = event_line(event);
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_LE(line.size(), max_event_line) << line;
    return line;
}

TEST(EventLine, EveryEventComesThroughWhole)
{
    for (const DownloadEvent& event : every_kind_of_event()) {
        // The alternative is named by its index, 0 for a download event and 1 for a verdict, so no
        // conversion decides which of them the line holds.
        const std::string line = checked_line(FlashLine(std::in_place_index<0>, event));
        auto back = parse_event_line(line);
        ASSERT_TRUE(back.has_value()) << line;
        // A line can parse and still come back as the other alternative; get_if then gives
        // nullptr, and the assertion stops before it is followed.
        const auto* got = std::get_if<DownloadEvent>(&*back);
        ASSERT_NE(got, nullptr) << line;
        EXPECT_TRUE(*got == event) << line;
    }
    // An empty reason, one with characters of several bytes, and one with the signs the format
    // uses itself: '%', '=', spaces, a newline, a tab and DEL. Each has to return byte for byte.
    for (const char* reason : {"", "串口读写失败，可能串口已断开! (串口打开失败！)", "bad value for --baud: 50%=half\n\tand a DEL \x7f"}) {
        const std::string line = checked_line(FlashLine(std::in_place_index<1>, RunVerdict{2, reason}));
        auto back = parse_event_line(line);
        ASSERT_TRUE(back.has_value()) << line;
        const auto* got = std::get_if<RunVerdict>(&*back);
        ASSERT_NE(got, nullptr) << line;
        EXPECT_EQ(got->status, 2);
        EXPECT_EQ(got->reason, reason);
    }
}

// A reason too long for a line is cut at the start of a character, and the
// line still parses.
TEST(EventLine, ALongReasonIsCutToFit)
{
    // The repeated piece is 8 bytes long, two characters of three bytes and two of one, so a cut
    // made by bytes alone could land inside a character. The reason alone is at least twice the
    // bound, so it cannot fit uncut.
    std::string reason;
    while (reason.size() < 2 * max_event_line) reason += "串口 a";
    const std::string line = checked_line(FlashLine(std::in_place_index<1>, RunVerdict{1, reason}));
    EXPECT_LE(line.size(), max_event_line);
    auto back = parse_event_line(line);
    ASSERT_TRUE(back.has_value()) << line;
    const std::string& cut = std::get<RunVerdict>(*back).reason;
    // Guards against a cut that throws away nearly everything. An escaped byte takes three in the
    // line, so even a reason escaped throughout keeps about a third of the bound, less the fields
    // before it.
    EXPECT_GT(cut.size(), max_event_line / 4);
    EXPECT_EQ(reason.compare(0, cut.size(), cut), 0) << "a head of the reason";
    // An assertion, because the next check reads the first byte left out, which exists only if
    // something was cut.
    ASSERT_LT(cut.size(), reason.size());
    // In UTF-8 a continuation byte has 10 as its top bits, so masking it with 0xC0 gives 0x80. 串
    // is E4 B8 B2: a cut after E4 would leave B8 as the next byte and fail here.
    EXPECT_NE(static_cast<unsigned char>(reason[cut.size()]) & 0xC0, 0x80) << "cut at the start of a character";
}

TEST(EventLine, MalformedLinesAreRefused)
{
    // Lines further down are made from this one by cutting or adding a field. Its own parse at the
    // end of the test shows that those are refused for their change and not for a flaw they share.
    const std::string good_outcome = "outcome ending=written phase=send failure=none area=secboot reply=0 error=0 image=ok "
                                     "waited=0 damage=none chip=w600 image_chip=unknown";
    // Well formed apart from its length: 24 bytes come before max_event_line letters, so the bound
    // alone can refuse it.
    const std::string oversized = "verdict status=1 reason=" + std::string(max_event_line, 'x');
    // Nearly every line is a good one with a single flaw, so each tries one rule of the parser.
    // Several sit just past a limit: percent 101, reply 256, block 4294967296 (2 to the power 32)
    // and rate 4000001. A new field or a new order of fields means changing these lines too, or
    // they would be refused for the wrong reason.
    const std::vector<std::string> lines = {
        "",
        "固件升级成功!",
        "28-6D-CD-5A-01-02",
        "finished",                                               // no such kind
        "hint extra=1",                                           // a field the kind has not
        "hint ",                                                  // trailing space
        "progress percent=40 sent=400",                           // a field missing
        "progress sent=400 percent=40 size=1000",                 // out of order
        "progress percent=40 percent=40 size=1000",               // twice
        "progress percent=40  sent=400 size=1000",                // two spaces
        "progress percent=101 sent=1010 size=1000",               // beyond 100
        "progress percent=-1 sent=0 size=1000",                   // negative
        "progress percent=040 sent=400 size=1000",                // leading zero
        "progress percent=4x sent=400 size=1000",                 // not a number
        "progress percent=40 sent=400 size=",                     // empty value
        "progress percent=50 sent=2000 size=1000",                // more sent than there is
        "progress percent=40 sent=99999999999999999999 size=1000",  // beyond the range of numbers
        "phase name=flashing area=secboot rate=0",                // unknown name
        "phase name=erase area=everything rate=0",
        "phase name=rate area=secboot rate=4000001",
        "mac address=28-6D-CD-5A-01-0G chip=w600",                // not hex
        "mac address=28:6D:CD:5A:01:02 chip=w600",
        "mac address=28-6D-CD-5A-01-02- chip=w600",
        "mac address=28-6d-cd-5a-01-02 chip=w600",                // as the bootloader reports it: upper case
        "mac address=28-6D-CD-5A-01-02 chip=esp",
        "box name=crashed",
        "resend block=4294967296 naks=1",
        good_outcome.substr(0, good_outcome.find(" waited=")),    // waited cut off
        good_outcome.substr(0, good_outcome.find(" image_chip=")),  // the last field missing
        "outcome ending=written phase=send failure=none area=secboot reply=0 error=0 image=ok waited=0 damage=torn "
        "chip=w600 image_chip=unknown",
        "outcome ending=written phase=send failure=none area=secboot reply=0 error=0 image=ok waited=0 damage=none "
        "chip=esp image_chip=unknown",
        "after_write state=asleep",
        "after_write",
        good_outcome + " extra=1",
        "outcome ending=written phase=send failure=none area=secboot reply=256 error=0 image=ok waited=0 damage=none "
        "chip=w600 image_chip=unknown",
        "verdict status=1 reason=a b",                            // a raw space
        "verdict status=1 reason=50%",                            // an unfinished escape
        "verdict status=1 reason=%zz",
        "verdict status=1 reason=%e4",                            // lower-case hex
        "verdict status=1 reason=a=b",                            // a raw '='
        "verdict status=1 reason=tab\there",
        oversized,
    };
    // An expectation and not an assertion, so one line that is wrongly accepted does not hide the
    // others; the line itself is printed.
    for (const std::string& line : lines) EXPECT_FALSE(parse_event_line(line).has_value()) << line;
    EXPECT_TRUE(parse_event_line(good_outcome).has_value()) << "the table's good line";
}

}  // namespace
