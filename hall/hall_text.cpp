/*
 * Answers from the shell's text lookup and OSNative and keeps no state; the device tests run in
 * order, and the first that holds decides the kind byte.
 */
#include "hall/hall_text.h"

#include "hall/shell_link.h"
#include "shell/os_native.h"

std::string hallText(const char* key) { return shellText(key); }

uint8_t hallDeviceKind() {
  if (OSNative::isIPad()) return 6;
  if (OSNative::isMac()) return 3;
  if (OSNative::isAndroid()) return 7;
  return 5;
}

std::string hallDeviceName() { return OSNative::getDeviceName(); }
std::string hallDeviceId() { return OSNative::getDeviceId(); }
