// The options of "quellport conf" and "quellport at", one table each for
// the run on one port and the run on many, parsed once; the fields of the
// module's configuration by the names of the command line.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "app/language.h"
#include "app/parsed.h"

enum class FieldKind { text, digits, flag, shown };

// A field of the status panel by its name on the command line.
struct FieldName {
    const char* name;
    int id;  // the panel's control
    FieldKind kind;
};
std::span<const FieldName> conf_fields();

struct Assignment {
    const FieldName* field;
    std::string value;
};

enum class ConfAction { none, read, write, factory_reset };

struct ConfOptions {
    bool is_conf = true;  // conf; else at
    std::vector<std::string> ports;  // as given; "all" alone for every USB serial adapter
    std::string report;
    int baud = 115200;
    ConfAction action = ConfAction::none;
    std::vector<std::string> words;  // the assignments of --write, the commands of at
    std::vector<Assignment> changes;  // the assignments, checked
    std::chrono::milliseconds restart_wait{5000};
    Language language = Language::en;
    // What the module prints besides its answers is shown on standard error.
    bool verbose = false;

    // "quellport conf" or "quellport at", the name in messages.
    const char* program() const { return is_conf ? "quellport conf" : "quellport at"; }
    // More than one port, every USB serial adapter or a report file.
    bool many() const;
    // The record's name of what each module is asked: the action of conf
    // with its fields, or the commands of at.
    std::string action_words() const;
};

// argv[0] is "conf" or "at" (o.is_conf set by the caller), without --lang.
// A refusal is said as "quellport conf: …".
Parsed parse_conf_options(int argc, char** argv, ConfOptions& options);
