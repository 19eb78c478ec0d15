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

Message chosen_firmware_text(const char* path, Language language)
{
    // The summary is made in the window's language already; the path is the user's.
    static constexpr Text summary_and_path{"%s  %s", "%s  %s"};
    static constexpr Text path_alone{"%s", "%s"};
    const FirmwareImage image = load_firmware_image(path);
    if (image.check != ImageCheck::ok && image.check != ImageCheck::empty) return Message(path_alone, path);
    return Message(summary_and_path, image_summary(inspect_image(image.bytes), language), path);
}
