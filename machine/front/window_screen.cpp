#include "machine/front/window_screen.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "machine/bios_data.h"
#include "machine/front/front_settings.h"
#include "machine/front/window_keys.h"
#include "machine/front/window_place.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/run_settings.h"
#include "machine/screen_frames.h"
#include "machine/signal_steps.h"
#include "machine/text_font.h"
#include "machine/vga.h"

namespace machine {
namespace {

constexpr int kStartWidth = 960;
constexpr int kStartHeight = 720;
constexpr uint32_t kFrameMs = 16;
constexpr uint8_t kCursorHidden = 0x20;  // in the cursor's start line

// Never destroyed: a process that Xlib ends when the display goes away must not stop on a
// joinable thread.
std::thread* drawer = nullptr;

// The window's life. The main line, the drawing thread, Xlib's error handlers and the interrupt
// signal's step move it on, each by one atomic step (a signal handler can take no lock).
enum class WindowLife {
  kShowingRun,    // the program runs: the window shows its screen and takes its keys
  kClosedByHand,  // the close button was pressed while it ran: the run is interrupted, nothing kept
  kStopping,      // the program has ended and the window is not kept: the drawing stops
  kKept,          // the program has ended: the window shows its last screen until a key
  kKeptClosed,    // a key, the close button or an interrupt ended the kept window
  kDone,          // the drawing thread has destroyed the window and finished
  kLost,          // the window went away under us (destroyed by another client, or the X server
                  // gone): nothing may touch it again, and the run ends as when it is interrupted
};
std::atomic<WindowLife> life{WindowLife::kShowingRun};

bool Moves(WindowLife from, WindowLife to) {
  return life.compare_exchange_strong(from, to);
}
bool RunOver(WindowLife now) {
  return now == WindowLife::kKept || now == WindowLife::kKeptClosed;
}
bool Drawing(WindowLife now) {
  return now == WindowLife::kShowingRun || now == WindowLife::kClosedByHand ||
         now == WindowLife::kKept;
}
// The X window that shows ours now (SDL makes a new one when it changes how it draws).
std::atomic<Window> x_window{0};

void FillCell(ScreenImage& image, int column, int row, int first_line, int last_line, Rgb colour) {
  for (int y = first_line; y <= last_line; ++y) {
    uint8_t* p =
        &image.rgb[(size_t(row * kGlyphHeight + y) * image.width + column * kGlyphWidth) * 3];
    for (int x = 0; x < kGlyphWidth; ++x, p += 3) {
      p[0] = colour.r;
      p[1] = colour.g;
      p[2] = colour.b;
    }
  }
}

void ShowBlinking(ScreenImage& image, const ScreenFrame& shown) {
  const uint64_t frame = shown.number;
  bool characters_on = frame / 16 % 2 == 0;
  bool cursor_on = frame / 8 % 2 == 0;
  auto attribute_at = [&](int column, int row) {
    return shown.video_memory[uint32_t(row * kTextColumns + column) * 2 + 1];
  };
  if (!characters_on) {
    for (int row = 0; row < kTextRows; ++row)
      for (int column = 0; column < kTextColumns; ++column) {
        uint8_t attribute = attribute_at(column, row);
        if (attribute & 0x80)
          FillCell(image, column, row, 0, kGlyphHeight - 1, TextBackground(shown.vga, attribute));
      }
  }
  int column = shown.cursor_column, row = shown.cursor_row;
  uint8_t start = shown.cursor_start_line, end = shown.cursor_end_line;
  if (!cursor_on || (start & kCursorHidden) || column >= kTextColumns || row >= kTextRows) return;
  if (start == 0 && end == 0) {  // no shape set: the mode's underline
    start = 14;
    end = 15;
  }
  FillCell(image, column, row, start & 15, end & 15,
           TextForeground(shown.vga, attribute_at(column, row)));
}

// The frame the window shows now: while the run goes on, the one whose sound is heard now (kept
// by the machine, screen_frames.h); afterwards the screen as it is, blinking on by the host's clock.
// Gives when to look again.
int64_t FrameToDraw(ScreenFrame& frame) {
  const int64_t now = MonotonicNs();
  if (RunOver(life.load())) {
    TakeScreenFrame(uint64_t(now) * 70 / 1000000000, frame);
    return now + int64_t(kFrameMs) * 1000000;
  }
  const int64_t next = FrameToDraw(now, frame);
  if (frame.vga.mode == 0x13 || !PacingStarted()) return next;
  // Text blinks every 8 frames.
  return std::min(next, HostTimeToShow(frame.number / 8 * 8 + 8, SoundDelayNs()));
}

// Losing the window interrupts the run (as the close button does) or ends the kept window.
void LoseWindow() {
  const WindowLife before = life.exchange(WindowLife::kLost);
  if (before == WindowLife::kLost || RunOver(before)) return;
  CloseWindowKeyboard();
  kill(getpid(), SIGINT);  // the orderly end of an interrupted run
}

// Xlib reports errors on the drawing thread, inside whatever call met them. An error about our
// window means it is gone (destroyed by another client before its DestroyNotify reached us);
// others (one about a window SDL has just replaced, say) are noted and passed over. Only flags
// are touched: the handler returns into Xlib, whose state is intact.
int OnXError(Display*, XErrorEvent* error) {
  bool about_window = error->error_code == BadWindow || error->error_code == BadDrawable;
  if (about_window && error->resourceid == x_window.load()) {
    LoseWindow();
  } else {
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
      Report("an X error passed over (code " + std::to_string(error->error_code) + ")");
  }
  return 0;
}

// The X server is gone. Xlib ends the process when this returns, so it never does: the drawing
// thread parks here for good, and the main line ends the run in order (finished recording,
// report, exit 130) and ends the process with the thread still parked.
int OnXConnectionLost(Display*) {
  LoseWindow();
  for (;;) pause();
}

// Returns whether the window is an X window.
bool NoteXWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  x_window.store(info.info.x11.window);
  return true;
}

void CatchXErrors(SDL_Window* window) {
  if (!NoteXWindow(window)) return;
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXConnectionLost);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // to see the window's DestroyNotify
}

bool DestroyedBySomeoneElse(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  return x.type == DestroyNotify && x.xdestroywindow.window == x_window.load();
}

// A key or the close button: during the run they go to the program, afterwards they close the
// kept window.
void HandleEvent(const SDL_Event& event) {
  if (DestroyedBySomeoneElse(event)) {
    LoseWindow();
    return;
  }
  bool close = event.type == SDL_QUIT ||
               (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
  if (RunOver(life.load())) {
    if (close || event.type == SDL_KEYDOWN) Moves(WindowLife::kKept, WindowLife::kKeptClosed);
    return;
  }
  if (close) {
    Moves(WindowLife::kShowingRun, WindowLife::kClosedByHand);  // nothing to keep afterwards
    CloseWindowKeyboard();
    kill(getpid(), SIGINT);  // the orderly end of an interrupted run
    return;
  }
  if (event.type != SDL_KEYDOWN) return;
  SDL_Keymod mod = SDL_Keymod(event.key.keysym.mod);
  // Alt+Enter is the window's own (the programs never see it): full screen and back, the picture
  // kept 4:3 and centred on black.
  if ((mod & KMOD_ALT) && event.key.keysym.scancode == SDL_SCANCODE_RETURN) {
    if (SDL_Window* window = SDL_GetWindowFromID(event.key.windowID)) {
      const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
      SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      NoteWindowFullScreen(!full);
    }
    return;
  }
  KeyModifiers modifiers{(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0};
  // The jump keys are the window's own too (a key held down jumps once).
  if (const WindowJump jump = WindowJumpForKey(event.key.keysym.scancode, modifiers);
      jump != WindowJump::kNone) {
    if (!event.key.repeat) AskWindowJump(jump);
    return;
  }
  if (uint16_t key = BiosKeyForScancode(event.key.keysym.scancode, modifiers)) QueueWindowKey(key);
}

// Drawn straight into the window's surface when it has our pixel format, else into a surface of
// our own, then copied to the window's in whatever format it has. A picture that has not changed
// since the last drawing is not drawn again, unless the window asked for it (an event came).
void Draw(SDL_Window* window, SDL_Surface*& canvas, ScreenImage& shown, const ScreenFrame& frame,
          bool asked) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface || !Shown()) return;  // a run started later draws from its start on
  ScreenImage picture = ShownScreen(frame);
  if (!asked && picture == shown) return;
  SDL_Surface* target = surface;
  if (surface->format->format != SDL_PIXELFORMAT_RGB888) {
    if (!canvas || canvas->w != surface->w || canvas->h != surface->h) {
      SDL_FreeSurface(canvas);
      canvas =
          SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
      if (!canvas) return;
    }
    target = canvas;
  }
  SDL_LockSurface(target);
  ScaleIntoWindow(picture, PictureRectFor(target->w, target->h), target->w, target->h,
                  static_cast<uint32_t*>(target->pixels), target->pitch / 4);
  SDL_UnlockSurface(target);
  if (target != surface) SDL_BlitSurface(canvas, nullptr, surface, nullptr);
  SDL_UpdateWindowSurface(window);
  shown = std::move(picture);
}

// Sleeps in SDL's wait for an event until the next frame to show (or an event) is due. Every
// frame that changed is drawn: the demo moves at the VGA's 70 frames a second, and halving that
// to save wake-ups would be seen.
void DrawLoop(SDL_Window* window) {
  SDL_Surface* canvas = nullptr;
  ScreenImage shown;
  auto frame = std::make_unique<ScreenFrame>();
  int64_t next_look = 0;
  while (Drawing(life.load())) {
    SDL_Event event;
    bool asked = false;
    const int64_t wait_ms = std::clamp<int64_t>((next_look - MonotonicNs() + 999999) / 1000000, 0, 100);
    bool have = wait_ms ? SDL_WaitEventTimeout(&event, int(wait_ms)) : SDL_PollEvent(&event);
    while (have && life.load() != WindowLife::kLost) {
      HandleEvent(event);
      asked = asked || event.type == SDL_WINDOWEVENT;
      have = SDL_PollEvent(&event);
    }
    // A lost window's canvas stays: freeing it is not worth a risk.
    if (life.load() == WindowLife::kLost) return;
    if (std::string title; TakeWindowTitle(title)) SDL_SetWindowTitle(window, title.c_str());
    if (!asked && MonotonicNs() < next_look) continue;  // a key or a mouse move: nothing to draw
    next_look = FrameToDraw(*frame);
    Draw(window, canvas, shown, *frame, asked);
    NoteXWindow(window);
  }
  SDL_FreeSurface(canvas);
}

void RunWindow(std::promise<bool>* opened) {
  // The picture is drawn in software: its window surface goes to the X server as it is, not
  // through an OpenGL texture (without a GPU, a software OpenGL cost more than all the rest).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    opened->set_value(false);
    return;
  }
  const bool full = Setting("VPC_FULLSCREEN") == "1";
  NoteWindowFullScreen(full);
  SDL_Window* window =
      SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kStartWidth,
                       kStartHeight,
                       SDL_WINDOW_RESIZABLE | (full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
  if (!window) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    opened->set_value(false);
    return;
  }
  CatchXErrors(window);
  opened->set_value(true);
  DrawLoop(window);
  // No call of SDL's may meet the lost window or connection.
  if (life.load() != WindowLife::kLost) {
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  for (WindowLife now = life.load(); now != WindowLife::kLost;)
    if (life.compare_exchange_weak(now, WindowLife::kDone)) break;
}

// The interrupt signal's step once the program has ended (it may come just before the window is
// kept: then there is nothing to keep).
void CloseKeptWindow() {
  if (!Moves(WindowLife::kKept, WindowLife::kKeptClosed))
    Moves(WindowLife::kShowingRun, WindowLife::kClosedByHand);
}

}  // namespace

PictureRect PictureRectFor(int window_width, int window_height) {
  int width = window_width, height = window_width * 3 / 4;
  if (height > window_height) {
    height = window_height;
    width = window_height * 4 / 3;
  }
  return PictureRect{(window_width - width) / 2, (window_height - height) / 2, width, height};
}

ScreenImage ShownScreen(const ScreenFrame& frame) {
  ScreenImage image = RenderFrame(frame);
  if (frame.vga.mode != 0x13) ShowBlinking(image, frame);
  return image;
}

ScreenImage ShownScreen(uint64_t frame) {
  auto now = std::make_unique<ScreenFrame>();
  TakeScreenFrame(frame, *now);
  return ShownScreen(*now);
}

// Each source column's pixel offset is worked out once, a source row's colours are packed once,
// and a window row that shows the same source row as the one above is a copy of it: at 70 frames
// a second, the per-pixel division and colour packing cost more than the rest of the live run.
void ScaleIntoWindow(const ScreenImage& picture, PictureRect rect, int width, int height,
                     uint32_t* pixels, int pitch_pixels) {
  const int left = std::clamp(rect.x, 0, width), right = std::clamp(rect.x + rect.width, 0, width);
  std::vector<int> source_x(size_t(std::max(right - left, 0)));
  for (int x = left; x < right; ++x)
    source_x[size_t(x - left)] = (x - rect.x) * picture.width / rect.width;
  std::vector<uint32_t> packed(size_t(std::max(picture.width, 0)));
  const uint32_t* previous = nullptr;
  int previous_source_y = -1;
  for (int y = 0; y < height; ++y) {
    uint32_t* out = pixels + size_t(y) * pitch_pixels;
    if (y < rect.y || y >= rect.y + rect.height) {
      std::fill(out, out + width, 0u);
      continue;
    }
    const int source_y = (y - rect.y) * picture.height / std::max(rect.height, 1);
    if (previous && source_y == previous_source_y) {
      std::copy(previous, previous + width, out);
      continue;
    }
    std::fill(out, out + left, 0u);
    std::fill(out + right, out + width, 0u);
    const uint8_t* p = picture.rgb.data() + size_t(source_y) * picture.width * 3;
    for (uint32_t& pixel : packed) {
      pixel = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      p += 3;
    }
    for (int x = left; x < right; ++x) out[x] = packed[size_t(source_x[size_t(x - left)])];
    previous = out;
    previous_source_y = source_y;
  }
}

bool StartWindowScreen() {
  if (drawer) return true;
  Vga();  // the drawing thread must find the VGA's state without creating anything
  life.store(WindowLife::kShowingRun);
  std::promise<bool> opened;
  std::future<bool> result = opened.get_future();
  drawer = new std::thread(RunWindow, &opened);
  if (result.get()) {
    UseWindowKeyboard();
    return true;
  }
  drawer->join();
  delete drawer;
  drawer = nullptr;
  return false;
}

void StopWindowScreen() {
  if (!drawer) return;
  const bool keep = KeepWindowAfterRun();
  // The program has ended: an interrupt signal now closes the kept window as a key does.
  if (keep) SetInterruptSignalStep(CloseKeptWindow);
  if (!Moves(WindowLife::kShowingRun, keep ? WindowLife::kKept : WindowLife::kStopping))
    Moves(WindowLife::kClosedByHand, keep ? WindowLife::kKeptClosed : WindowLife::kStopping);
  // A lost window's thread may be parked in Xlib for good (also while a kept window waits for
  // its key): the process ends around it.
  while (life.load() != WindowLife::kDone && life.load() != WindowLife::kLost) SDL_Delay(kFrameMs);
  if (life.load() == WindowLife::kLost) {
    drawer->detach();
  } else {
    drawer->join();
  }
  delete drawer;
  drawer = nullptr;
}

}  // namespace machine
