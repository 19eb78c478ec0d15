// The command line's history beyond the last command: the lines typed, newest
// first, kept in a file of the working folder across runs, and the backward
// search through them. Plain lists and texts; the keys are the window's.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

// The lines entered on the command line, at most capacity, the newest first;
// a line equal to the newest is kept once.
class RecentCommands {
public:
    static constexpr std::size_t capacity = 100;
    // The command line yields at most this many bytes.
    static constexpr std::size_t line_max = 1025;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Keeps line as the newest; true when the list changed. An empty line, a
    // line holding a control character (several lines pasted, a CR) or a
    // longer one than line_max is not kept; the oldest goes when the list is
    // full.
    bool add(std::string_view line);
    std::size_t size() const { return lines_.size(); }
    // age 0 is the newest line.
    const std::string& at(std::size_t age) const { return lines_[age]; }
    // The age of the newest line from age `from` on that holds needle; npos
    // for none (also for an empty needle).
    std::size_t find_from(std::string_view needle, std::size_t from) const;

    // The file's text: a heading line, then the lines oldest first, each
    // ended by a line feed.
    std::string file_text() const;
    // The lines of a file text; none, with the reason in why, for a text
    // that file_text() cannot have made (it is not trusted in part).
    static std::optional<RecentCommands> from_file_text(std::string_view text, std::string& why);

private:
    std::deque<std::string> lines_;  // newest first
};

// The history file of the working folder.
inline constexpr const char* command_history_file = "quellport.history";

// Reads the history file at path. A missing file is an empty history; a
// damaged one, one that is too large or not a regular file is ignored with a
// line on standard error and replaced by the next save.
RecentCommands load_recent_commands(const char* path);
// Replaces the file at path with the history in one step (readable by its
// owner only: the lines may hold passwords). 0 on success; -1 after a line on
// standard error.
int save_recent_commands(const char* path, const RecentCommands& recent);

// A backward search through the history as a shell has it: each typed
// character narrows the search, starting again from the match shown; "again"
// goes to the next older match. Where nothing matches, the last match stays
// shown and the search counts as failing.
class HistorySearch {
public:
    explicit HistorySearch(const RecentCommands& recent) : recent_(recent) {}

    // Starts a search, or goes on to the next older match of a running one;
    // a new search with nothing typed takes up the last search's text.
    void again();
    void type(std::string_view text);
    // Takes the last typed character away and searches from the newest line.
    void erase();
    void stop();

    bool active() const { return active_; }
    bool failing() const { return failing_; }
    const std::string& query() const { return query_; }
    // The line that the search shows, if one has matched.
    std::optional<std::string> match() const;

private:
    void find_from(std::size_t age);

    const RecentCommands& recent_;
    bool active_ = false;
    bool failing_ = false;
    std::string query_;
    std::string last_query_;
    std::size_t match_ = RecentCommands::npos;  // age of the line shown
};
