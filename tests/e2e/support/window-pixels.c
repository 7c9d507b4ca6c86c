// A window's own pixels, alpha included, each time it is drawn: what a compositing
// desktop blends onto whatever lies beneath it. The X server keeps a window of an
// alpha visual in a pixmap of its own, so its pixels are there even with nothing
// compositing the screen.
//   window-pixels WINDOW FILE
//     writes the window's pixels to FILE at start and after every drawing into it,
//     each time printing "frame N" once FILE holds them, until it is killed; prints
//     "gone" and ends when the window is destroyed.
// FILE: "W H\n", then W * H pixels of 4 bytes, R G B A, rows top to bottom, the
// colours premultiplied by alpha as the window holds them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int gone = 0;

static int on_error(Display* d, XErrorEvent* e) {
  (void)d;
  if (e->error_code == BadWindow || e->error_code == BadDrawable || e->error_code == BadMatch) {
    gone = 1;
  }
  return 0;
}

static unsigned channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!(mask & 1)) {
    mask >>= 1;
    shift++;
  }
  return (unsigned)(((pixel >> shift) & mask) * 255 / mask);
}

// Writes FILE through a temporary file, so a reader never sees half a frame.
static int write_frame(Display* d, Window w, const char* file) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || gone) return 0;
  XImage* image = XGetImage(d, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
  XSync(d, False);
  if (image == NULL || gone) return 0;
  // The bits of a depth-32 pixel that are not colour are its alpha.
  unsigned long colour = image->red_mask | image->green_mask | image->blue_mask;
  unsigned long alpha = a.depth == 32 ? 0xffffffffUL & ~colour : 0;
  size_t n = (size_t)a.width * (size_t)a.height;
  unsigned char* out = malloc(n * 4);
  if (out == NULL) return 0;
  for (int y = 0; y < a.height; y++) {
    for (int x = 0; x < a.width; x++) {
      unsigned long p = XGetPixel(image, x, y);
      unsigned char* o = out + ((size_t)y * (size_t)a.width + (size_t)x) * 4;
      o[0] = (unsigned char)channel(p, image->red_mask);
      o[1] = (unsigned char)channel(p, image->green_mask);
      o[2] = (unsigned char)channel(p, image->blue_mask);
      o[3] = alpha ? (unsigned char)channel(p, alpha) : 255;
    }
  }
  XDestroyImage(image);
  char tmp[4096];
  snprintf(tmp, sizeof tmp, "%s.part", file);
  FILE* f = fopen(tmp, "wb");
  int ok = f != NULL;
  if (ok) {
    fprintf(f, "%d %d\n", a.width, a.height);
    ok = fwrite(out, 4, n, f) == n;
    ok = fclose(f) == 0 && ok;
  }
  free(out);
  return ok && rename(tmp, file) == 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: window-pixels WINDOW FILE\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (d == NULL) {
    fprintf(stderr, "cannot open display\n");
    return 1;
  }
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(d, &damage_event, &damage_error)) {
    fprintf(stderr, "no DAMAGE extension\n");
    return 1;
  }
  XSetErrorHandler(on_error);
  Window w = (Window)strtoul(argv[1], NULL, 0);
  XSelectInput(d, w, StructureNotifyMask);
  // Drawing after this point is reported; what came before is in the first frame.
  Damage damage = XDamageCreate(d, w, XDamageReportNonEmpty);
  XSync(d, False);
  unsigned long frame = 0;
  for (;;) {
    if (gone) {
      printf("gone\n");
      fflush(stdout);
      return 0;
    }
    XDamageSubtract(d, damage, None, None);
    if (write_frame(d, w, argv[2])) {
      printf("frame %lu\n", ++frame);
      fflush(stdout);
    }
    // Every drawing queued by now is in the frame just read.
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == DestroyNotify) gone = 1;
    while (XPending(d) > 0) {
      XNextEvent(d, &e);
      if (e.type == DestroyNotify) gone = 1;
    }
  }
}
