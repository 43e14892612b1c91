#pragma once
// The socket's two timers on the engine's scheduler: readEvent every 0.01 s, timerEvent every 60 s.
class TQSocket;

namespace eng {
class Scheduler;
}

namespace timer_link {
// The scheduler sockets put their timers on: the director's connections scheduler (which runs
// while the animation is stopped) unless one is set (null resets).
void setScheduler(eng::Scheduler* scheduler);
eng::Scheduler* scheduler();
void schedule(TQSocket* socket);
void unschedule(TQSocket* socket);
}  // namespace timer_link
