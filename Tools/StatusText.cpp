/*
 * Turns an EFI_STATUS into report text by searching a fixed table of names, with a hex form as the
 * fallback so that every code yields a string.
 */
#include "Tools/StatusText.h"

#include <cstdio>

namespace zorvane::tool {

std::string StatusName(EFI_STATUS status) {
  struct Named {
    EFI_STATUS status;
    const char* name;
  };
  // Holds success and error codes but no warnings, so a warning such as EFI_WARN_UNKNOWN_GLYPH,
  // value 1, comes out as "status 0x0000000000000001".
  static constexpr Named kNames[] = {
      {EFI_SUCCESS, "EFI_SUCCESS"},
      {EFI_LOAD_ERROR, "EFI_LOAD_ERROR"},
      {EFI_INVALID_PARAMETER, "EFI_INVALID_PARAMETER"},
      {EFI_UNSUPPORTED, "EFI_UNSUPPORTED"},
      {EFI_BAD_BUFFER_SIZE, "EFI_BAD_BUFFER_SIZE"},
      {EFI_BUFFER_TOO_SMALL, "EFI_BUFFER_TOO_SMALL"},
      {EFI_NOT_READY, "EFI_NOT_READY"},
      {EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR"},
      {EFI_WRITE_PROTECTED, "EFI_WRITE_PROTECTED"},
      {EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES"},
      {EFI_VOLUME_CORRUPTED, "EFI_VOLUME_CORRUPTED"},
      {EFI_VOLUME_FULL, "EFI_VOLUME_FULL"},
      {EFI_NO_MEDIA, "EFI_NO_MEDIA"},
      {EFI_MEDIA_CHANGED, "EFI_MEDIA_CHANGED"},
      {EFI_NOT_FOUND, "EFI_NOT_FOUND"},
      {EFI_ACCESS_DENIED, "EFI_ACCESS_DENIED"},
      {EFI_NO_RESPONSE, "EFI_NO_RESPONSE"},
      {EFI_NO_MAPPING, "EFI_NO_MAPPING"},
      {EFI_TIMEOUT, "EFI_TIMEOUT"},
      {EFI_NOT_STARTED, "EFI_NOT_STARTED"},
      {EFI_ALREADY_STARTED, "EFI_ALREADY_STARTED"},
      {EFI_ABORTED, "EFI_ABORTED"},
      {EFI_PROTOCOL_ERROR, "EFI_PROTOCOL_ERROR"},
      {EFI_INCOMPATIBLE_VERSION, "EFI_INCOMPATIBLE_VERSION"},
      {EFI_SECURITY_VIOLATION, "EFI_SECURITY_VIOLATION"},
      {EFI_CRC_ERROR, "EFI_CRC_ERROR"},
      {EFI_END_OF_MEDIA, "EFI_END_OF_MEDIA"},
      {EFI_END_OF_FILE, "EFI_END_OF_FILE"},
      {EFI_INVALID_LANGUAGE, "EFI_INVALID_LANGUAGE"},
      {EFI_COMPROMISED_DATA, "EFI_COMPROMISED_DATA"},
  };
  // The whole value is compared, including the top bit that marks an error.
  for (const Named& named : kNames) {
    if (named.status == status) {
      return named.name;
    }
  }
  // The longest result is 9 characters of prefix, 16 digits and the terminator, 26 in all, which
  // fits. The cast makes the argument match %llX whatever integer type EFI_STATUS is.
  char text[32];
  std::snprintf(text, sizeof text, "status 0x%016llX", static_cast<unsigned long long>(status));
  return text;
}

}  // namespace zorvane::tool
