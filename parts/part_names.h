#pragma once
// The six parts in the order the launcher runs them (part N is N.EXE), each named after its
// effect: the parts' own help says it, and the host launcher titles the video's chapters with it.
namespace parts {

constexpr int kParts = 6;
constexpr const char* kPartNames[kParts] = {"Plasma", "Starfield",  "Tunnel",
                                            "Fire",   "Rotozoomer", "Scroller"};

}  // namespace parts
