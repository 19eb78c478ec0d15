#include "app/update_checks.h"

#include "app/dispatch.h"
#include "core/control_ids.h"

bool UpdateChecks::start(Window& window)
{
    // The worker holds the body and the word itself: a window closed while a
    // check still runs takes its holder with it.
    Window* w = &window;
    return start_worker([body = body_, first = first_, w] { body(*w, *first); });
}

bool UpdateChecks::command(Window& window, int id)
{
    if (id != idc::check_update) return false;
    start(window);
    return true;
}
