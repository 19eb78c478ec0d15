/*
 * Narrows a drop to one local firmware file and words the status line for a chosen image. The
 * first test that fails gives an empty path.
 */
#include "gui/firmware_drop.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "upgrade/firmware_image.h"
#include "upgrade/image_header.h"

namespace {
// The patterns of the file dialog, case as written there.
bool named_like_an_image(const QString& path)
{
    // Case counts: "a.img" and "a.IMG" pass, "a.Img" does not.
    for (const char* suffix : {".img", ".IMG", ".fls", ".FLS"})
        if (path.endsWith(QLatin1String(suffix), Qt::CaseSensitive)) return true;
    return false;
}
}  // namespace

QString dropped_firmware(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().first();
    if (!url.isLocalFile()) return {};
    const QString path = url.toLocalFile();
    if (!named_like_an_image(path) || !QFileInfo(path).isFile()) return {};
    return path;
}

std::string chosen_firmware_text(const char* path)
{
    const FirmwareImage image = load_firmware_image(path);
    // An empty file still gets a summary, unlike other failed checks.
    if (image.check != ImageCheck::ok && image.check != ImageCheck::empty) return path;
    return image_summary(inspect_image(image.bytes)) + "  " + path;
}
