/*
 * Loads Qt's Chinese catalogue and installs it in the application; a failed load is not tried
 * again.
 */
#include "gui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>

void load_qt_translations()
{
    static bool done = false;
    if (done) return;
    done = true;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The application must exist by now: as parent it owns the translator, which installTranslator
    // does not take over.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_", folder)) {
        std::fprintf(stderr, "Qt's Chinese translations (qtbase_zh_CN.qm) not found in %s\n", qPrintable(folder));
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
}
