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

// A key field: hidden (one dot a character) until its eye is switched on.
struct KeyField {
    QLineEdit* edit;
    QAction* eye;  // checkable, in the edit's right end: on shows the key
};

// A numeric field and its list: a choice writes its number into the field.
struct ChoiceField {
    QLineEdit* edit;
    QAction* opener;  // in the edit's right end; Alt+Down and F4 too
    QMenu* menu;      // one checkable entry per number, the field's ticked
};

// Installs both on the dialog's fields.
void install_field_aids(MainDialog& dialog);

// The aids of a field, for tests; null when the field has none.
KeyField key_field(QLineEdit* edit);
ChoiceField choice_field(QLineEdit* edit);
