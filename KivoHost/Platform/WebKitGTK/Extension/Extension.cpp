// The web-process side of the host's web views. Pages post script messages
// with window.webkit.messageHandlers.<name>.postMessage; the engine hands
// them over without saying which frame posted them. In every frame this
// extension gives each registered handler a postMessage of its own that
// knows its frame and sends the message to the view as a user message with
// that frame; the view delivers only those. A script that reaches the
// engine's own postMessage (through the prototype) gets no frame and its
// message is dropped on the other side.
//
// Navigations are tagged the same way: the engine's navigation decision in
// the view names no frame, so every frame reports the navigations its user
// starts there before the engine asks for them (a link's activation from
// the frame's own click, a form's submission from its submit event or its
// submit()), with the frame they come from and the one they target. The
// engine's form manager reports submissions only after the decision.
#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <set>
#include <string>

namespace {

std::set<std::string>& names() {
  static auto* s = new std::set<std::string>();
  return *s;
}

constexpr const char* kTaggedMessage = "kivo.script-message";
constexpr const char* kNavigationFrame = "kivo.navigation-frame";

// Where a navigation goes, as the view reads it.
enum Target { TargetMain = 0, TargetSub = 1, TargetNewWindow = 2 };

void sendNavigation(WebKitWebPage* page, const char* kind, bool sourceMain,
                    const std::string& sourceURL, int target, const std::string& targetURL,
                    const std::string& url) {
  // "(sbsiss)": the kind, the source frame, the target and its address, the URL.
  GVariant* parts[] = {g_variant_new_string(kind),
                       g_variant_new_boolean(sourceMain),
                       g_variant_new_string(sourceURL.c_str()),
                       g_variant_new_int32(target),
                       g_variant_new_string(targetURL.c_str()),
                       g_variant_new_string(url.c_str())};
  GVariant* params = g_variant_new_tuple(parts, G_N_ELEMENTS(parts));
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(kNavigationFrame, params),
                                       nullptr, nullptr, nullptr);
}

std::string uriOf(WebKitFrame* frame) {
  const char* u = frame ? webkit_frame_get_uri(frame) : nullptr;
  return u ? u : "";
}

struct LinkWatch {
  GWeakRef page;
  GWeakRef frame;
};

void destroyLinkWatch(gpointer p) {
  auto* w = static_cast<LinkWatch*>(p);
  g_weak_ref_clear(&w->page);
  g_weak_ref_clear(&w->frame);
  delete w;
}

// A navigation the frame's user starts, before the engine asks about it:
// its kind ("link", "form", or either with "-cancel" when the page
// prevented it after all), its resolved address and how its target reads
// (0 this frame, 1 the top, 2 a new window, 3 another frame).
void navigationStarting(JSCValue* kindValue, JSCValue* href, JSCValue* how, gpointer p) {
  auto* w = static_cast<LinkWatch*>(p);
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&w->page));
  auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&w->frame));
  if (page && frame && kindValue && jsc_value_is_string(kindValue) && href &&
      jsc_value_is_string(href) && how && jsc_value_is_number(how)) {
    char* kind = jsc_value_to_string(kindValue);
    char* url = jsc_value_to_string(href);
    int reads = jsc_value_to_int32(how);
    static const char* kinds[] = {"link", "form", "link-cancel", "form-cancel"};
    bool known = false;
    for (const char* k : kinds) known = known || g_strcmp0(kind, k) == 0;
    bool main = webkit_frame_is_main_frame(frame);
    std::string frameURL = uriOf(frame);
    int target = TargetMain;
    std::string targetURL;
    if (reads == 0) {
      target = main ? TargetMain : TargetSub;
      targetURL = frameURL;
    } else if (reads == 2) {
      target = TargetNewWindow;
    }
    // Another frame (3) is not known here: it is taken for the top, whose
    // rules are the stricter.
    if (known) sendNavigation(page, kind, main, frameURL, target, targetURL, url ? url : "");
    g_free(url);
    g_free(kind);
  }
  if (frame) g_object_unref(frame);
  if (page) g_object_unref(page);
}

// Installed in every frame before its page's scripts run: the page's later
// changes to the prototypes do not reach the functions kept here, and the
// listeners, the first in the capture phase, cannot be taken away. A form's
// submit() fires no submit event: it reports through its own wrapper.
constexpr const char* kNavigationWatcher = R"js((report) => {
  const closest = Element.prototype.closest;
  const getAttribute = Element.prototype.getAttribute;
  const querySelector = Document.prototype.querySelector;
  const get = (proto, name) => Object.getOwnPropertyDescriptor(proto, name).get;
  const anchorHref = get(HTMLAnchorElement.prototype, "href");
  const areaHref = get(HTMLAreaElement.prototype, "href");
  const formAction = get(HTMLFormElement.prototype, "action");
  const buttonAction = get(HTMLButtonElement.prototype, "formAction");
  const inputAction = get(HTMLInputElement.prototype, "formAction");
  const ownerDocument = get(Node.prototype, "ownerDocument");
  const submit = HTMLFormElement.prototype.submit;
  const IsElement = Element, IsArea = HTMLAreaElement, IsForm = HTMLFormElement;
  const IsButton = HTMLButtonElement, IsInput = HTMLInputElement;
  const lower = String.prototype.toLowerCase;
  const later = setTimeout;
  const defaultPrevented = get(Event.prototype, "defaultPrevented");
  const doc = document, self = window, top = window.top, parent = window.parent;
  const baseTarget = () => {
    const base = querySelector.call(doc, "base[target]");
    return base ? getAttribute.call(base, "target") : "";
  };
  const how = (target) => {
    target = lower.call(target || baseTarget() || "");
    if (target === "_top") return top === self ? 0 : 1;
    if (target === "_parent") return parent === self ? 0 : parent === top ? 1 : 3;
    if (target === "_blank") return 2;
    if (target !== "" && target !== "_self") return 3;
    return 0;
  };
  const Observer = MutationObserver;
  const observe = Observer.prototype.observe, disconnect = Observer.prototype.disconnect;
  const watched = {attributes: true, childList: true, subtree: true,
                   attributeFilter: ["href", "target", "action", "formaction", "formtarget"]};
  // What the page's own listeners change after this report (the address,
  // the target, a base) is reported again before the navigation starts:
  // mutation callbacks run after each listener. A prevented default after
  // all withdraws the report once the event is over.
  const follow = (e, kind, element, read) => {
    let [url, reads] = read();
    report(kind, url, reads);
    const again = () => {
      const [now, nowReads] = read();
      if (now === url && nowReads === reads) return;
      report(kind + "-cancel", url, 0);
      [url, reads] = [now, nowReads];
      report(kind, url, reads);
    };
    const o = new Observer(again);
    observe.call(o, doc, watched);
    observe.call(o, element, watched);
    later(() => {
      disconnect.call(o);
      if (defaultPrevented.call(e)) report(kind + "-cancel", url, 0);
    }, 0);
  };
  addEventListener("click", (e) => {
    let node = e.target;
    if (!(node instanceof IsElement)) node = node && node.parentElement;
    const link = node ? closest.call(node, "a[href], area[href]") : null;
    if (!link) return;
    follow(e, "link", link, () => [
      link instanceof IsArea ? areaHref.call(link) : anchorHref.call(link),
      how(getAttribute.call(link, "target"))]);
  }, true);
  const actionOf = (form, submitter) => {
    if (submitter && getAttribute.call(submitter, "formaction") !== null) {
      if (submitter instanceof IsButton) return buttonAction.call(submitter);
      if (submitter instanceof IsInput) return inputAction.call(submitter);
    }
    return formAction.call(form);
  };
  addEventListener("submit", (e) => {
    const form = e.target;
    if (!(form instanceof IsForm)) return;
    const submitter = e.submitter;
    follow(e, "form", form, () => [
      actionOf(form, submitter),
      how((submitter && getAttribute.call(submitter, "formtarget")) ||
          getAttribute.call(form, "target"))]);
  }, true);
  Object.defineProperty(HTMLFormElement.prototype, "submit", {
    configurable: true, writable: true,
    value: function () {
      if (this instanceof IsForm) {
        // A form of another document is submitted in its own frame.
        const here = ownerDocument.call(this) === doc;
        report("form", formAction.call(this), here ? how(getAttribute.call(this, "target")) : 3);
      }
      return submit.call(this);
    },
  });
})js";

void watchNavigations(WebKitWebPage* page, WebKitFrame* frame, JSCContext* ctx) {
  JSCValue* install = jsc_context_evaluate(ctx, kNavigationWatcher, -1);
  if (!install || !jsc_value_is_function(install)) {
    if (install) g_object_unref(install);
    return;
  }
  auto* w = new LinkWatch{};
  g_weak_ref_init(&w->page, page);
  g_weak_ref_init(&w->frame, frame);
  JSCValue* report =
      jsc_value_new_function(ctx, "report", G_CALLBACK(navigationStarting), w, destroyLinkWatch,
                             G_TYPE_NONE, 3, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  JSCValue* done = jsc_value_function_call(install, JSC_TYPE_VALUE, report, G_TYPE_NONE);
  if (done) g_object_unref(done);
  g_object_unref(report);
  g_object_unref(install);
}

struct Poster {
  std::string name;
  bool mainFrame;
  GWeakRef page;
  GWeakRef frame;
};

void destroyPoster(gpointer p) {
  auto* poster = static_cast<Poster*>(p);
  g_weak_ref_clear(&poster->page);
  g_weak_ref_clear(&poster->frame);
  delete poster;
}

void post(JSCValue* body, gpointer p) {
  auto* poster = static_cast<Poster*>(p);
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&poster->page));
  if (!page) return;
  auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&poster->frame));
  std::string frameURL = frame && webkit_frame_get_uri(frame) ? webkit_frame_get_uri(frame) : "";
  if (frame) g_object_unref(frame);

  // Kinds as the host's JSValue numbers them.
  enum { Undefined, Null, Boolean, Number, String, Object };
  int kind = Undefined;
  char* text = nullptr;  // g_malloc'd, handed to the message as it is
  double number = 0;
  gboolean boolean = FALSE;
  // Every probe of the value takes the engine's lock: the bridge's messages
  // are strings, so that is asked first.
  if (body && jsc_value_is_string(body)) {
    kind = String;
    text = jsc_value_to_string(body);
  } else if (!body || jsc_value_is_undefined(body)) {
    kind = Undefined;
  } else if (jsc_value_is_null(body)) {
    kind = Null;
  } else if (jsc_value_is_boolean(body)) {
    kind = Boolean;
    boolean = jsc_value_to_boolean(body);
  } else if (jsc_value_is_number(body)) {
    kind = Number;
    number = jsc_value_to_double(body);
  } else {
    kind = Object;
    text = jsc_value_to_json(body, 0);
  }
  // "(sbsisdb)", built from its parts rather than from a format string.
  GVariant* parts[] = {g_variant_new_string(poster->name.c_str()),
                       g_variant_new_boolean(poster->mainFrame),
                       g_variant_new_string(frameURL.c_str()),
                       g_variant_new_int32(kind),
                       g_variant_new_take_string(text ? text : g_strdup("")),
                       g_variant_new_double(number),
                       g_variant_new_boolean(boolean)};
  GVariant* params = g_variant_new_tuple(parts, G_N_ELEMENTS(parts));
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(kTaggedMessage, params),
                                       nullptr, nullptr, nullptr);
  g_object_unref(page);
}

void windowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                         gpointer) {
  if (world != webkit_script_world_get_default()) return;
  JSCContext* ctx = webkit_frame_get_js_context_for_script_world(frame, world);
  watchNavigations(page, frame, ctx);
  JSCValue* handlers =
      jsc_context_evaluate(ctx, "(window.webkit && window.webkit.messageHandlers) || null", -1);
  if (handlers && jsc_value_is_object(handlers)) {
    for (auto& name : names()) {
      JSCValue* h = jsc_value_object_get_property(handlers, name.c_str());
      if (h && jsc_value_is_object(h)) {
        auto* poster =
            new Poster{name, static_cast<bool>(webkit_frame_is_main_frame(frame)), {}, {}};
        g_weak_ref_init(&poster->page, page);
        g_weak_ref_init(&poster->frame, frame);
        JSCValue* fn = jsc_value_new_function(ctx, "postMessage", G_CALLBACK(post), poster,
                                              destroyPoster, G_TYPE_NONE, 1, JSC_TYPE_VALUE);
        // Fixed: a page cannot swap it for something that claims another frame.
        jsc_value_object_define_property_data(h, "postMessage", JSC_VALUE_PROPERTY_ENUMERABLE, fn);
        g_object_unref(fn);
        // The handler's script object is made on demand and may be collected
        // and made again without the property above: the window keeps this
        // one for the document's life.
        JSCValue* keep = jsc_context_evaluate(
            ctx, "(h) => Object.defineProperty(window, Symbol(), {value: h})", -1);
        if (keep && jsc_value_is_function(keep)) {
          JSCValue* done = jsc_value_function_call(keep, JSC_TYPE_VALUE, h, G_TYPE_NONE);
          if (done) g_object_unref(done);
        }
        if (keep) g_object_unref(keep);
      }
      if (h) g_object_unref(h);
    }
  }
  if (handlers) g_object_unref(handlers);
  g_object_unref(ctx);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension*, const GVariant* data) {
  auto* v = const_cast<GVariant*>(data);
  if (v && g_variant_is_of_type(v, G_VARIANT_TYPE("as"))) {
    GVariantIter it;
    g_variant_iter_init(&it, v);
    const char* name = nullptr;
    while (g_variant_iter_next(&it, "&s", &name)) names().insert(name);
  }
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(windowObjectCleared), nullptr);
}
