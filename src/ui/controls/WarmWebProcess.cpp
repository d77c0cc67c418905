#include "ui/controls/WarmWebProcess.h"

#include "ui/controls/WebEngineFunction.h"

#include <glib-object.h>

#include <cstring>

namespace {

using Constructor = GObject* (*)(GType, guint, GObjectConstructParam*);

struct EngineCalls {
    GType (*viewType)() = nullptr;
    GObject* (*newView)() = nullptr;
    void (*loadURI)(GObject*, const char*) = nullptr;

    bool complete() const { return viewType != nullptr && newView != nullptr && loadURI != nullptr; }
};

const EngineCalls& engine() {
    static const EngineCalls calls = [] {
        EngineCalls found;
        findWebEngineFunction(found.viewType, "webkit_web_view_get_type");
        findWebEngineFunction(found.newView, "webkit_web_view_new");
        findWebEngineFunction(found.loadURI, "webkit_web_view_load_uri");
        return found;
    }();
    return calls;
}

// The user-interface thread's alone, as every web view is.
GObject* g_spare = nullptr;
GObject* g_used = nullptr;
bool g_sharing = false;
GType g_viewType = 0;
Constructor g_construct = nullptr;

// The view class's constructor, in front of the engine's own: the
// related-view property is construct-only, and the toolkit's web view
// constructs its view without one.
GObject* constructSharing(GType type, guint count, GObjectConstructParam* params) {
    if (g_sharing && g_spare != nullptr && type == g_viewType) {
        for (guint i = 0; i < count; ++i) {
            if (std::strcmp(g_param_spec_get_name(params[i].pspec), "related-view") == 0 &&
                g_value_get_object(params[i].value) == nullptr) {
                g_value_set_object(params[i].value, g_spare);
                // Its one view, whose page the engine puts in the spare's
                // process as it constructs the view: the spare goes as the
                // scope ends.
                g_used = g_spare;
                g_spare = nullptr;
                g_sharing = false;
                break;
            }
        }
    }
    return g_construct(type, count, params);
}

void releaseUsed() {
    if (g_used != nullptr) {
        g_object_unref(g_used);
        g_used = nullptr;
    }
}

} // namespace

void WarmWebProcess::Prepare() {
    if (g_spare != nullptr || !engine().complete()) {
        return;
    }
    if (g_construct == nullptr) {
        g_viewType = engine().viewType();
        // Kept for the process's life: the class stays as it is changed.
        GObjectClass* viewClass = G_OBJECT_CLASS(g_type_class_ref(g_viewType));
        g_construct = viewClass->constructor;
        viewClass->constructor = &constructSharing;
    }
    releaseUsed();
    // In no window; its empty page is what starts the process.
    g_spare = engine().newView();
    g_object_ref_sink(g_spare);
    engine().loadURI(g_spare, "about:blank");
}

WarmWebProcess::Share::Share() { g_sharing = true; }

WarmWebProcess::Share::~Share() {
    g_sharing = false;
    // The process stays with the view that took it.
    releaseUsed();
}

void WarmWebProcess::Release() {
    releaseUsed();
    if (g_spare != nullptr) {
        g_object_unref(g_spare);
        g_spare = nullptr;
    }
}

bool WarmWebProcess::Waiting() { return g_spare != nullptr; }
