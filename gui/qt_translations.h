// Qt's own texts (the file dialog, the edit fields' context menu, standard
// buttons) in Simplified Chinese like the rest of the window, from Qt's
// translation catalogues (Debian: qt6-translations-l10n).
#pragma once

// Installs the catalogue once per process; without it Qt's texts stay
// English and standard error says where it was looked for.
void load_qt_translations();
