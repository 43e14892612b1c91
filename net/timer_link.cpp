/*
 * Holds an optional scheduler override; while it is null, each call asks the director for its own.
 */
#include "net/timer_link.h"

#include "engine/director.h"

namespace timer_link {
namespace {
eng::Scheduler* current = nullptr;
}

void setScheduler(eng::Scheduler* scheduler) { current = scheduler; }

eng::Scheduler* scheduler() { return current ? current : eng::Director::getInstance()->getIoScheduler(); }

}  // namespace timer_link
