#pragma once
// One request of a socket's queue: the frame to write and the procedure that gets its reply.
#include "engine/ref.h"
#include "net/cocoa_data.h"

// Reply procedure: the reply frame and the request's parameters object.
using TQAclProc = void (*)(CocoaData* reply, eng::Ref* parameters);

class TQClientRequest : public eng::Ref {
 public:
  // A null content or parameters object becomes an empty CocoaData; aclProc may be null.
  static TQClientRequest* request(CocoaData* content, TQAclProc aclProc, eng::Ref* parameters);

  virtual CocoaData* getContent() const { return content_.get(); }
  virtual void setContent(CocoaData* content) { content_ = content; }
  virtual eng::Ref* getParameters() const { return parameters_.get(); }
  virtual void setParameters(eng::Ref* parameters) { parameters_ = parameters; }

  TQAclProc getAclProc() const { return aclProc_; }
  int getSerial() const { return serial_; }
  void invokeAclProc(CocoaData* reply);
  // The reply will reach nobody: the procedure and its parameters are let go.
  void forgetAclProc();

 private:
  TQClientRequest();

  eng::RefPtr<CocoaData> content_;
  eng::RefPtr<eng::Ref> parameters_;
  TQAclProc aclProc_ = nullptr;
  int serial_;
};
