#pragma once
// DOS services (interrupt 21h). Every call returns the DOS error code, 0 on success.
#include <cstdint>

#include "platform/dos_error_codes.h"
#include "platform/far_ptr.h"
#include "platform/str.h"

namespace platform {

// Memory in 16-byte paragraphs (48h, 49h, 4Ah). On failure `segment` / `largest` holds the size of
// the largest block that could have been had.
uint16_t DosAllocate(uint16_t paragraphs, uint16_t& segment);
uint16_t DosRelease(uint16_t segment);
uint16_t DosResize(uint16_t segment, uint16_t paragraphs, uint16_t& largest);

// Files (3Dh, 3Fh, 42h, 3Eh). `path` is zero-terminated. Access modes: 0 read, 1 write, 2 both.
uint16_t DosOpen(const char* path, uint8_t access, uint16_t& handle);
uint16_t DosRead(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done);
uint16_t DosReadNear(uint16_t handle, void* buffer, uint16_t count, uint16_t& done);
// origin: 0 from the start, 1 from the current position, 2 from the end.
uint16_t DosSeek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t& position);
uint16_t DosClose(uint16_t handle);
// Creating and writing files (3Ch, 40h): a new empty file (an existing one is emptied), opened
// for writing.
uint16_t DosCreate(const char* path, uint16_t& handle);
uint16_t DosWriteNear(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done);

}  // namespace platform
