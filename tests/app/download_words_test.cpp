// The English words of the download's events, for the headless commands:
// every event the window shows in Chinese has its English words, in the
// same place, and the facts that matter are in them.
#include "app/download_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The range also catches full-width punctuation such as "！" (EF BC 81), so a Chinese mark left in
// English words is found. Continuation bytes run from 0x80 to 0xBF and cannot hit the range by
// themselves.
bool has_chinese(const std::string& text)
{
    // Every CJK character of these texts is three bytes in UTF-8, led by 0xE3-0xEF.
    for (unsigned char c : text)
        if (c >= 0xE3 && c <= 0xEF) return true;
    return false;
}

// The phase is fixed at send for each failure built here. Callers fill in the damage, reply or
// chips themselves where the failure carries them.
Outcome failed_with(Failure failure)
{
    return ended_with(Ending::failed, DownloadPhase::send, failure);
}

// The loops name the enumerators by hand, so a new phase, failure, box or ending gets no check
// here until it is added to its loop.
std::vector<DownloadEvent> every_kind_of_event()
{
    std::vector<DownloadEvent> events;
    for (DownloadPhase p : {DownloadPhase::reset, DownloadPhase::sync, DownloadPhase::erase, DownloadPhase::rate,
                            DownloadPhase::send, DownloadPhase::give_back})
        events.push_back(PhaseEvent{p, EraseArea::flash_2m, 2000000});
    // The loop above pairs the erase phase with flash_2m alone; this one takes it through secboot
    // and flash as well.
    for (EraseArea a : {EraseArea::flash_2m, EraseArea::secboot, EraseArea::flash})
        events.push_back(PhaseEvent{DownloadPhase::erase, a, 0});
    events.push_back(SyncHint{});
    events.push_back(MacEvent{{0x28, 0x6D, 0xCD, 0x5A, 0x01, 0x02}, ChipKind::w600});
    events.push_back(ProgressEvent{42, 420, 1000});
    events.push_back(ResendEvent{3, 1});
    for (DownloadBox b : {DownloadBox::reset_failed, DownloadBox::erase_image_failed, DownloadBox::erase_secboot_failed,
                          DownloadBox::port_open_failed})
        events.push_back(BoxEvent{b});
    for (Failure f : {Failure::port_not_opened, Failure::reset_failed, Failure::mac_silent, Failure::mac_unreadable,
                      Failure::use_fls, Failure::erase_failed, Failure::too_many_naks, Failure::unknown_reply,
                      Failure::no_reply, Failure::eot_refused, Failure::image_refused, Failure::not_an_image,
                      Failure::chip_mismatch})
        events.push_back(failed_with(f));
    // image_damaged is left out of the failures above because it comes with a damage: it gets one
    // event for each ImageDamage here.
    for (ImageDamage d : {ImageDamage::header_cut, ImageDamage::header_checksum, ImageDamage::body_checksum,
                          ImageDamage::length_past_end}) {
        Outcome o = failed_with(Failure::image_damaged);
        o.damage = d;
        events.push_back(o);
    }
    // These endings are not failures, so failure keeps the value a fresh Outcome has and only the
    // ending and the phase are set.
    for (Ending e : {Ending::written, Ending::written_reset_by_hand, Ending::stopped, Ending::sync_timeout,
                     Ending::port_lost}) {
        Outcome o;
        o.ending = e;
        o.phase = DownloadPhase::send;
        events.push_back(o);
    }
    for (AfterWrite a : {AfterWrite::running, AfterWrite::reset_by_lines, AfterWrite::in_bootloader})
        events.push_back(AfterWriteEvent{a});
    return events;
}

TEST(DownloadWords, EveryEventTheWindowShowsHasItsEnglishWordsInTheSamePlace)
{
    // Both languages are rendered from the same event. The English must go to the same place as
    // the Chinese and be empty exactly when the Chinese is, so an event without words in one
    // language cannot gain them in the other.
    for (const DownloadEvent& event : every_kind_of_event()) {
        const ShownText chinese = shown_text_in(event, Language::zh);
        const ShownText english = shown_text_in(event, Language::en);
        SCOPED_TRACE("event " + std::to_string(event.index()) + ": [" + chinese.text + "] [" + english.text + "]");
        EXPECT_EQ(chinese, shown_text(event)) << "Chinese is the window's own rendering";
        EXPECT_EQ(english.where, chinese.where);
        EXPECT_EQ(english.text.empty(), chinese.text.empty());
        EXPECT_FALSE(has_chinese(english.text)) << english.text;
    }
}

TEST(DownloadWords, TheFactsOfAnOutcomeAreInItsWords)
{
    // The three outcomes differ in what the words can draw on: two chips that disagree, a reply
    // the words explain ('L' is 0x4C, shown as "[4c]"), and a reply of 0x7E with no explanation,
    // where no chip is set.
    Outcome mismatch = failed_with(Failure::chip_mismatch);
    mismatch.image_chip = ChipKind::w800;
    mismatch.chip = ChipKind::w600;
    Outcome letter = failed_with(Failure::unknown_reply);
    letter.reply = 'L';
    letter.chip = ChipKind::w600;
    Outcome odd_byte = failed_with(Failure::unknown_reply);
    odd_byte.reply = 0x7E;
    struct Case {
        DownloadEvent event;
        std::vector<std::string> holds;
    };
    // Each part in holds is searched for separately, so the wording around the facts may change
    // while the facts themselves must stay.
    const Case cases[] = {
        {mismatch, {"W800", "W600"}},
        {letter, {"[4c]", "header checksum"}},
        {odd_byte, {"[7e]"}},
        {MacEvent{{0x28, 0x6D, 0xCD, 0x5A, 0x01, 0x02}, ChipKind::w600}, {"28-6D-CD-5A-01-02"}},
        {ProgressEvent{42, 420, 1000}, {"42%"}},
        {AfterWriteEvent{AfterWrite::in_bootloader}, {"reset"}},
    };
    for (const Case& c : cases) {
        const std::string words = shown_text_in(c.event, Language::en).text;
        for (const std::string& part : c.holds) EXPECT_NE(words.find(part), std::string::npos) << words;
    }
    // Any '(' in the words is taken as the start of an explanation, so wording that used brackets
    // for something else would fail here too.
    EXPECT_EQ(shown_text_in(odd_byte, Language::en).text.find('('), std::string::npos)
        << "a byte the bootloader does not document gets no meaning";
}

}  // namespace
