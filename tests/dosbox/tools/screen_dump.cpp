// SCRDUMP file: writes the characters of the 80 x 25 text screen to a file, one line per row
// without trailing blanks, then a line "cursor C R" with the cursor's 1-based column and row, so
// that tests can read what a program left on the screen.
#include "platform/far_memory.h"
#include "platform/runtime.h"
#include "tests/dosbox/tools/dos_write.h"
#include "util/conversions.h"

void ProgramMain() {
  uint16_t file = dos_tools::CreateFile(platform::ParamStr(1).CStr());
  if (!file) platform::Exit(1);
  uint16_t segment = platform::PeekByte(platform::MakeFar(0x40, 0x49)) == 7 ? 0xB000 : 0xB800;
  for (uint16_t row = 0; row < 25; ++row) {
    char line[80];
    int length = 0;
    for (uint16_t column = 0; column < 80; ++column) {
      char c =
          char(platform::PeekByte(platform::MakeFar(segment, uint16_t((row * 80 + column) * 2))));
      line[column] = c ? c : ' ';
      if (line[column] != ' ') length = column + 1;
    }
    dos_tools::WriteLine(file, platform::Str(line, length));
  }
  platform::Str cursor = "cursor ";
  cursor.Append(util::IntToStr(platform::PeekByte(platform::MakeFar(0x40, 0x50)) + 1));
  cursor.Append(' ');
  cursor.Append(util::IntToStr(platform::PeekByte(platform::MakeFar(0x40, 0x51)) + 1));
  dos_tools::WriteLine(file, cursor);
  dos_tools::CloseFile(file);
}
