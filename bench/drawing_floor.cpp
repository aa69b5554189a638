// The least a process that draws text pays at its start, for app_launch_bench: it loads
// the drawing libraries the settings app draws with (cairo, pango and what they bring)
// and does nothing else; with the argument "fonts" it also waits for fontconfig's
// set-up, which the first text measured needs.

#include <cstring>

#include <cairo.h>
#include <pango/pangocairo.h>

int main(int argc, char** argv) {
    // Referenced, so that the libraries are loaded at start as they are for the app.
    static void* volatile referenced[] = {reinterpret_cast<void*>(&cairo_create),
                                          reinterpret_cast<void*>(&pango_cairo_create_layout)};
    (void)referenced;
    if (argc > 1 && std::strcmp(argv[1], "fonts") == 0) {
        PangoFontFamily** families = nullptr;
        int count = 0;
        pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &count);
        g_free(families);
        return count > 0 ? 0 : 1;
    }
    return 0;
}
