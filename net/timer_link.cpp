#include "net/timer_link.h"

#include "engine/director.h"
#include "engine/scheduler.h"
#include "net/socket.h"

namespace timer_link {
namespace {
eng::Scheduler* current = nullptr;
}

void setScheduler(eng::Scheduler* scheduler) { current = scheduler; }

eng::Scheduler* scheduler() { return current ? current : eng::Director::getInstance()->getIoScheduler(); }

void schedule(TQSocket* socket) {
  eng::Scheduler* s = scheduler();
  s->schedule(socket, &TQSocket::timerEvent, float(TQSocket::timerSeconds()));
  s->schedule(socket, &TQSocket::readEvent, float(TQSocket::kPollInterval));
}

void unschedule(TQSocket* socket) {
  eng::Scheduler* s = scheduler();
  s->unschedule(socket, &TQSocket::timerEvent);
  s->unschedule(socket, &TQSocket::readEvent);
}

}  // namespace timer_link
