#pragma once
// What the window says of where the run is, and what its own jump keys ask of the run. The run's
// first program (its observers) sets the place and takes the jumps; the window's drawing thread
// asks for jumps and shows the title. Any thread may call these.
#include <string>

#include "machine/front/window_keys.h"

namespace machine {

// The window's own keys, which the programs never see: Ctrl+Right the next part, Ctrl+Left the
// previous part (or the start of this one), Ctrl+Home the first part.
enum class WindowJump { kNone, kNextPart, kPreviousPart, kFirstPart };
// The jump a key asks for; kNone for every other key (which goes to the programs).
WindowJump WindowJumpForKey(int sdl_scancode, KeyModifiers modifiers);
void AskWindowJump(WindowJump jump);
// The jump asked for since the last call, if any.
WindowJump TakeWindowJump();

// The title shown before anything is known of where the run is.
constexpr const char* kWindowTitle = "virtual PC";
// Where the run is now (the title becomes "virtual PC - " and it).
void SetWindowPlace(const std::string& place);
// The title to show, when it has changed since the last call and the last change shown is at
// least kTitleEveryMs old (a title is not redrawn every frame).
constexpr int kTitleEveryMs = 250;
bool TakeWindowTitle(std::string& title);

// Whether the window is full screen now (Alt+Enter, --fullscreen): a run started anew keeps it.
void NoteWindowFullScreen(bool full);
bool WindowFullScreen();

}  // namespace machine
