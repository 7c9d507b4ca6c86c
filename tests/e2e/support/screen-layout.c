// Screen layouts for the end-to-end tests, made as a desktop's panels make them:
// dock windows that reserve screen edges (struts), which the window manager takes
// out of _NET_WORKAREA.
//   screen-layout panel EDGE:SIZE ...
//     prints "screen W H", maps one dock window per edge, prints "panel" once all
//     are mapped and "workarea X Y W H" for every _NET_WORKAREA value it sees
//     (the first one at start), until it is killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

static void print_workarea(Display* d, Window root, Atom workarea) {
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = NULL;
  if (XGetWindowProperty(d, root, workarea, 0, 4, False, XA_CARDINAL, &type, &format, &n, &after,
                         &data) == Success &&
      data != NULL && n >= 4 && format == 32) {
    long* v = (long*)data;
    printf("workarea %ld %ld %ld %ld\n", v[0], v[1], v[2], v[3]);
    fflush(stdout);
  }
  if (data != NULL) XFree(data);
}

static int panel(Display* d, int argc, char** argv) {
  int screen = DefaultScreen(d);
  Window root = RootWindow(d, screen);
  int sw = DisplayWidth(d, screen), sh = DisplayHeight(d, screen);
  Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
  Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
  Atom strut = XInternAtom(d, "_NET_WM_STRUT", False);
  Atom partial = XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False);
  Atom workarea = XInternAtom(d, "_NET_WORKAREA", False);
  printf("screen %d %d\n", sw, sh);
  fflush(stdout);
  // Before any window exists, so that no change of the work area is missed.
  XSelectInput(d, root, PropertyChangeMask);
  int pending = 0;
  for (int i = 0; i < argc; i++) {
    char edge[16];
    int size = 0;
    if (sscanf(argv[i], "%15[a-z]:%d", edge, &size) != 2 || size <= 0) {
      fprintf(stderr, "bad panel %s\n", argv[i]);
      return 2;
    }
    // left, right, top, bottom, then the first and last pixel of each edge's span:
    // the whole edge.
    long s[12] = {0};
    int x = 0, y = 0, w = sw, h = sh;
    int start = 0, end = (strcmp(edge, "top") == 0 || strcmp(edge, "bottom") == 0 ? sw : sh) - 1;
    if (strcmp(edge, "bottom") == 0) {
      s[3] = size, s[10] = start, s[11] = end;
      x = start, y = sh - size, w = end - start + 1, h = size;
    } else if (strcmp(edge, "top") == 0) {
      s[2] = size, s[8] = start, s[9] = end;
      x = start, y = 0, w = end - start + 1, h = size;
    } else if (strcmp(edge, "right") == 0) {
      s[1] = size, s[6] = start, s[7] = end;
      x = sw - size, y = start, w = size, h = end - start + 1;
    } else if (strcmp(edge, "left") == 0) {
      s[0] = size, s[4] = start, s[5] = end;
      x = 0, y = start, w = size, h = end - start + 1;
    } else {
      fprintf(stderr, "bad edge %s\n", edge);
      return 2;
    }
    XSetWindowAttributes a;
    a.background_pixel = 0x334155;
    a.event_mask = StructureNotifyMask;
    Window win = XCreateWindow(d, root, x, y, (unsigned)w, (unsigned)h, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &a);
    XStoreName(d, win, "qv-test-panel");
    // Where we ask for it, not where the window manager would place a new window.
    XSizeHints hints;
    memset(&hints, 0, sizeof hints);
    hints.flags = USPosition | PPosition | PMinSize | PMaxSize;
    hints.x = x, hints.y = y;
    hints.min_width = hints.max_width = w;
    hints.min_height = hints.max_height = h;
    XSetWMNormalHints(d, win, &hints);
    XChangeProperty(d, win, type, XA_ATOM, 32, PropModeReplace, (unsigned char*)&dock, 1);
    XChangeProperty(d, win, partial, XA_CARDINAL, 32, PropModeReplace, (unsigned char*)s, 12);
    XChangeProperty(d, win, strut, XA_CARDINAL, 32, PropModeReplace, (unsigned char*)s, 4);
    XMapWindow(d, win);
    pending++;
  }
  print_workarea(d, root, workarea);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MapNotify && pending > 0 && --pending == 0) {
      printf("panel\n");
      fflush(stdout);
    } else if (e.type == PropertyNotify && e.xproperty.window == root &&
               e.xproperty.atom == workarea) {
      print_workarea(d, root, workarea);
    }
  }
}

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(NULL);
  if (d == NULL) {
    fprintf(stderr, "cannot open display\n");
    return 1;
  }
  if (argc >= 2 && strcmp(argv[1], "panel") == 0) return panel(d, argc - 2, argv + 2);
  fprintf(stderr, "usage: screen-layout panel EDGE:SIZE...\n");
  return 2;
}
