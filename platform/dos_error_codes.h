#pragma once
// DOS's error codes (AX after a failed interrupt 21h call): what the system's DOS calls return and
// what the virtual PC's DOS gives, under one set of names.
#include <cstdint>

namespace platform {

constexpr uint16_t kDosFileNotFound = 2;
constexpr uint16_t kDosPathNotFound = 3;
constexpr uint16_t kDosTooManyOpenFiles = 4;
constexpr uint16_t kDosAccessDenied = 5;
constexpr uint16_t kDosInvalidHandle = 6;
constexpr uint16_t kDosChainDestroyed = 7;  // the memory control blocks are damaged
constexpr uint16_t kDosNotEnoughMemory = 8;
constexpr uint16_t kDosBadBlock = 9;  // no memory block at the segment given
constexpr uint16_t kDosInvalidFormat = 11;
constexpr uint16_t kDosInvalidAccess = 12;
constexpr uint16_t kDosSeekError = 25;

}  // namespace platform
