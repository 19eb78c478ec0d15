// Runs the main dialog until its close box is pressed, then ends the
// process: detached worker threads may still use the dialog and the
// process-wide state, so nothing is destroyed; stdio is flushed first.
#pragma once

class QApplication;
class MainDialog;

[[noreturn]] void run_until_closed(QApplication& app, MainDialog& dialog);
