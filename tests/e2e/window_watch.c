/* Notes when a window of a class comes onto the screen and when it leaves, for the end-to-end
 * tests that time a break from outside the program.
 *
 *   window_watch <class> <width>
 *
 * Prints "start <ms since 1970>" when a viewable window whose WM_CLASS instance or class name
 * is <class> and whose width is <width> shows, and "end <ms>" when none is left. It looks ten
 * times a second over one X connection: polling with xdotool and xwininfo costs the X server a
 * new client twice a look, which with a dozen displays on a small machine was enough load to
 * make every window late. Ends when the X server goes. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>

static long long now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static int class_is(const xcb_get_property_reply_t *p, const char *want)
{
    const char *v = xcb_get_property_value(p);
    int len = xcb_get_property_value_length(p);
    /* Two NUL-terminated strings: the instance name, then the class name. */
    for (int at = 0; at < len;) {
        int n = (int)strnlen(v + at, (size_t)(len - at));
        if (n == (int)strlen(want) && memcmp(v + at, want, (size_t)n) == 0)
            return 1;
        at += n + 1;
    }
    return 0;
}

/* Whether one of the windows, or a window inside one of them <depth> levels down, is shown
 * with the class and width. A window manager puts a client's window in a frame of its own, so
 * two levels below the root hold every top-level window. The questions about all windows of a
 * level go out together, so a look costs a few round trips however many windows there are. */
static int any_shown(xcb_connection_t *c, const xcb_window_t *ws, int n, int depth,
                     const char *cls, int width)
{
    xcb_get_window_attributes_cookie_t *ac = calloc((size_t)n, sizeof *ac);
    xcb_get_property_cookie_t *pc = calloc((size_t)n, sizeof *pc);
    xcb_get_geometry_cookie_t *gc = calloc((size_t)n, sizeof *gc);
    xcb_query_tree_cookie_t *tc = calloc((size_t)n, sizeof *tc);
    for (int i = 0; i < n; ++i) {
        ac[i] = xcb_get_window_attributes(c, ws[i]);
        pc[i] = xcb_get_property(c, 0, ws[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
        gc[i] = xcb_get_geometry(c, ws[i]);
        if (depth > 0)
            tc[i] = xcb_query_tree(c, ws[i]);
    }
    int found = 0;
    for (int i = 0; i < n; ++i) {
        xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(c, ac[i], NULL);
        xcb_get_property_reply_t *p = xcb_get_property_reply(c, pc[i], NULL);
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, gc[i], NULL);
        xcb_query_tree_reply_t *t = depth > 0 ? xcb_query_tree_reply(c, tc[i], NULL) : NULL;
        int viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        if (!found && viewable && p && g && g->width == width && class_is(p, cls))
            found = 1;
        if (!found && viewable && t)
            found = any_shown(c, xcb_query_tree_children(t), xcb_query_tree_children_length(t),
                              depth - 1, cls, width);
        free(a);
        free(p);
        free(g);
        free(t);
    }
    free(ac);
    free(pc);
    free(gc);
    free(tc);
    return found;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: window_watch <class> <width>\n");
        return 2;
    }
    const char *cls = argv[1];
    int width = atoi(argv[2]);
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "window_watch: cannot open the display\n");
        return 1;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    int on = 0;
    const struct timespec tenth = {0, 100 * 1000 * 1000};
    while (!xcb_connection_has_error(c)) {
        int shown = any_shown(c, &root, 1, 2, cls, width);
        if (shown != on) {
            printf("%s %lld\n", shown ? "start" : "end", now_ms());
            fflush(stdout);
            on = shown;
        }
        nanosleep(&tenth, NULL);
    }
    xcb_disconnect(c);
    return 0;
}
