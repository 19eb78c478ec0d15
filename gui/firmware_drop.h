// A firmware image dropped on the main dialog: what "选择固件" would accept
// from its file dialog, that is one existing file named like its patterns
// (*.img, *.IMG, *.fls, *.FLS).
#pragma once

#include <QString>

class QMimeData;

// The local path of the one firmware image the data carries, or empty.
QString dropped_firmware(const QMimeData* data);
