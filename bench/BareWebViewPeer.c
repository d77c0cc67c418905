/* The peer of the EPUB open benchmark: a bare WebKitGTK view in a GTK
 * window of 800 x 600, loading the one URL on its command line. Prints two
 * instants of CLOCK_MONOTONIC (nanoseconds, the steady clock of the
 * benchmark) on a line: when the view finished the load, and when the
 * page was laid out (the answer of a script that reads the body's box,
 * which makes the engine lay the page out first, as the reader's page lays
 * its chapter out before it asks for the tool bar); then quits. Exits 1
 * when the load failed. WebKitGTK's few calls are found in its library,
 * whose headers the build does not have. */
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <time.h>

enum { LOAD_FINISHED = 3 };

static int g_failed = 0;
static long long g_loaded = 0;
static void (*g_runScript)(GtkWidget*, const char*, GCancellable*, GAsyncReadyCallback, gpointer) = NULL;

static long long now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void laidOut(GObject* view, GAsyncResult* result, gpointer data) {
    (void)view;
    (void)result;
    (void)data;
    printf("%lld %lld\n", g_loaded, now());
    fflush(stdout);
    gtk_main_quit();
}

static void loadChanged(GtkWidget* view, int event, gpointer data) {
    (void)data;
    if (event == LOAD_FINISHED) {
        g_loaded = now();
        g_runScript(view, "document.body ? document.body.getBoundingClientRect().height : 0", NULL, laidOut, NULL);
    }
}

static gboolean loadFailed(GtkWidget* view, int event, const char* uri, GError* error, gpointer data) {
    (void)view;
    (void)event;
    (void)data;
    fprintf(stderr, "%s: %s\n", uri, error != NULL ? error->message : "failed");
    g_failed = 1;
    gtk_main_quit();
    return TRUE;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
    gtk_init(&argc, &argv);
    void* engine = dlopen("libwebkit2gtk-4.0.so.37", RTLD_NOW | RTLD_GLOBAL);
    GtkWidget* (*newView)(void) = engine != NULL ? (GtkWidget * (*)(void)) dlsym(engine, "webkit_web_view_new") : NULL;
    void (*loadURI)(GtkWidget*, const char*) =
        engine != NULL ? (void (*)(GtkWidget*, const char*))dlsym(engine, "webkit_web_view_load_uri") : NULL;
    g_runScript = engine != NULL ? (void (*)(GtkWidget*, const char*, GCancellable*, GAsyncReadyCallback,
                                             gpointer))dlsym(engine, "webkit_web_view_run_javascript")
                                 : NULL;
    if (newView == NULL || loadURI == NULL || g_runScript == NULL) {
        fprintf(stderr, "WebKitGTK cannot be loaded: %s\n", dlerror());
        return 1;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    GtkWidget* view = newView();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(loadChanged), NULL);
    g_signal_connect(view, "load-failed", G_CALLBACK(loadFailed), NULL);
    gtk_widget_show_all(window);
    loadURI(view, argv[1]);
    gtk_main();
    return g_failed;
}
