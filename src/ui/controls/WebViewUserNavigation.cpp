#include "ui/controls/WebViewUserNavigation.h"

#include "ui/controls/WebEngineFunction.h"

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
// WebKitUserContentInjectedFrames and WebKitUserScriptInjectionTime.
enum EngineInjectedFrames { INJECT_TOP_FRAME = 1 };
enum EngineInjectionTime { INJECT_AT_DOCUMENT_START = 0 };

// The world the reporting script runs in, and the channel it reports on,
// which exists in that world only: the page's scripts see neither.
const char* const WORLD = "qera-user-navigation";
const char* const CHANNEL = "userNavigation";
const char* const MESSAGE_SIGNAL = "script-message-received::userNavigation";

// Reports each link ("link " and its address) and each form ("form " and
// the address it submits to) that the user activates in the top frame,
// and withdraws the report ("none") as the user's next input starts there
// or the top frame loses the focus (to a frame of the page): a report
// stands only for the activation just made. Only trusted events count:
// those the engine made from the user's input, never one a script made or
// dispatched again. The listeners are the first on the window (the script
// runs before any script of the page), and the page cannot reach them or
// the channel from its own world.
//
// The engine also makes trusted events that a page's script asks for: the
// submit of requestSubmit() or of a submit button's click(), the click it
// passes from a label to the label's control (a button inside a link).
// Such a script may run while the user's click or key is handled, also in
// a frame of the page, and the engine then counts it as the user's. So an
// activation is reported only for what the user pressed in the top frame
// itself: the link must lie on the path of the user's press (the pointer,
// or Enter on it), the form's submit button too (the pointer, Enter or
// Space on it), or the press is Enter in a field of the form (its implicit
// submission). The press holds until the task of the click or key release
// it led to has ended, another key is pressed, or the top frame loses the
// focus.
const char* const REPORT_SCRIPT = R"(
(function () {
    'use strict';
    var channel = window.webkit.messageHandlers.userNavigation;
    var XLINK = 'http://www.w3.org/1999/xlink';
    var linkAddress = function (node) {
        if (node.nodeType !== Node.ELEMENT_NODE || (node.localName !== 'a' && node.localName !== 'area')) {
            return null;
        }
        if (typeof node.href === 'string') {
            return node.hasAttribute('href') ? node.href : null;
        }
        // An SVG link: its address as written, against its base.
        var written = node.hasAttribute('href') ? node.getAttribute('href') : node.getAttributeNS(XLINK, 'href');
        if (written === null) {
            return null;
        }
        try {
            return new URL(written, node.baseURI).href;
        } catch (e) {
            return null;
        }
    };
    // The user's press: the elements it was made on and how ('pointer',
    // 'Enter' or ' '); null when there is none.
    var press = null;
    var pressedOn = function (node) {
        return press !== null && press.path.indexOf(node) >= 0;
    };
    var endPressAfterTask = function () {
        var ended = press;
        setTimeout(function () {
            if (press === ended) {
                press = null;
            }
        }, 0);
    };
    var onPointer = function (event) {
        if (event.isTrusted) {
            press = { path: event.composedPath(), how: 'pointer' };
            channel.postMessage('none');
        }
    };
    var onKey = function (event) {
        if (event.isTrusted) {
            press = event.key === 'Enter' || event.key === ' ' ? { path: event.composedPath(), how: event.key } : null;
            channel.postMessage('none');
        }
    };
    var onKeyUp = function (event) {
        if (event.isTrusted) {
            endPressAfterTask();
        }
    };
    var onBlur = function (event) {
        if (event.isTrusted) {
            press = null;
            channel.postMessage('none');
        }
    };
    var onActivation = function (event) {
        if (!event.isTrusted) {
            return;
        }
        endPressAfterTask();
        var path = event.composedPath();
        for (var i = 0; i < path.length; ++i) {
            var address = linkAddress(path[i]);
            if (address !== null) {
                if (press !== null && press.how !== ' ' && pressedOn(path[i])) {
                    press = null;
                    channel.postMessage('link ' + address);
                }
                return;
            }
        }
    };
    var onSubmit = function (event) {
        var form = event.target;
        if (!event.isTrusted || !(form instanceof HTMLFormElement) || press === null) {
            return;
        }
        var submitter = event.submitter;
        var implicit = press.how === 'Enter' && press.path.length > 0 && press.path[0].form === form;
        if (!(submitter && pressedOn(submitter)) && !implicit) {
            return;
        }
        press = null;
        var action = submitter && submitter.hasAttribute('formaction') ? submitter.formAction : form.action;
        channel.postMessage('form ' + action);
    };
    window.addEventListener('pointerdown', onPointer, true);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('keyup', onKeyUp, true);
    window.addEventListener('blur', onBlur, false);
    window.addEventListener('click', onActivation, true);
    window.addEventListener('auxclick', onActivation, true);
    window.addEventListener('submit', onSubmit, true);
})();
)";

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
    // The reporting script and its channel.
    GType (*contentManagerType)() = nullptr;
    GType (*scriptResultType)() = nullptr;
    void* (*viewContentManager)(void* view) = nullptr;
    void* (*newWorldScript)(const char* source, int frames, int time, const char* world, const char* const* allow,
                            const char* const* block) = nullptr;
    void (*addScript)(void* manager, void* script) = nullptr;
    void (*unrefScript)(void* script) = nullptr;
    gboolean (*registerWorldChannel)(void* manager, const char* name, const char* world) = nullptr;
    void* (*resultValue)(void* result) = nullptr;
    gboolean (*valueIsString)(void* value) = nullptr;
    char* (*valueString)(void* value) = nullptr;

    bool complete() const {
        return webViewType != nullptr && navigationDecisionType != nullptr && decisionAction != nullptr &&
               actionType != nullptr && actionByGesture != nullptr && actionRequest != nullptr &&
               requestURI != nullptr && contentManagerType != nullptr && scriptResultType != nullptr &&
               viewContentManager != nullptr && newWorldScript != nullptr && addScript != nullptr &&
               unrefScript != nullptr && registerWorldChannel != nullptr && resultValue != nullptr &&
               valueIsString != nullptr && valueString != nullptr;
    }
};

const EngineCalls& engine() {
    static const EngineCalls calls = [] {
        EngineCalls found;
        findWebEngineFunction(found.webViewType, "webkit_web_view_get_type");
        findWebEngineFunction(found.navigationDecisionType, "webkit_navigation_policy_decision_get_type");
        findWebEngineFunction(found.decisionAction, "webkit_navigation_policy_decision_get_navigation_action");
        findWebEngineFunction(found.actionType, "webkit_navigation_action_get_navigation_type");
        findWebEngineFunction(found.actionByGesture, "webkit_navigation_action_is_user_gesture");
        findWebEngineFunction(found.actionRequest, "webkit_navigation_action_get_request");
        findWebEngineFunction(found.requestURI, "webkit_uri_request_get_uri");
        findWebEngineFunction(found.contentManagerType, "webkit_user_content_manager_get_type");
        findWebEngineFunction(found.scriptResultType, "webkit_javascript_result_get_type");
        findWebEngineFunction(found.viewContentManager, "webkit_web_view_get_user_content_manager");
        findWebEngineFunction(found.newWorldScript, "webkit_user_script_new_for_world");
        findWebEngineFunction(found.addScript, "webkit_user_content_manager_add_script");
        findWebEngineFunction(found.unrefScript, "webkit_user_script_unref");
        findWebEngineFunction(found.registerWorldChannel,
                              "webkit_user_content_manager_register_script_message_handler_in_world");
        findWebEngineFunction(found.resultValue, "webkit_javascript_result_get_js_value");
        findWebEngineFunction(found.valueIsString, "jsc_value_is_string");
        findWebEngineFunction(found.valueString, "jsc_value_to_string");
        return found;
    }();
    return calls;
}

// The engine's account of a navigation, given while the engine decides,
// before the toolkit's own handler sends the navigating or new-window
// event.
struct Account {
    std::string url;
    bool byUser = false;
};

// What the top frame's script reported the user activated last.
struct Report {
    enum Kind { NONE, LINK, FORM };
    Kind kind = NONE;
    std::string url;
};

struct ViewState {
    Report report;
    bool accounted = false;
    Account account;
};

// The watched views by their native views. Main thread only.
std::map<const void*, ViewState>& views() {
    static std::map<const void*, ViewState> watched;
    return watched;
}

ViewState* watched(const void* view) {
    const auto found = views().find(view);
    return found != views().end() ? &found->second : nullptr;
}

// The address without its query and fragment: a form's submission puts its
// fields into the query of the address the form names.
std::string withoutQuery(const std::string& url) {
    return url.substr(0, url.find_first_of("?#"));
}

bool reportMatches(const Report& report, int type, const std::string& url) {
    switch (report.kind) {
    case Report::LINK:
        return type == NAVIGATION_LINK_CLICKED && url == report.url;
    case Report::FORM:
        return type == NAVIGATION_FORM_SUBMITTED && withoutQuery(url) == withoutQuery(report.url);
    case Report::NONE:
        break;
    }
    return false;
}

void record(const void* view, void* action) {
    const EngineCalls& calls = engine();
    ViewState* state = watched(view);
    if (state == nullptr || action == nullptr) {
        return;
    }
    void* request = calls.actionRequest(action);
    const char* url = request != nullptr ? calls.requestURI(request) : nullptr;
    Account account;
    account.url = url != nullptr ? url : "";
    if (calls.actionByGesture(action) != FALSE) {
        // A gesture leads to one decision: the report of the link or form
        // activated with it is used up by it, whether or not it matches
        // (a gesture in a frame of the page reported nothing, and a stale
        // report must not stand for it).
        account.byUser = reportMatches(state->report, calls.actionType(action), account.url);
        state->report = Report();
    }
    state->account = account;
    state->accounted = true;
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

// "script-message-received::userNavigation" of the view's content manager:
// a report of the top frame's script.
void onReport(GObject*, gpointer result, gpointer view) {
    const EngineCalls& calls = engine();
    ViewState* state = watched(view);
    void* value = result != nullptr ? calls.resultValue(result) : nullptr;
    if (state == nullptr || value == nullptr || calls.valueIsString(value) == FALSE) {
        return;
    }
    char* text = calls.valueString(value);
    const std::string message = text != nullptr ? text : "";
    g_free(text);
    Report report;
    if (message.compare(0, 5, "link ") == 0) {
        report.kind = Report::LINK;
    } else if (message.compare(0, 5, "form ") == 0) {
        report.kind = Report::FORM;
    }
    report.url = report.kind != Report::NONE ? message.substr(5) : "";
    state->report = report;
}

void onViewFinalized(gpointer, GObject* view) {
    views().erase(view);
}

bool hook(GType type, const char* signal, GSignalEmissionHook function) {
    const guint id = g_signal_lookup(signal, type);
    if (id == 0) {
        return false;
    }
    g_signal_add_emission_hook(id, 0, function, nullptr, nullptr);
    return true;
}

// Whether the content manager's messages come as the 4.0 interface's
// script results, which onReport reads.
bool reportsComeAsScriptResults() {
    const EngineCalls& calls = engine();
    gpointer managerClass = g_type_class_ref(calls.contentManagerType());
    GSignalQuery query;
    g_signal_query(g_signal_lookup("script-message-received", calls.contentManagerType()), &query);
    g_type_class_unref(managerClass);
    return query.signal_id != 0 && query.n_params >= 1 &&
           (query.param_types[0] & ~G_SIGNAL_TYPE_STATIC_SCOPE) == calls.scriptResultType();
}

// Listens to the engine's decisions for every view, once per process.
bool listening() {
    static const bool hooked = [] {
        const EngineCalls& calls = engine();
        if (!calls.complete() || !reportsComeAsScriptResults()) {
            return false;
        }
        // The signals exist once the class does.
        const GType type = calls.webViewType();
        gpointer viewClass = g_type_class_ref(type);
        const bool added = hook(type, "decide-policy", onDecidePolicy) && hook(type, "create", onCreate);
        g_type_class_unref(viewClass);
        return added;
    }();
    return hooked;
}

} // namespace

bool WebViewUserNavigation::Watch(wxWebView* view) {
    void* native = view != nullptr ? view->GetNativeBackend() : nullptr;
    if (native == nullptr || !listening() || !G_TYPE_CHECK_INSTANCE_TYPE(native, engine().webViewType())) {
        return false;
    }
    if (watched(native) != nullptr) {
        return true;
    }
    const EngineCalls& calls = engine();
    void* manager = calls.viewContentManager(native);
    if (manager == nullptr) {
        return false;
    }
    // Connected before the channel exists, so that no report is missed.
    g_signal_connect(manager, MESSAGE_SIGNAL, G_CALLBACK(onReport), native);
    if (calls.registerWorldChannel(manager, CHANNEL, WORLD) == FALSE) {
        g_signal_handlers_disconnect_by_func(manager, reinterpret_cast<gpointer>(onReport), native);
        return false;
    }
    void* script = calls.newWorldScript(REPORT_SCRIPT, INJECT_TOP_FRAME, INJECT_AT_DOCUMENT_START, WORLD, nullptr,
                                        nullptr);
    if (script == nullptr) {
        return false;
    }
    calls.addScript(manager, script);
    calls.unrefScript(script);
    views()[native];
    g_object_weak_ref(G_OBJECT(native), onViewFinalized, nullptr);
    return true;
}

bool WebViewUserNavigation::ByUser(const wxWebViewEvent& event) {
    const wxWebView* view = dynamic_cast<const wxWebView*>(event.GetEventObject());
    ViewState* state = view != nullptr ? watched(view->GetNativeBackend()) : nullptr;
    if (state != nullptr && state->accounted && state->account.url == event.GetURL().utf8_string()) {
        state->accounted = false;
        return state->account.byUser;
    }
    return event.GetNavigationAction() == wxWEBVIEW_NAV_ACTION_USER;
}
