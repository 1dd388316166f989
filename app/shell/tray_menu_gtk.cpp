/*
 * Serves the tray icon's menu to desktop hosts over the com.canonical.dbusmenu interface. show()
 * stores the items in layout_ and signals what changed; hosts then call back to fetch the layout
 * or to report clicks. Each call enters at method_call, which lets answer() send the reply and
 * return the commands that were clicked, and only then runs them through run_. The functions
 * before the class's methods turn menu nodes into GVariants and call arguments into vectors.
 */
#include "app/shell/tray_menu_gtk.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "app/health/status_item.hpp"
#include "app/shell/glib_ptr.hpp"

namespace tavrelle {
namespace {

constexpr const char* menu_interface = "com.canonical.dbusmenu";
// The dbusmenu protocol's version that hosts read to know which calls they may make.
constexpr guint32 dbusmenu_version = 3;

// GDBus checks the arguments of a call against these types before method_call sees it. The format
// strings in answer() rely on that, so the two must be changed together.
constexpr const char* menu_xml = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* menu_interface_info()
{
    // Parsed once and kept for the life of the process, as every registration shares it.
    static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(menu_xml, nullptr);
    // Null when the XML does not parse or lacks the interface; the menu is then not put on the
    // bus.
    return node == nullptr ? nullptr : g_dbus_node_info_lookup_interface(node, menu_interface);
}

// Knows two kinds of value: a bool becomes a boolean and the rest has to be a string. std::get
// would throw on a third kind, so one added to MenuProperty needs a branch here.
GVariant* property_value(const MenuProperty& property)
{
    if (const auto* flag = std::get_if<bool>(&property.value)) {
        return g_variant_new_boolean(*flag);
    }
    return g_variant_new_string(std::get<std::string>(property.value).c_str());
}

// Builds an a{sv} dictionary; an empty list gives an empty dictionary, which is still a valid
// reply.
GVariant* properties_variant(const std::vector<MenuProperty>& properties)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    for (const MenuProperty& property : properties) {
        // The copy provides the terminated C string that the builder reads.
        const std::string name(property.name);
        g_variant_builder_add(&builder, "{sv}", name.c_str(), property_value(property));
    }
    return g_variant_builder_end(&builder);
}

// Turns a node and, by recursion, its children into (ia{sv}av). A D-Bus type cannot contain
// itself, so each child is wrapped in a variant: a root with two leaves becomes its id, its
// properties and an array of two variants, each leaf with an empty array of its own. How deep it
// goes is settled by dbusmenu_layout, which made the node.
GVariant* node_variant(const MenuNode& node)
{
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    for (const MenuNode& child : node.children) {
        g_variant_builder_add(&children, "v", node_variant(child));
    }
    // Given the address of the builder, g_variant_new finishes it and takes its contents, so it
    // needs no g_variant_builder_end.
    return g_variant_new("(i@a{sv}av)", node.id, properties_variant(node.properties), &children);
}

std::vector<std::string> strings_of(GVariant* array)
{
    std::vector<std::string> strings;
    GVariantIter iter;
    g_variant_iter_init(&iter, array);
    const char* text = nullptr;
    // "&s" lends a pointer into the array. The vector copies the text, so the callers may release
    // the array right after.
    while (g_variant_iter_next(&iter, "&s", &text)) {
        strings.emplace_back(text);
    }
    return strings;
}

std::vector<int> ids_of(GVariant* array)
{
    std::vector<int> ids;
    GVariantIter iter;
    g_variant_iter_init(&iter, array);
    gint32 id = 0;
    while (g_variant_iter_next(&iter, "i", &id)) {
        ids.push_back(id);
    }
    return ids;
}

// Answers the call with an error and thereby uses up the invocation: the caller must return
// without replying again.
void refuse(GDBusMethodInvocation* invocation, int id)
{
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "no menu item has the id %d", id);
}

} // namespace

// Puts the menu on the bus with this object's address as user data, so the object must stay where
// it is until its destructor has unregistered it.
TrayMenuObject::TrayMenuObject(GDBusConnection* connection, std::function<void(TrayCommand)> run)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection)))
    , run_(std::move(run))
{
    static const GDBusInterfaceVTable vtable{method_call, get_property, nullptr, {}};
    if (GDBusInterfaceInfo* info = menu_interface_info()) {
        registration_ =
            g_dbus_connection_register_object(connection_, std::string(tray_menu_path).c_str(),
                                              info, &vtable, this, nullptr, nullptr);
    }
}

// Unregisters first, while the connection is surely still there, so that no later call reaches a
// destroyed menu.
TrayMenuObject::~TrayMenuObject()
{
    if (registration_ != 0) {
        g_dbus_connection_unregister_object(connection_, registration_);
    }
    g_object_unref(connection_);
}

// Replaces the menu's items and tells the hosts, if there is something to tell.
void TrayMenuObject::show(std::vector<TrayMenuItem> items)
{
    // Copied before the update, which replaces the items that the comparison below needs.
    const std::vector<TrayMenuItem> before = layout_.items();
    // The update comes first in the condition so that layout_ is brought up to date even when the
    // menu is not on the bus and no signal can be sent.
    if (!layout_.update(std::move(items)) || registration_ == 0) {
        return;
    }
    const std::string path(tray_menu_path);
    GVariantBuilder updated;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    // Carries only the items that differ, so a host can change them in place.
    for (const MenuNode& item : updated_items(before, layout_.items())) {
        g_variant_builder_add(&updated, "(i@a{sv})", item.id, properties_variant(item.properties));
    }
    // The second argument lists removed properties. It is empty here but must still be sent, with
    // its full type, to match the signal's signature.
    g_dbus_connection_emit_signal(
        connection_, nullptr, path.c_str(), menu_interface, "ItemsPropertiesUpdated",
        g_variant_new("(a(ia{sv})@a(ias))", &updated,
                      g_variant_new_array(G_VARIANT_TYPE("(ias)"), nullptr, 0)),
        nullptr);
    // Names the root as the parent, which tells hosts to fetch the whole menu again. The revision
    // is the one GetLayout returns, so a host can tell whether its copy is current.
    g_dbus_connection_emit_signal(
        connection_, nullptr, path.c_str(), menu_interface, "LayoutUpdated",
        g_variant_new("(ui)", layout_.revision(), tray_menu_root_id), nullptr);
}

// GDBus calls these from C: no exception may leave them.
void TrayMenuObject::method_call(GDBusConnection*, const char*, const char*, const char*,
                                 const char* method, GVariant* parameters,
                                 GDBusMethodInvocation* invocation, gpointer self)
{
    auto* menu = static_cast<TrayMenuObject*>(self);
    std::vector<TrayCommand> clicked;
    try {
        // Comes back empty for calls other than Event and EventGroup.
        clicked = menu->answer(method, parameters, invocation);
    } catch (...) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_NO_MEMORY,
                                              "the menu could not answer");
        return;
    }
    // Run once the host has its answer: quitting, say, ends the very connection it came on.
    for (const TrayCommand command : clicked) {
        // Caught one by one, so a command that fails does not keep the later ones from running.
        try {
            menu->run_(command);
        } catch (...) {
        }
    }
}

GVariant* TrayMenuObject::get_property(GDBusConnection*, const char*, const char*, const char*,
                                       const char* name, GError**, gpointer)
{
    const std::string_view property = name;
    if (property == "Version") {
        return g_variant_new_uint32(dbusmenu_version);
    }
    if (property == "TextDirection") {
        return g_variant_new_string("ltr");
    }
    if (property == "Status") {
        return g_variant_new_string("normal");
    }
    // The fall-through has to be an array of strings, the type of IconThemePath; a new property of
    // another type needs its own branch.
    return g_variant_new_strv(nullptr, 0); // IconThemePath: the icons are the desktop's
}

// Replies to one call and returns the commands it asks for without running them, in the order of
// the events. Every branch must both reply and return: the code after the last one is the reply to
// AboutToShowGroup, and a method added to menu_xml without a branch would get that.
std::vector<TrayCommand> TrayMenuObject::answer(const char* method_name, GVariant* parameters,
                                                GDBusMethodInvocation* invocation)
{
    const std::string_view method = method_name;
    const std::vector<TrayMenuItem>& items = layout_.items();
    if (method == "GetLayout") {
        gint32 parent = 0;
        gint32 depth = 0;
        GVariant* names = nullptr;
        // "@as" hands over a reference to the array, released once its strings are copied.
        g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
        const std::vector<std::string> wanted = strings_of(names);
        g_variant_unref(names);
        const auto node = dbusmenu_layout(items, parent, depth, wanted);
        // No node means that the host asked for an id the menu does not have, perhaps from an
        // older layout.
        if (!node) {
            refuse(invocation, parent);
            return {};
        }
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(u@(ia{sv}av))", layout_.revision(), node_variant(*node)));
        return {};
    }
    if (method == "GetGroupProperties") {
        GVariant* id_array = nullptr;
        GVariant* names = nullptr;
        g_variant_get(parameters, "(@ai@as)", &id_array, &names);
        std::vector<int> ids = ids_of(id_array);
        const std::vector<std::string> wanted = strings_of(names);
        g_variant_unref(id_array);
        g_variant_unref(names);
        // In dbusmenu an empty list of ids asks for all items.
        if (ids.empty()) {
            for (const TrayMenuItem& item : items) {
                ids.push_back(item.id);
            }
        }
        GVariantBuilder found;
        g_variant_builder_init(&found, G_VARIANT_TYPE("a(ia{sv})"));
        for (const int id : ids) {
            // A depth of 0 gives the node without its children, enough for its properties. An
            // unknown id is left out and does not fail the call: asked for 1 and 99 with no item
            // 99, the reply holds item 1 alone.
            if (const auto node = dbusmenu_layout(items, id, 0, wanted)) {
                g_variant_builder_add(&found, "(i@a{sv})", id,
                                      properties_variant(node->properties));
            }
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &found));
        return {};
    }
    if (method == "GetProperty") {
        gint32 id = 0;
        const char* name = nullptr;
        g_variant_get(parameters, "(i&s)", &id, &name);
        // The empty list of names asks for all properties, among which the wanted one is then
        // looked up.
        const auto node = dbusmenu_layout(items, id, 0, {});
        if (node) {
            for (const MenuProperty& property : node->properties) {
                if (property.name == name) {
                    g_dbus_method_invocation_return_value(
                        invocation, g_variant_new("(v)", property_value(property)));
                    return {};
                }
            }
        }
        // Reached both when the id is unknown and when the item lacks the property.
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "menu item %d has no property %s", id, name);
        return {};
    }
    if (method == "Event") {
        gint32 id = 0;
        const char* event = nullptr;
        GVariant* data = nullptr;
        guint32 timestamp = 0;
        g_variant_get(parameters, "(i&s@vu)", &id, &event, &data, &timestamp);
        // The event's data plays no part here, but "@v" has handed over a reference that must be
        // released.
        g_variant_unref(data);
        if (!dbusmenu_layout(items, id, 0, {})) {
            refuse(invocation, id);
            return {};
        }
        const auto command = menu_event_command(items, id, event);
        // An event on a known item that stands for no command, such as a hover, still gets a
        // normal empty reply.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (command) {
            return {*command};
        }
        return {};
    }
    if (method == "EventGroup") {
        GVariantIter* events = nullptr;
        // This format allocates the iterator, which has to be freed after the loop.
        g_variant_get(parameters, "(a(isvu))", &events);
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        std::vector<TrayCommand> commands;
        gint32 id = 0;
        const char* event = nullptr;
        GVariant* data = nullptr;
        guint32 timestamp = 0;
        while (g_variant_iter_next(events, "(i&s@vu)", &id, &event, &data, &timestamp)) {
            // Each round fetches a new reference to the data, so it is released here, before the
            // branches. The event's name is only borrowed from the parameters, which outlast the
            // loop.
            g_variant_unref(data);
            if (!dbusmenu_layout(items, id, 0, {})) {
                // An unknown id is reported and the rest goes on. With clicks on 3, 99 and 5 and
                // no item 99, the reply lists 99 and the commands of 3 and 5 are returned in that
                // order.
                g_variant_builder_add(&errors, "i", id);
            } else if (const auto command = menu_event_command(items, id, event)) {
                commands.push_back(*command);
            }
        }
        g_variant_iter_free(events);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
        return commands;
    }
    if (method == "AboutToShow") {
        // FALSE tells the host that it need not fetch the menu again before opening it: show() has
        // already signalled the changes as they came.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
        return {};
    }
    // AboutToShowGroup: the menu is always up to date, and every id is fine to ask about.
    g_dbus_method_invocation_return_value(invocation, g_variant_new_parsed("(@ai [], @ai [])"));
    return {};
}

} // namespace tavrelle
