#include "app/update_checks.h"

#include "app/dispatch.h"
#include "core/control_ids.h"

bool UpdateChecks::start(Window& window)
{
    Window* w = &window;
    return start_worker([this, w] { body_(*w, first_); });
}

bool UpdateChecks::command(Window& window, int id)
{
    if (id != idc::check_update) return false;
    start(window);
    return true;
}
