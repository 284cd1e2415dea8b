#include "machine/front/window_place.h"

#include <SDL_scancode.h>

#include <atomic>
#include <mutex>

#include "machine/clock.h"

namespace machine {
namespace {

std::atomic<WindowJump> asked_jump{WindowJump::kNone};
std::atomic<bool> full_screen{false};

std::mutex place_lock;
std::string place;            // under place_lock
bool place_changed = false;   // under place_lock
int64_t title_shown_ns = 0;   // the drawing thread's own

}  // namespace

WindowJump WindowJumpForKey(int sdl_scancode, KeyModifiers modifiers) {
  if (!modifiers.ctrl || modifiers.alt || modifiers.shift) return WindowJump::kNone;
  switch (sdl_scancode) {
    case SDL_SCANCODE_RIGHT:
      return WindowJump::kNextPart;
    case SDL_SCANCODE_LEFT:
      return WindowJump::kPreviousPart;
    case SDL_SCANCODE_HOME:
      return WindowJump::kFirstPart;
    default:
      return WindowJump::kNone;
  }
}

void AskWindowJump(WindowJump jump) {
  asked_jump.store(jump);
}

WindowJump TakeWindowJump() {
  if (asked_jump.load(std::memory_order_relaxed) == WindowJump::kNone) return WindowJump::kNone;
  return asked_jump.exchange(WindowJump::kNone);
}

void SetWindowPlace(const std::string& now) {
  std::lock_guard<std::mutex> hold(place_lock);
  if (now == place) return;
  place = now;
  place_changed = true;
}

bool TakeWindowTitle(std::string& title) {
  const int64_t now = MonotonicNs();
  if (now - title_shown_ns < int64_t(kTitleEveryMs) * 1000000) return false;
  std::lock_guard<std::mutex> hold(place_lock);
  if (!place_changed) return false;
  place_changed = false;
  title_shown_ns = now;
  title = place.empty() ? kWindowTitle : std::string(kWindowTitle) + " - " + place;
  return true;
}

void NoteWindowFullScreen(bool full) {
  full_screen.store(full);
}

bool WindowFullScreen() {
  return full_screen.load();
}

}  // namespace machine
