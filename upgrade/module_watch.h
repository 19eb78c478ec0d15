// What the tool can tell of a module once a download is over: whether it
// still waits in its ROM bootloader, runs an application (its console
// text, an answer to "AT"), or shows neither; and which reset option the
// words of a module that never reached its bootloader name.
#pragma once

#include <string>
#include <string_view>

#include "serial/bootloader_port.h"
#include "upgrade/download_events.h"

// The bytes a module sent while the tool listened, judged as they come.
class ModuleSigns {
public:
    void take(const unsigned char* bytes, int n);
    // A whole line of printable text (two characters or more, the
    // listen's start counting as a line start), or the RT-Thread shell's
    // prompt: an application's console at the rate listened at.
    bool application() const { return application_; }
    // Prompt bytes and nothing else, several in a row: the bootloader.
    bool prompting() const { return prompts_ >= prompting_run; }

    static constexpr int prompting_run = 4;

private:
    std::string line_;
    bool line_start_ = true;  // line_ began after a line end (or at the listen's start)
    bool line_clean_ = true;  // only printable characters in line_ so far
    std::string tail_;        // the last bytes, for a prompt without a line end
    int prompts_ = 0;
    bool application_ = false;
};

// Looks for the application or the bootloader on the port at console_rate
// (the port is switched to it): after a listen for the banner when one is
// due (the module was just reset), else, or when the listen saw neither,
// by asking "AT" once; the answer or any console text counts. not_seen
// also when the stop is pressed or the port fails.
ModuleState watch_module(BootloaderPort& port, int console_rate, bool banner_due);

// The reset option that a module's words name: the RT-Thread shell's
// prompt, the W60x AT firmware's "+OK"/"+ERR", an ESP-style "ERROR".
ResetAdvice advice_of(std::string_view words);
