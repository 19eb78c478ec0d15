// What the status panel's fields offer beyond a plain edit: the two keys
// hidden behind a switch that shows them, and the numeric fields' lists
// of what each number means. The fields stay line edits that hold the
// number or the key itself, so that the window's operations (and the
// chains that read and fill them) see the same text whatever is shown.
#pragma once

#include <QAction>
#include <QLineEdit>
#include <QMenu>

class MainDialog;

// Installs both on the dialog's fields: a key field is hidden (one dot a
// character) until its eye, in the edit's right end, is switched on; a
// numeric field's list opens from the arrow in its right end (Alt+Down
// and F4 too), one checkable entry per number, the field's ticked, and a
// choice writes its number into the field.
void install_field_aids(MainDialog& dialog);

// A field's aids, for tests; null when the field has none.
QAction* key_eye(QLineEdit* edit);
QAction* list_opener(QLineEdit* edit);
QMenu* number_list(QLineEdit* edit);
