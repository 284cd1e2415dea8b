#include "machine/front/frame_dumps.h"

#include <cstdio>
#include <cstdlib>

#include "machine/bios_data.h"
#include "machine/machine.h"
#include "machine/screen_image.h"

namespace machine {
namespace {

// The launcher hands each part this token and the decimal far pointer of the shared record.
constexpr const char* kHandshakeToken = "CCWBTFMJJPI";
// Long enough for the part to draw its answer to the cue.
constexpr uint64_t kDumpDelayTicks = kPitHz / 5;

std::string frames_dir;

uint32_t Linear(uint32_t far) { return ((far >> 16) << 4) + (far & 0xFFFF); }

void DumpHook() {
  MachineState& st = State();
  if (!st.watched_sync_record) return;
  uint32_t record = Linear(st.watched_sync_record);
  int16_t cue = int16_t(MemWord(record + 4));
  if (cue != st.watched_cue) {
    st.watched_cue = cue;
    st.frame_dump_due = Now() + kDumpDelayTicks;
  }
  if (st.frame_dump_due && Now() >= st.frame_dump_due) {
    st.frame_dump_due = 0;
    static int sequence = 0;
    char name[96];
    snprintf(name, sizeof name, "/frame-%06llu-o%02d-r%02d-c%02d-%d.png",
             static_cast<unsigned long long>(Now() * 1000 / kPitHz), int16_t(MemWord(record)),
             int16_t(MemWord(record + 2)), cue, sequence++);
    WriteScreenPng(frames_dir + name);
  }
}

}  // namespace

void AttachFrameDumps() {
  const char* dir = getenv("VPC_FRAMES_DIR");
  if (!dir || !*dir) return;
  frames_dir = dir;
  AddPollHook(DumpHook);
}

void WatchChildArguments(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[0] != kHandshakeToken) return;
  char* end = nullptr;
  long long value = strtoll(args[1].c_str(), &end, 10);
  if (end == args[1].c_str() || *end) return;
  State().watched_sync_record = uint32_t(value);
  State().watched_cue = int16_t(MemWord(Linear(uint32_t(value)) + 4));
}

}  // namespace machine
