#include "hall/hall_text.h"

#include "hall/shell_link.h"
#include "net/message_box.h"
#include "shell/os_native.h"

// Texts go through the same seam as the transport's, so the online framework speaks one language.
std::string hallText(const char* key) { return shell_link::localized(key); }

void hallMessage(const char* titleKey, const char* messageKey) {
  TQMessageBox::create(hallText(titleKey), hallText(messageKey));
}

uint8_t hallDeviceKind() {
  if (OSNative::isIPad()) return 6;
  if (OSNative::isMac()) return 3;
  if (OSNative::isAndroid()) return 7;
  return 5;
}

std::string hallDeviceName() { return OSNative::getDeviceName(); }
std::string hallDeviceId() { return OSNative::getDeviceId(); }
