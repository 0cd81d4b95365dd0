// The floor of the window stack the program is built on: GTK windows whose WebKitGTK views load a
// trivial page from a custom scheme, each as the stack makes it by default. Nothing else.
//   minimal_webview [--windows N] [DIRECTORY]
// One window unless told; the program has two. With a directory, the page is DIRECTORY/index.html
// and what it loads: the same page in the bare stack, to tell the page's own cost from the program's.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char* kPage = "<!doctype html><title>floor</title><main aria-label=\"floor\">floor</main>";
const char* directory = nullptr;

const char* content_type(std::string_view path) {
    if (path.ends_with(".js")) return "text/javascript";
    if (path.ends_with(".css")) return "text/css";
    if (path.ends_with(".png")) return "image/png";
    return "text/html";
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    if (!directory) {
        GInputStream* stream =
            g_memory_input_stream_new_from_data(kPage, static_cast<gssize>(std::strlen(kPage)), nullptr);
        webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(kPage)), "text/html");
        g_object_unref(stream);
        return;
    }
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path == "/") path = "/index.html";
    gchar* data = nullptr;
    gsize size = 0;
    if (!g_file_get_contents((directory + path).c_str(), &data, &size, nullptr)) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such file");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), content_type(path));
    g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);
    int windows = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--windows") == 0 && i + 1 < argc) {
            windows = std::max(1, std::atoi(argv[++i]));
        } else {
            directory = argv[i];
        }
    }
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "floor", &serve, nullptr, nullptr);
    for (int i = 0; i < windows; ++i) {
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window), "floor");
        // The first as large as the program's main window, the others as its avatar window.
        if (i == 0) {
            gtk_window_set_default_size(GTK_WINDOW(window), 430, 680);
        } else {
            gtk_window_set_default_size(GTK_WINDOW(window), 96, 108);
        }
        GtkWidget* view = webkit_web_view_new_with_context(context);
        gtk_container_add(GTK_CONTAINER(window), view);
        g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/");
        gtk_widget_show_all(window);
    }
    gtk_main();
    return 0;
}
