// The keyboard cycle comes back to the page: with the focus off the page, Tab, Shift+Tab, F6
// and Escape give the page the keyboard again.
#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tests/window/harness.hpp"

namespace tavrelle::testing {
namespace {

using PageFocusTest = WindowTest;

// The window's key handler that runs before its children see a key.
GtkEventController* capturing_key_handler(GtkWidget* window)
{
    GListModel* controllers = gtk_widget_observe_controllers(window);
    GtkEventController* found = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && found == nullptr; ++i) {
        auto* controller = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i));
        if (GTK_IS_EVENT_CONTROLLER_KEY(controller) &&
            gtk_event_controller_get_propagation_phase(controller) == GTK_PHASE_CAPTURE) {
            found = controller;
        }
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return found;
}

TEST_F(PageFocusTest, TabShiftTabAndF6FromOffThePageReturnToIt)
{
    struct Case {
        guint key;
        GdkModifierType state;
    };
    const Case cases[] = {
        {GDK_KEY_Tab, GdkModifierType{}},
        {GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK},
        {GDK_KEY_F6, GdkModifierType{}},
        {GDK_KEY_Escape, GdkModifierType{}},
    };
    GtkWidget* toplevel = GTK_WIDGET(window().window());
    GtkWidget* view = GTK_WIDGET(window().view());
    GtkEventController* keys = capturing_key_handler(toplevel);
    ASSERT_NE(keys, nullptr);
    for (const auto& row : cases) {
        SCOPED_TRACE(gdk_keyval_name(row.key));
        ASSERT_TRUE(window().eval("document.activeElement.blur()").has_value());
        // Where tabbing past the page's last control leaves the focus: on no widget at all.
        gtk_window_set_focus(window().window(), nullptr);
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(toplevel));
        ASSERT_EQ(focus, nullptr);

        gboolean handled = FALSE;
        g_signal_emit_by_name(keys, "key-pressed", row.key, 0U, row.state, &handled);
        EXPECT_TRUE(handled);
        focus = gtk_root_get_focus(GTK_ROOT(toplevel));
        EXPECT_TRUE(focus == view || (focus != nullptr && gtk_widget_is_ancestor(focus, view)));
        const auto page_focused = window().eval_json("return document.hasFocus()");
        ASSERT_TRUE(page_focused.has_value()) << page_focused.error();
        EXPECT_EQ(*page_focused, true);
    }
}

} // namespace
} // namespace tavrelle::testing
