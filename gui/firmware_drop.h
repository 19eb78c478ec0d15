// A firmware image dropped on the main dialog: what "选择固件" would accept
// from its file dialog, that is one existing file named like its patterns
// (*.img, *.IMG, *.fls, *.FLS); and what the status line says of a chosen one.
#pragma once

#include <QString>

#include "core/message.h"

class QMimeData;

// The local path of the one firmware image the data carries, or empty.
QString dropped_firmware(const QMimeData* data);

// The status line's text for a chosen image in language: what it is (chip,
// kind, version, size, or what is wrong with it), then its path as it is;
// the path alone when the file cannot be read.
Message chosen_firmware_text(const char* path, Language language);
