#include "hall/hall_text.h"

#include "net/message_box.h"
#include "net/shell_link.h"

std::string hallText(const char* key) { return shell_link::localized(key); }

void hallMessage(const char* titleKey, const char* messageKey) {
  TQMessageBox::create(hallText(titleKey), hallText(messageKey));
}

uint8_t hallDeviceKind() { return 7; }
std::string hallDeviceName() { return "Sternhalma"; }
std::string hallDeviceId() { return "sternhalma-user"; }
