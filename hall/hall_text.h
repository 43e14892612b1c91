#pragma once
// The online screens' few needs of the shell: localized texts and the device.
#include <cstdint>
#include <string>

// The shell's text of a message key (the key itself when it has none).
std::string hallText(const char* key);

// Device kind byte of the login record: 6 tablet, 3 Mac, 7 Android, else 5.
uint8_t hallDeviceKind();
std::string hallDeviceName();
std::string hallDeviceId();
