/* A drag source for the drop tests: one window with two sources, a file (its URI)
 * and a link (as a URI list, a Netscape URL and text), dragged with the real pointer
 * over XDND. It reports on stdout, one line each:
 *   ready <source> <x> <y> <width> <height>   where a source is on the screen
 *   begin <source>                            a drag started
 *   action <none|copy|move|link|ask>          what the target would do now, when it changes
 *   sent <source> <target>                    the target took the data as <target>
 *   end <source> <ok|failed>                  the drag is over
 * Usage: drag-source FILE-URI LINK-URL
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

enum { TARGET_URI_LIST, TARGET_NETSCAPE_URL, TARGET_TEXT };

/* Both point into argv, which lives as long as the process, so nothing is copied or freed. */
static const char* file_uri;
static const char* link_url;

static const char* name_of(GtkWidget* source) {
  return g_object_get_data(G_OBJECT(source), "qv-name");
}

/* Declared separately because GCC does not accept this attribute on a function definition. It lets
   the compiler check the arguments against the format. */
static void say(const char* format, ...) G_GNUC_PRINTF(1, 2);
static void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  putchar('\n');
  /* Stdout is fully buffered when it is a pipe, so without the flush a reader waiting for a line
     would not see it in time. */
  fflush(stdout);
}

/* Expects a single action. The GDK actions are bit flags, so zero or a combination of several
   matches no case and is reported as "none". */
static const char* action_name(GdkDragAction action) {
  switch (action) {
    case GDK_ACTION_COPY:
      return "copy";
    case GDK_ACTION_MOVE:
      return "move";
    case GDK_ACTION_LINK:
      return "link";
    case GDK_ACTION_ASK:
      return "ask";
    default:
      return "none";
  }
}

static void on_action_changed(GdkDragContext* context, GdkDragAction action, gpointer data) {
  (void)context;
  (void)data;
  say("action %s", action_name(action));
}

static void on_begin(GtkWidget* source, GdkDragContext* context, gpointer data) {
  (void)data;
  /* Each drag has a context of its own, so the handler is connected again at every start. */
  g_signal_connect(context, "action-changed", G_CALLBACK(on_action_changed), NULL);
  say("begin %s", name_of(source));
}

/* Carries the result from on_failed to on_end: GTK emits drag-failed before drag-end, and emits no
   drag-failed at all for a drag that succeeds. */
static gboolean failed;

static gboolean on_failed(GtkWidget* source, GdkDragContext* context, GtkDragResult result,
                          gpointer data) {
  (void)source;
  (void)context;
  (void)result;
  (void)data;
  failed = TRUE;
  return TRUE; /* no animation back to the source */
}

static void on_end(GtkWidget* source, GdkDragContext* context, gpointer data) {
  (void)context;
  (void)data;
  say("end %s %s", name_of(source), failed ? "failed" : "ok");
  /* Cleared for the next drag, which would otherwise be reported as failed even after a good drop. */
  failed = FALSE;
}

/* Called when the target asks for the data. The info argument is the number given in the chosen
   entry of link_targets, so both text targets arrive as TARGET_TEXT; the "sent" line names the
   actual target atom and so tells them apart. */
static void on_get(GtkWidget* source, GdkDragContext* context, GtkSelectionData* selection,
                   guint info, guint time, gpointer data) {
  (void)context;
  (void)time;
  (void)data;
  gboolean file = strcmp(name_of(source), "file") == 0;
  const char* uri = file ? file_uri : link_url;
  gchar* text = NULL;
  if (info == TARGET_URI_LIST) {
    /* GTK expects a NULL-terminated array. The cast only drops const. */
    gchar* uris[] = {(gchar*)uri, NULL};
    gtk_selection_data_set_uris(selection, uris);
  } else if (info == TARGET_NETSCAPE_URL) {
    /* This format is a URL and a title on separate lines, and the URL serves as both. A URL of 10
       bytes gives 21 bytes, sent without the terminating zero. */
    text = g_strdup_printf("%s\n%s", uri, uri);
    gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                           (const guchar*)text, (gint)strlen(text));
  } else {
    gtk_selection_data_set_text(selection, uri, -1);
  }
  /* Still NULL for the other two formats, which g_free accepts. */
  g_free(text);
  gchar* target = gdk_atom_name(gtk_selection_data_get_target(selection));
  say("sent %s %s", name_of(source), target);
  g_free(target);
}

/* Reports positions only once the window is mapped, because its place on the screen is not settled
   before. Each position is the window's origin plus the source's offset within it: with the origin
   at 960,80 and a first source 80 high, the 8 pixel spacing puts the second at y 168. */
static gboolean on_mapped(GtkWidget* window, GdkEvent* event, gpointer data) {
  (void)event;
  GtkWidget** sources = data;
  int origin_x = 0, origin_y = 0;
  gdk_window_get_origin(gtk_widget_get_window(window), &origin_x, &origin_y);
  for (int i = 0; i < 2; ++i) {
    GtkAllocation box;
    int x = 0, y = 0;
    gtk_widget_get_allocation(sources[i], &box);
    gtk_widget_translate_coordinates(sources[i], window, 0, 0, &x, &y);
    say("ready %s %d %d %d %d", name_of(sources[i]), origin_x + x, origin_y + y, box.width,
        box.height);
  }
  return FALSE;
}

static GtkWidget* make_source(const char* name, const char* label, gboolean with_link_targets) {
  /* A label has no window of its own to receive button presses, so an event box around it acts as
     the source. */
  GtkWidget* box = gtk_event_box_new();
  GtkWidget* text = gtk_label_new(label);
  gtk_container_add(GTK_CONTAINER(box), text);
  gtk_widget_set_size_request(box, 200, 80);
  /* Only the pointer is stored, so the name must outlive the widget; main passes string literals. */
  g_object_set_data(G_OBJECT(box), "qv-name", (gpointer)name);
  GtkTargetEntry link_targets[] = {
      {"text/uri-list", 0, TARGET_URI_LIST},
      {"_NETSCAPE_URL", 0, TARGET_NETSCAPE_URL},
      {"text/plain;charset=utf-8", 0, TARGET_TEXT},
      {"UTF8_STRING", 0, TARGET_TEXT},
  };
  /* The file source offers just the first entry, text/uri-list, while the link offers all four.
     GTK copies the entries, so the array may live on the stack. */
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, link_targets, with_link_targets ? 4 : 1,
                      GDK_ACTION_COPY | GDK_ACTION_LINK);
  g_signal_connect(box, "drag-begin", G_CALLBACK(on_begin), NULL);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_get), NULL);
  g_signal_connect(box, "drag-failed", G_CALLBACK(on_failed), NULL);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_end), NULL);
  return box;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s FILE-URI LINK-URL\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  file_uri = argv[1];
  link_url = argv[2];
  static GtkWidget* sources[2];
  sources[0] = make_source("file", "Archivo", FALSE);
  sources[1] = make_source("link", "Enlace", TRUE);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Origen de arrastre");
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_box_pack_start(GTK_BOX(column), sources[0], FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), sources[1], FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), column);
  /* Only a request, which the window manager may change. Tests should rely on the "ready" lines
     for the real position. */
  gtk_window_move(GTK_WINDOW(window), 960, 80);
  /* Connected before the window is shown, so that the first map event is not missed. */
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), sources);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
