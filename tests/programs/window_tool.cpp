// What a person sees in a window of the X server, for the window test:
//   window_tool grab WINDOW SHOT.ppm        keeps what the window shows now
//   window_tool compare SHOT.ppm PICTURE.png  compares it with the picture of the screen, which
//       the window must show 4:3, as large as fits, centred, black around it. In a text picture
//       (640 x 400) the text cursor may differ: mismatches confined to the two lowest lines of one
//       character cell are allowed. Exit 0 when they agree.
//   window_tool close WINDOW                asks the window to close, as a window manager does
//       when its close button is pressed (WM_DELETE_WINDOW).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/png_reader/png_reader.h"

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

int Close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  return 0;
}

struct Shot {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Rgb At(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return Rgb{p[0], p[1], p[2]};
  }
};

int Grab(Display* display, Window window, const char* path) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 2;
  XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                            unsigned(attributes.height), AllPlanes, ZPixmap);
  if (!image) {
    fprintf(stderr, "cannot read the window\n");
    return 2;
  }
  FILE* out = fopen(path, "wb");
  if (!out) return 2;
  fprintf(out, "P6\n%d %d\n255\n", attributes.width, attributes.height);
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      unsigned long p = XGetPixel(image, x, y);
      uint8_t rgb[3] = {uint8_t((p & image->red_mask) >> 16), uint8_t((p & image->green_mask) >> 8),
                        uint8_t(p & image->blue_mask)};
      fwrite(rgb, 1, 3, out);
    }
  }
  fclose(out);
  XDestroyImage(image);
  return 0;
}

bool ReadShot(const char* path, Shot& shot) {
  FILE* in = fopen(path, "rb");
  if (!in) return false;
  int max = 0;
  bool ok = fscanf(in, "P6 %d %d %d", &shot.width, &shot.height, &max) == 3 && max == 255 &&
            fgetc(in) != EOF;
  if (ok) {
    shot.rgb.resize(size_t(shot.width) * shot.height * 3);
    ok = fread(shot.rgb.data(), 1, shot.rgb.size(), in) == shot.rgb.size();
  }
  fclose(in);
  return ok;
}

int Compare(const char* shot_path, const char* png_path) {
  Shot shot;
  if (!ReadShot(shot_path, shot)) {
    fprintf(stderr, "cannot read %s\n", shot_path);
    return 2;
  }
  png_reader::Picture picture = png_reader::ReadPng(png_path);
  if (!picture.ok) {
    fprintf(stderr, "cannot read %s: %s\n", png_path, picture.error.c_str());
    return 2;
  }
  int width = shot.width, height = shot.height;
  // The 4:3 picture, as large as fits, centred.
  int pw = width, ph = width * 3 / 4;
  if (ph > height) {
    ph = height;
    pw = height * 4 / 3;
  }
  int px = (width - pw) / 2, py = (height - ph) / 2;
  bool text = picture.width == 640 && picture.height == 400;
  long mismatches = 0, bar_mismatches = 0;
  std::set<std::pair<int, int>> cells;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Rgb shown = shot.At(x, y);
      if (x < px || x >= px + pw || y < py || y >= py + ph) {
        bar_mismatches += !(shown == Rgb{0, 0, 0});
        continue;
      }
      // The picture's pixel under this window pixel (nearest).
      int sx = (x - px) * picture.width / pw, sy = (y - py) * picture.height / ph;
      const uint8_t* q = &picture.rgb[(size_t(sy) * picture.width + sx) * 3];
      if (shown == Rgb{q[0], q[1], q[2]}) continue;
      if (text && sy % 16 >= 14) {
        cells.insert({sx / 8, sy / 16});
        continue;
      }
      if (++mismatches <= 5)
        fprintf(stderr, "window %d,%d shows %d,%d,%d; the picture's %d,%d is %d,%d,%d\n", x, y,
                shown.r, shown.g, shown.b, sx, sy, q[0], q[1], q[2]);
    }
  }
  printf(
      "window %dx%d, picture %dx%d at %d,%d: %ld pixels differ, %ld outside the picture not "
      "black, %zu cursor cells\n",
      width, height, pw, ph, px, py, mismatches, bar_mismatches, cells.size());
  return mismatches == 0 && bar_mismatches == 0 && cells.size() <= 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "compare") == 0) return Compare(argv[2], argv[3]);
  bool grab = argc == 4 && strcmp(argv[1], "grab") == 0;
  bool close = argc == 3 && strcmp(argv[1], "close") == 0;
  if (!grab && !close) {
    fprintf(stderr,
            "usage: window_tool grab WINDOW SHOT.ppm | compare SHOT.ppm PICTURE.png | "
            "close WINDOW\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    fprintf(stderr, "no X display\n");
    return 2;
  }
  Window window = Window(strtoul(argv[2], nullptr, 0));
  int result = grab ? Grab(display, window, argv[3]) : Close(display, window);
  XCloseDisplay(display);
  return result;
}
