/*
 * Keeps a set of child processes going from one thread. run_to_end repeats one round until no
 * child is running: wait for output, reap, pass on a stop, then the caller's pass. The signal
 * handler only sets a flag, which the round reads through StopSignals::asked, so signals go to the
 * children from ordinary code. A slot whose start was never called stays null, and the loops skip
 * it.
 */
#include "app/child_group.h"

#include <poll.h>

#include <algorithm>
#include <utility>

namespace {

volatile sig_atomic_t stop_requested = 0;

void request_stop(int)
{
    stop_requested = 1;
}

}  // namespace

StopSignals::StopSignals()
{
    // Cleared before the handlers go in, so that a signal arriving right after them is not wiped
    // out.
    stop_requested = 0;
    struct sigaction stop {};
    stop.sa_handler = request_stop;
    sigaction(SIGINT, &stop, &old_int_);
    sigaction(SIGTERM, &stop, &old_term_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old_pipe_);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &fallback, &old_child_);
}

StopSignals::~StopSignals()
{
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    sigaction(SIGPIPE, &old_pipe_, nullptr);
    sigaction(SIGCHLD, &old_child_, nullptr);
}

bool StopSignals::asked()
{
    return stop_requested != 0;
}

ChildGroup::ChildGroup(std::size_t count, TakeFor take_for) : children_(count), take_for_(std::move(take_for)) {}

bool ChildGroup::start(std::size_t i, const std::string& program, const std::vector<std::string>& args)
{
    children_[i] = std::make_unique<FlashChild>();
    return children_[i]->start(program, args);
}

const std::string& ChildGroup::error(std::size_t i) const
{
    static const std::string none;
    // The shared empty string lets a reference be returned for a slot that was never started.
    return children_[i] ? children_[i]->error() : none;
}

void ChildGroup::run_to_end(std::chrono::milliseconds poll_bound, std::chrono::steady_clock::duration kill_bound,
                            const Ended& ended, const std::function<void()>& pass)
{
    while (any_running()) {
        wait_for_output(poll_bound);
        reap_ended(ended);
        stop_when(StopSignals::asked(), kill_bound);
        pass();
    }
}

bool ChildGroup::any_running() const
{
    return std::any_of(children_.begin(), children_.end(), [](const auto& c) { return c && c->running(); });
}

void ChildGroup::wait_for_output(std::chrono::milliseconds bound)
{
    std::vector<pollfd> fds;
    // Runs parallel to fds: owners[k] tells whose descriptor fds[k] is.
    std::vector<std::pair<std::size_t, ChildStream>> owners;
    for (std::size_t i = 0; i < children_.size(); ++i) {
        for (ChildStream stream : {ChildStream::events, ChildStream::words}) {
            if (children_[i] && children_[i]->output_fd(stream) >= 0) {
                fds.push_back({children_[i]->output_fd(stream), POLLIN, 0});
                owners.emplace_back(i, stream);
            }
        }
    }
    if (poll(fds.data(), fds.size(), static_cast<int>(bound.count())) <= 0) return;
    for (std::size_t k = 0; k < fds.size(); ++k) {
        const auto [i, stream] = owners[k];
        // Any event counts, not just POLLIN: poll also reports a hang-up or an error unasked, and
        // these are handed to read_output too.
        if (fds[k].revents != 0) children_[i]->read_output(stream, take_for_(i));
    }
}

void ChildGroup::reap_ended(const Ended& ended)
{
    for (std::size_t i = 0; i < children_.size(); ++i) {
        FlashChild* child = children_[i].get();
        if (!child || !child->running() || !child->reap(take_for_(i))) continue;
        ended(i, *child);
    }
}

void ChildGroup::stop_when(bool asked, std::chrono::steady_clock::duration kill_bound)
{
    const auto now = std::chrono::steady_clock::now();
    // stopping_ latches, so SIGTERM goes out once and kill_bound is counted from the first round
    // that saw the request.
    if (asked && !stopping_) {
        stopping_ = true;
        stop_at_ = now;
        for (auto& c : children_)
            if (c) c->signal(SIGTERM);
    }
    if (stopping_ && !killed_ && now - stop_at_ > kill_bound) {
        killed_ = true;
        for (auto& c : children_)
            if (c) c->signal(SIGKILL);
    }
}
