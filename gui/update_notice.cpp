#include "gui/update_notice.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gui/translation.h"

void show_update_notice(const Message& message, NoticeKind kind)
{
    const std::string text = render(message, shown_language());
    // The helper runs without the main dialog: a box needs an application
    // of its own, made only when there is something to tell.
    std::fprintf(stderr, "quellport: %.*s\n", static_cast<int>(text.size()), text.data());
    // Without a display Qt would abort the helper instead of letting it
    // exit with its status: standard error is all there is then.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) return;
    int argc = 1;
    char name[] = "quellport";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QMessageBox box(kind == NoticeKind::error ? QMessageBox::Critical : QMessageBox::Information,
                    QStringLiteral("quellport"), QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::Ok);
    box.exec();
}
