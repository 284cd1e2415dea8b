#pragma once
// Headless runs can keep pictures of the screen: with VPC_FRAMES_DIR set, a PNG of the screen is
// written a moment after each change of the cue in the shared record of the running part (found on
// the part's command line), named by sequence number, order, row and cue.
#include <cstdint>
#include <string>
#include <vector>

namespace machine {

void AttachFrameDumps();
// Called when a child program starts: notes the shared record its handshake names, if any.
void WatchChildArguments(const std::vector<std::string>& args);

}  // namespace machine
