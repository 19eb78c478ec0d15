// How the user's lines are sent: the line end of the command line's Enter,
// the line end of the quick commands, and the local echo, which shows each
// line sent in the console. They are chosen in the command line's context
// menu and kept in section SEND of quellport.conf.
#pragma once

class MainDialog;

// Takes the options from quellport.conf (a missing key keeps the default:
// CR, CR LF, no echo) and adds them to the command line's context menu.
void add_send_options(MainDialog& dialog);
