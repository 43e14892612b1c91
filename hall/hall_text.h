#pragma once
// The hall's few needs of the shell: localized texts, message boxes, and the device.
#include <cstdint>
#include <string>

std::string hallText(const char* key);
// A TQMessageBox with the localized title and message.
void hallMessage(const char* titleKey, const char* messageKey);

// Device kind byte of the login record: 6 tablet, 3 Mac, 7 Android, else 5.
uint8_t hallDeviceKind();
std::string hallDeviceName();
std::string hallDeviceId();
