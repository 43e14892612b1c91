#include "net/client_request.h"

#include <atomic>

#include "net/cocoa_data.h"

namespace {
// Process-wide; the first request of the process gets 0.
std::atomic<int> nextSerial{0};
}  // namespace

TQClientRequest::TQClientRequest() : serial_(nextSerial++) {}

TQClientRequest* TQClientRequest::request(CocoaData* content, TQAclProc aclProc, eng::Ref* parameters) {
  auto* r = new TQClientRequest();
  r->setContent(content ? content : CocoaData::create());
  r->setParameters(parameters ? parameters : CocoaData::create());
  r->aclProc_ = aclProc;
  r->autorelease();
  return r;
}

void TQClientRequest::invokeAclProc(CocoaData* reply) {
  if (aclProc_) aclProc_(reply, parameters_.get());
}

void TQClientRequest::forgetAclProc() {
  aclProc_ = nullptr;
  parameters_ = CocoaData::create();
}
