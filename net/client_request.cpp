/*
 * Makes autoreleased requests, each with a serial from an atomic counter, and hands a reply to the
 * stored procedure.
 */
#include "net/client_request.h"

#include <atomic>

namespace {
// Process-wide; the first request of the process gets 0.
std::atomic<int> nextSerial{0};
}  // namespace

TQClientRequest::TQClientRequest() : serial_(nextSerial++) {}

TQClientRequest* TQClientRequest::request(Bytes content, TQAclProc aclProc, eng::Ref* parameters) {
  auto* r = new TQClientRequest();
  r->content_ = std::move(content);
  r->parameters_ = parameters;
  r->aclProc_ = aclProc;
  r->autorelease();
  return r;
}

void TQClientRequest::invokeAclProc(ByteSpan reply) {
  if (aclProc_) aclProc_(reply, parameters_.get());
}

// After this invokeAclProc does nothing, and the request no longer holds the parameters object.
void TQClientRequest::forgetAclProc() {
  aclProc_ = nullptr;
  parameters_ = nullptr;
}
