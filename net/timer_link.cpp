#include "net/timer_link.h"

#include "engine/scheduler.h"
#include "net/socket.h"

namespace timer_link {
namespace {
eng::Scheduler* current = nullptr;
}

void setScheduler(eng::Scheduler* scheduler) { current = scheduler; }

eng::Scheduler* scheduler() { return current; }

void schedule(TQSocket* socket) {
  if (!current) return;
  current->schedule(socket, &TQSocket::timerEvent, float(TQSocket::kTimerInterval));
  current->schedule(socket, &TQSocket::readEvent, float(TQSocket::kPollInterval));
}

void unschedule(TQSocket* socket) {
  if (!current) return;
  current->unschedule(socket, &TQSocket::timerEvent);
  current->unschedule(socket, &TQSocket::readEvent);
}

}  // namespace timer_link
