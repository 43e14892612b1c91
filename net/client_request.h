#pragma once
// One request of a socket's queue: the frame to write and the procedure that gets its reply.
#include "engine/ref.h"

class CocoaData;

// Reply procedure: the reply frame and the request's parameters object.
using TQAclProc = void (*)(CocoaData* reply, eng::Ref* parameters);

class TQClientRequest : public eng::Ref {
 public:
  // A null content or parameters object becomes an empty CocoaData; aclProc may be null.
  static TQClientRequest* request(CocoaData* content, TQAclProc aclProc, eng::Ref* parameters);
  ~TQClientRequest() override;

  virtual CocoaData* getContent() const { return content_; }
  virtual void setContent(CocoaData* content);
  virtual eng::Ref* getParameters() const { return parameters_; }
  virtual void setParameters(eng::Ref* parameters);

  TQAclProc getAclProc() const { return aclProc_; }
  int getSerial() const { return serial_; }
  void invokeAclProc(CocoaData* reply);

 private:
  TQClientRequest();

  CocoaData* content_ = nullptr;
  eng::Ref* parameters_ = nullptr;
  TQAclProc aclProc_ = nullptr;
  int serial_;
};
