#pragma once
// One request of a socket's queue: the frame to write and the procedure that gets its reply.
#include "engine/ref.h"
#include "protocol/bytes.h"

// Reply procedure: the reply frame and the request's parameters object (may be null).
using TQAclProc = void (*)(ByteSpan reply, eng::Ref* parameters);

class TQClientRequest : public eng::Ref {
 public:
  // An empty content writes nothing (a greeting is awaited); aclProc and parameters may be null.
  static TQClientRequest* request(Bytes content, TQAclProc aclProc, eng::Ref* parameters);

  const Bytes& getContent() const { return content_; }
  eng::Ref* getParameters() const { return parameters_.get(); }

  TQAclProc getAclProc() const { return aclProc_; }
  int getSerial() const { return serial_; }
  void invokeAclProc(ByteSpan reply);
  // The reply will reach nobody: the procedure and its parameters are let go.
  void forgetAclProc();

 private:
  TQClientRequest();

  Bytes content_;
  eng::RefPtr<eng::Ref> parameters_;
  TQAclProc aclProc_ = nullptr;
  int serial_;
};
