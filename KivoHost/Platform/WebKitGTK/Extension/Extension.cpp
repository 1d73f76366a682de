// The web-process side of the host's web views. Pages post script messages
// with window.webkit.messageHandlers.<name>.postMessage; the engine hands
// them over without saying which frame posted them. In every frame this
// extension gives each registered handler a postMessage of its own that
// knows its frame and sends the message to the view as a user message with
// that frame; the view delivers only those. A script that reaches the
// engine's own postMessage (through the prototype) gets no frame and its
// message is dropped on the other side.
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
