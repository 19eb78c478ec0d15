// The download's events in the language of a headless command: Chinese is
// the window's rendering (upgrade/download_texts.h); English is rendered
// here from the event types, with the words of the window's English
// translation.
#pragma once

#include "app/language.h"
#include "upgrade/download_texts.h"

ShownText shown_text_in(const DownloadEvent& event, Language language);
