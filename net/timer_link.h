#pragma once
// The scheduler the online client's connections are polled on: the director's connections
// scheduler, which runs every frame, also while the animation is stopped (minimised).
namespace eng {
class Scheduler;
}

namespace timer_link {
// Null resets to the director's.
void setScheduler(eng::Scheduler* scheduler);
eng::Scheduler* scheduler();
}  // namespace timer_link
