#include "ui/controls/WebViewUserNavigation.h"

#include <dlfcn.h>
#include <glib-object.h>

#include <map>
#include <string>

namespace {

// The kinds of WebKitNavigationType that the activation of a link or a
// form gives; the rest (back and forward, reload, resubmission, other)
// are never the user's way out of a page.
enum EngineNavigationType { NAVIGATION_LINK_CLICKED = 0, NAVIGATION_FORM_SUBMITTED = 1 };
// The WebKitPolicyDecisionType values that decide on a navigation.
enum EngineDecisionType { DECISION_NAVIGATION_ACTION = 0, DECISION_NEW_WINDOW_ACTION = 1 };

// The few calls of WebKitGTK's interface that tell who started a
// navigation, found in the process (the toolkit's web view loaded it).
struct EngineCalls {
    GType (*webViewType)() = nullptr;
    GType (*navigationDecisionType)() = nullptr;
    void* (*decisionAction)(void* decision) = nullptr;
    int (*actionType)(void* action) = nullptr;
    gboolean (*actionByGesture)(void* action) = nullptr;
    void* (*actionRequest)(void* action) = nullptr;
    const char* (*requestURI)(void* request) = nullptr;

    bool complete() const {
        return webViewType != nullptr && navigationDecisionType != nullptr && decisionAction != nullptr &&
               actionType != nullptr && actionByGesture != nullptr && actionRequest != nullptr &&
               requestURI != nullptr;
    }
};

template <typename F>
void lookUp(F& into, const char* name) {
    into = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

const EngineCalls& engine() {
    static const EngineCalls calls = [] {
        EngineCalls found;
        lookUp(found.webViewType, "webkit_web_view_get_type");
        lookUp(found.navigationDecisionType, "webkit_navigation_policy_decision_get_type");
        lookUp(found.decisionAction, "webkit_navigation_policy_decision_get_navigation_action");
        lookUp(found.actionType, "webkit_navigation_action_get_navigation_type");
        lookUp(found.actionByGesture, "webkit_navigation_action_is_user_gesture");
        lookUp(found.actionRequest, "webkit_navigation_action_get_request");
        lookUp(found.requestURI, "webkit_uri_request_get_uri");
        return found;
    }();
    return calls;
}

struct Account {
    std::string url;
    bool byUser = false;
};

// The engine's latest account of a navigation per view (its native view),
// given while the engine decides, before the toolkit's own handler sends
// the navigating or new-window event. Main thread only.
std::map<const void*, Account>& accounts() {
    static std::map<const void*, Account> latest;
    return latest;
}

void record(const void* view, void* action) {
    const EngineCalls& calls = engine();
    if (view == nullptr || action == nullptr) {
        return;
    }
    void* request = calls.actionRequest(action);
    const char* url = request != nullptr ? calls.requestURI(request) : nullptr;
    const int type = calls.actionType(action);
    Account account;
    account.url = url != nullptr ? url : "";
    account.byUser = (type == NAVIGATION_LINK_CLICKED || type == NAVIGATION_FORM_SUBMITTED) &&
                     calls.actionByGesture(action) != FALSE;
    accounts()[view] = account;
}

// "decide-policy" (view, decision, decision type): emission hooks run
// before the signal's handlers, the toolkit's among them.
gboolean onDecidePolicy(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 3 || !G_VALUE_HOLDS_OBJECT(&values[0]) || !G_VALUE_HOLDS_OBJECT(&values[1]) ||
        !G_VALUE_HOLDS_ENUM(&values[2])) {
        return TRUE;
    }
    const int kind = g_value_get_enum(&values[2]);
    GObject* decision = G_OBJECT(g_value_get_object(&values[1]));
    if ((kind == DECISION_NAVIGATION_ACTION || kind == DECISION_NEW_WINDOW_ACTION) && decision != nullptr &&
        G_TYPE_CHECK_INSTANCE_TYPE(decision, engine().navigationDecisionType())) {
        record(g_value_get_object(&values[0]), engine().decisionAction(decision));
    }
    return TRUE;
}

// "create" (view, navigation action): the request for a new window.
gboolean onCreate(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count >= 2 && G_VALUE_HOLDS_OBJECT(&values[0]) && G_VALUE_HOLDS_BOXED(&values[1])) {
        record(g_value_get_object(&values[0]), g_value_get_boxed(&values[1]));
    }
    return TRUE;
}

bool hook(GType type, const char* signal, GSignalEmissionHook function) {
    const guint id = g_signal_lookup(signal, type);
    if (id == 0) {
        return false;
    }
    g_signal_add_emission_hook(id, 0, function, nullptr, nullptr);
    return true;
}

} // namespace

bool WebViewUserNavigation::Watch() {
    static const bool watching = [] {
        const EngineCalls& calls = engine();
        if (!calls.complete()) {
            return false;
        }
        // The signals exist once the class does.
        const GType type = calls.webViewType();
        gpointer viewClass = g_type_class_ref(type);
        const bool hooked = hook(type, "decide-policy", onDecidePolicy) && hook(type, "create", onCreate);
        g_type_class_unref(viewClass);
        return hooked;
    }();
    return watching;
}

bool WebViewUserNavigation::ByUser(const wxWebViewEvent& event) {
    const wxWebView* view = dynamic_cast<const wxWebView*>(event.GetEventObject());
    if (view != nullptr) {
        const auto found = accounts().find(view->GetNativeBackend());
        if (found != accounts().end() && found->second.url == event.GetURL().utf8_string()) {
            const bool byUser = found->second.byUser;
            accounts().erase(found);
            return byUser;
        }
    }
    return event.GetNavigationAction() == wxWEBVIEW_NAV_ACTION_USER;
}
