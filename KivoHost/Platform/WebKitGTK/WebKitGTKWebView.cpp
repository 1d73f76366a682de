/*
 * Wraps an engine web view in a WebView object and translates both ways: calls on the object
 * become engine calls, and engine signals become delegate calls, script answers and property
 * changes. A signal brings only a raw engine pointer, so a process-wide table of weak references
 * leads back to the object. installEngine has to run before a view is made, because the
 * constructor builds on the shared context, and attach has to follow construction, because it
 * needs a shared owner. Flags set by the app's calls, the policy signal and the time-out decide
 * how a later load failure is reported. Custom schemes are answered by task objects that feed a
 * stream the engine reads.
 */
#include "KivoHost/Platform/WebKitGTK/WebKitGTKWebView.h"

#include <jsc/jsc.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "KivoHost/Platform/Log.h"
#include "KivoHost/Platform/MainQueue.h"
#include "KivoHost/Platform/WebKitGTK/Automation.h"
#include "KivoHost/Platform/WebKitGTK/LoadErrors.h"
#include "KivoHost/Platform/WebKitGTK/SchemeStream.h"

// Where the web-process extension is when neither the options nor
// KIVO_WEBEXT_DIR say: defined by the program, not by this library (the
// build's own folder for the programs of the build, the installed one for a
// product built against the package).
extern "C" const char kivohost_webext_dir[];

namespace KivoHost {

namespace {

// Null until installEngine makes it, then shared by all the views; schemes and extension data
// belong to it, not to a single view.
WebKitWebContext* g_context = nullptr;
// Schemes already registered with the context. The set is allocated once and deliberately not
// freed, so it stays usable while other static objects are being destroyed at exit.
std::set<std::string>& schemes() {
  static auto* s = new std::set<std::string>();
  return *s;
}
// The handler names the extension wraps in every frame: every name any
// controller ever registered (a new web process reads them at its start).
std::set<std::string>& handlerNames() {
  static auto* s = new std::set<std::string>();
  return *s;
}
// Filled by attach and erased by the destructor. The references are weak so that the table does
// not keep a view alive; the raw pointer is a key and is not dereferenced through this table.
std::map<WebKitWebView*, std::weak_ptr<WebKitGTKWebView>>& views() {
  static auto* m = new std::map<WebKitWebView*, std::weak_ptr<WebKitGTKWebView>>();
  return *m;
}

void logError(const std::string& text) {
  static auto log = UnifiedLog::make("kivo", "webengine");
  log->log(LogLevel::Error, text);
}

// The context keeps one value, so the whole set is sent again after a name is added, not just the
// new name. The variant the builder returns is floating and the context takes it over, so nothing
// is released here.
void publishHandlerNames() {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
  for (auto& n : handlerNames()) g_variant_builder_add(&b, "s", n.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(g_context,
                                                                 g_variant_builder_end(&b));
}

// Gives null both for an unknown pointer and for an object whose last owner has let go. The strong
// reference it returns keeps the object alive for the length of a callback, even when a delegate
// drops the view in the middle of it.
std::shared_ptr<WebKitGTKWebView> viewOf(WebKitWebView* v) {
  auto it = views().find(v);
  return it == views().end() ? nullptr : it->second.lock();
}

// Undefined and a missing value both stay the default JSValue. Arrays and other objects travel as
// JSON text in the string field: an object with a set to 1 arrives as kind Object with the string
// {"a":1}. When the engine can make no JSON of a value, the kind is still Object and the string
// stays empty.
JSValue valueOf(JSCValue* v) {
  JSValue out;
  if (!v || jsc_value_is_undefined(v)) return out;
  if (jsc_value_is_null(v)) {
    out.kind = JSValue::Kind::Null;
  } else if (jsc_value_is_boolean(v)) {
    out.kind = JSValue::Kind::Boolean;
    out.boolean = jsc_value_to_boolean(v);
  } else if (jsc_value_is_number(v)) {
    out.kind = JSValue::Kind::Number;
    out.number = jsc_value_to_double(v);
  } else if (jsc_value_is_string(v)) {
    char* s = jsc_value_to_string(v);
    out = JSValue::Text(s ? s : "");
    g_free(s);
  } else {
    out.kind = JSValue::Kind::Object;
    if (char* json = jsc_value_to_json(v, 0)) {
      out.string = json;
      g_free(json);
    }
  }
  return out;
}

// The engine gives port 0 for a protocol's default port: http on port 80 yields 0, http on port
// 8080 yields 8080. Protocol and host may be null, and then the fields keep their defaults.
SecurityOrigin originOf(const std::string& uri) {
  SecurityOrigin o;
  if (WebKitSecurityOrigin* s = webkit_security_origin_new_for_uri(uri.c_str())) {
    if (const char* p = webkit_security_origin_get_protocol(s)) o.protocol = p;
    if (const char* h = webkit_security_origin_get_host(s)) o.host = h;
    o.port = webkit_security_origin_get_port(s);
    webkit_security_origin_unref(s);
  }
  return o;
}

// Headers come as name and value pairs, so a repeated name gives several entries in their original
// order. The engine returns null headers for a request that is not HTTP, and the list then stays
// empty.
URLRequest requestOf(WebKitURIRequest* r) {
  URLRequest out;
  if (const char* u = webkit_uri_request_get_uri(r)) out.url = URL::Parse(u);
  if (const char* m = webkit_uri_request_get_http_method(r)) out.httpMethod = m;
  if (SoupMessageHeaders* h = webkit_uri_request_get_http_headers(r)) {
    soup_message_headers_foreach(
        h,
        +[](const char* name, const char* value, gpointer p) {
          static_cast<URLRequest*>(p)->headers.emplace_back(name, value);
        },
        &out);
  }
  return out;
}

NavigationType typeOf(WebKitNavigationType t) {
  switch (t) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return NavigationType::LinkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
      return NavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return NavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return NavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return NavigationType::FormResubmitted;
    default:
      return NavigationType::Other;
  }
}

// Reads the view's address at the moment of the call. Before anything has been loaded there is
// none, and the frame then has neither a URL nor an origin.
FrameInfo mainFrameOf(WebKitWebView* v) {
  FrameInfo f;
  f.isMainFrame = true;
  if (const char* u = webkit_web_view_get_uri(v)) {
    f.request.url = URL::Parse(u);
    f.securityOrigin = originOf(u);
  }
  return f;
}

// The engine names no frame for a navigation: the extension's report gives
// the frames of those a frame's user started (NavigationFrames); the others
// are put to the delegate as the main frame's, the stricter of the two rules.
NavigationAction actionOf(WebKitWebView* v, WebKitNavigationAction* a, bool newWindow,
                          NavigationFrames* frames) {
  NavigationAction out;
  out.navigationType = typeOf(webkit_navigation_action_get_navigation_type(a));
  out.request = requestOf(webkit_navigation_action_get_request(a));
  out.userGesture = webkit_navigation_action_is_user_gesture(a);
  out.sourceFrame = mainFrameOf(v);
  // The missing target frame is what marks an action as asking for a new window.
  if (!newWindow) out.targetFrame = mainFrameOf(v);
  // Runs last, on an action that is already filled in, so what the extension reported can replace
  // the main-frame answer set above.
  if (frames) frames->apply(out, mainFrameOf(v), newWindow);
  return out;
}

// One request of a custom scheme, answered into the engine's request.
class EngineSchemeTask : public URLSchemeTask,
                         public std::enable_shared_from_this<EngineSchemeTask> {
 public:
  // Everything the handler may ask about is copied now, because the engine can drop its request
  // before the task ends; request() goes on working after that. Watching is a separate step
  // because shared_from_this cannot be used inside a constructor.
  EngineSchemeTask(WebKitURISchemeRequest* r, std::weak_ptr<WebKitGTKWebView> view)
      : request_(r), view_(std::move(view)) {
    if (const char* u = webkit_uri_scheme_request_get_uri(r)) req_.url = URL::Parse(u);
    if (const char* m = webkit_uri_scheme_request_get_http_method(r)) req_.httpMethod = m;
    if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(r)) {
      soup_message_headers_foreach(
          h,
          +[](const char* name, const char* value, gpointer p) {
            static_cast<URLRequest*>(p)->headers.emplace_back(name, value);
          },
          &req_);
    }
    if (GInputStream* body = webkit_uri_scheme_request_get_http_body(r))
      req_.httpBodyStream = std::make_shared<GInputStreamReader>(body);
  }
  ~EngineSchemeTask() override {
    // GObject writes null through a registered weak pointer when the object goes. Left registered,
    // it would write into this task's freed memory. A null request_ means the engine's object has
    // gone already and its registration with it.
    if (request_)
      g_object_remove_weak_pointer(G_OBJECT(request_), reinterpret_cast<gpointer*>(&request_));
  }

  // Until it is answered the engine's request is watched, not held: the
  // engine drops it when it stops the load.
  void watch() {
    // Call once, after the task has a shared owner. Two registrations are made: this one clears
    // request_, the next one tells the task that the engine gave up.
    g_object_add_weak_pointer(G_OBJECT(request_), reinterpret_cast<gpointer*>(&request_));
    // The weak_ptr on the heap belongs to the callback, which runs once and deletes it, also when
    // the task is long gone. The engine also drops a request that was answered normally, hence the
    // tests of responded_ and ended_; after a response it is the feed that reports a stop.
    g_object_weak_ref(
        G_OBJECT(request_),
        +[](gpointer p, GObject*) {
          auto* weak = static_cast<std::weak_ptr<EngineSchemeTask>*>(p);
          if (auto t = weak->lock(); t && !t->responded_ && !t->ended_) t->stopped();
          delete weak;
        },
        new std::weak_ptr<EngineSchemeTask>(shared_from_this()));
  }

  const URLRequest& request() const override { return req_; }

  // A handler's calls must come in this order: one response, any number of data pieces, then a
  // finish or a failure. A failure may also come first, in place of the response. A call out of
  // order is logged and dropped and leaves the task's state as it was.
  void didReceiveResponse(const HTTPURLResponse& r) override {
    if (closed("a response")) return;
    if (responded_) return breach("a second response");
    if (!request_) return;
    // Set before the request is finished below: the engine may let go of the request as a result,
    // and the watch callback must then see an answered task, not a stopped one.
    responded_ = true;
    feed_ = std::make_shared<SchemeFeed>();
    std::weak_ptr<EngineSchemeTask> weak = shared_from_this();
    // The task owns the feed, so a strong capture would make a cycle and neither would be freed. A
    // stream that ends after didFinish or didFailWithError is an ordinary end, which streamEnded_
    // tells apart from a stop.
    feed_->onStopped = [weak] {
      if (auto t = weak.lock(); t && !t->streamEnded_) t->stopped();
    };
    GInputStream* stream = SchemeFeed::NewStream(feed_);
    // The length -1 means unknown: the body is pushed piece by piece and ends when the feed is
    // finished. The response holds its own reference to the stream, so ours is dropped next.
    WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, -1);
    g_object_unref(stream);
    auto code = static_cast<guint>(r.statusCode);
    webkit_uri_scheme_response_set_status(resp, code, soup_status_get_phrase(code));
    // The engine takes the type from here only; a header alone fails the load.
    webkit_uri_scheme_response_set_content_type(resp, r.mimeType && !r.mimeType->empty()
                                                          ? r.mimeType->c_str()
                                                          : "application/octet-stream");
    // The response takes ownership of these headers when they are set, so they are not freed here.
    // Appending keeps repeated names as separate headers.
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (auto& [name, value] : r.headerFields)
      soup_message_headers_append(h, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(resp, h);
    webkit_uri_scheme_request_finish_with_response(request_, resp);
    g_object_unref(resp);
  }

  void didReceiveData(std::span<const uint8_t> data) override {
    if (closed("data")) return;
    if (!responded_) return breach("data before a response");
    if (feed_) feed_->push(data);
  }

  void didFinish() override {
    if (closed("a finish")) return;
    if (!responded_) return breach("a finish without a response");
    // Both flags go up before the feed is finished, so that the engine closing the stream in
    // answer to it does not count as a stop.
    ended_ = streamEnded_ = true;
    if (feed_) feed_->finish();
  }

  // Data pushed but not yet taken by the engine, for a handler that wants to hold back. Before a
  // response there is no feed: this is 0 and whenUnreadAtMost drops its callback uncalled, so wait
  // only after didReceiveResponse.
  size_t unread() const override { return feed_ ? feed_->buffered() : 0; }
  void whenUnreadAtMost(size_t level, std::function<void()> caughtUp) override {
    if (feed_) feed_->whenBufferedAtMost(level, std::move(caughtUp));
  }

  // There are two ways to fail. Before a response the engine's request itself is failed, with
  // domain, code and text. After one the request has been used up, so the error goes through the
  // stream and only its text survives.
  void didFailWithError(const WebError& e) override {
    if (closed("a failure")) return;
    ended_ = true;
    if (feed_) {
      streamEnded_ = true;
      feed_->fail(e.localizedDescription);
    } else if (request_) {
      GError* err = g_error_new_literal(g_quark_from_string(e.domain.c_str()),
                                        static_cast<gint>(e.code), e.localizedDescription.c_str());
      webkit_uri_scheme_request_finish_error(request_, err);
      g_error_free(err);
    }
  }

 private:
  // An input stream over the engine's request body, read on one thread.
  class GInputStreamReader : public InputStream {
   public:
    explicit GInputStreamReader(GInputStream* s) : s_(G_INPUT_STREAM(g_object_ref(s))) {}
    ~GInputStreamReader() override { g_object_unref(s_); }
    void open() override { open_ = true; }
    void close() override { open_ = false; }
    bool hasBytesAvailable() const override { return open_ && !end_; }
    // Blocks until the engine has bytes. Gives -1 when closed or on an error, which streamError
    // then describes, and 0 at the end. hasBytesAvailable stays true until that 0 has been seen: a
    // 10-byte body read 8 at a time can give 8, 2 and 0, and only the last turns it false.
    ptrdiff_t read(uint8_t* buf, size_t max) override {
      if (!open_) return -1;
      GError* e = nullptr;
      gssize n = g_input_stream_read(s_, buf, max, nullptr, &e);
      if (n < 0) {
        error_ = e ? e->message : "read failed";
        if (e) g_error_free(e);
        return -1;
      }
      if (n == 0) end_ = true;
      return n;
    }
    std::string streamError() const override { return error_; }

   private:
    GInputStream* s_;
    bool open_ = false, end_ = false;
    std::string error_;
  };

  // Returns true when the caller must drop its call. A handler can meet the stopped case in good
  // faith: stopped_ is set at once, but the handler is told on a later turn of the main queue and
  // may send something in between.
  bool closed(const char* what) {
    if (stopped_) {
      breach(std::string(what) + " on a stopped scheme task");
      return true;
    }
    if (ended_) {
      breach(std::string(what) + " on a scheme task that has ended");
      return true;
    }
    return false;
  }
  void breach(const std::string& what) { logError("scheme task protocol: " + what); }

  // Reached from the watch callback before a response and from the feed after one; the first to
  // arrive counts. The captured self keeps the task alive until the handler has been told. If the
  // view has gone by then, nobody is told.
  void stopped() {
    if (stopped_) return;
    stopped_ = true;
    // Told from the main context, never inside the engine's own call.
    auto self = shared_from_this();
    MainQueue::main().async([self] {
      auto v = self->view_.lock();
      if (!v || !self->req_.url) return;
      if (auto h = v->configuration().urlSchemeHandler(self->req_.url->scheme()))
        h->stopURLSchemeTask(*v, self);
    });
  }

  WebKitURISchemeRequest* request_;
  std::weak_ptr<WebKitGTKWebView> view_;
  URLRequest req_;
  std::shared_ptr<SchemeFeed> feed_;
  // responded_: the engine's request was finished with a response. ended_: the handler finished or
  // failed. streamEnded_: the feed was ended from this side, so a failure before a response leaves
  // it false. stopped_: the engine gave up first.
  bool responded_ = false, ended_ = false, streamEnded_ = false, stopped_ = false;
};

// A scheme is registered for the whole context, so this runs for any view in it, and the view's
// own configuration is asked for the handler. A view without one gets an unknown-protocol error,
// even when another view serves the same scheme.
void onSchemeRequest(WebKitURISchemeRequest* r, gpointer) {
  auto view = viewOf(webkit_uri_scheme_request_get_web_view(r));
  const char* scheme = webkit_uri_scheme_request_get_scheme(r);
  auto handler = view ? view->configuration().urlSchemeHandler(scheme ? scheme : "") : nullptr;
  if (!handler) {
    GError* e = g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL,
                                    "no handler serves this scheme here");
    webkit_uri_scheme_request_finish_error(r, e);
    g_error_free(e);
    return;
  }
  // Nothing here keeps the task after this function returns: a handler that answers later has to
  // hold the shared pointer. Watching starts before the handler is called, so that a load dropped
  // during that call is noticed.
  auto task = std::make_shared<EngineSchemeTask>(r, view);
  task->watch();
  handler->startURLSchemeTask(*view, task);
}

void registerScheme(const std::string& scheme) {
  // Registration belongs to the context, so the second view with the same scheme stops here.
  if (!schemes().insert(scheme).second) return;
  webkit_web_context_register_uri_scheme(g_context, scheme.c_str(), onSchemeRequest, nullptr,
                                         nullptr);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(g_context);
  // Secure, so that such addresses are not treated as mixed content in a secure page;
  // CORS-enabled, so that pages of other origins can make cross-origin requests to them.
  webkit_security_manager_register_uri_scheme_as_secure(sm, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, scheme.c_str());
}

// Completions of snapshots: held until the engine answers.
struct SnapshotDone {
  std::function<void(std::optional<Bitmap>, std::optional<WebError>)> completion;
};

}  // namespace

// A script the engine was asked to run, shared by the engine's callback and
// the view's list of unanswered scripts: whichever answers first answers.
struct WebKitGTKWebView::PendingScript {
  std::function<void(const ScriptResult&)> completion;
  std::weak_ptr<WebKitGTKWebView> view;
  uint64_t id = 0;
  // Which engine call started the script. It picks the finish function below, which has to match
  // that call.
  bool async = false;
  bool answered = false;

  void answer(const ScriptResult& r) {
    // Answered already: this is the engine's late answer from a document
    // that has gone.
    if (answered) return;
    answered = true;
    // Erasing here does not disturb the loop in documentGone, which walks a map already moved out
    // of scripts_. When the view has gone there is no list to tidy, but the completion is still
    // called.
    if (auto v = view.lock()) v->scripts_.erase(id);
    // Moved out first, so whatever the completion captured is freed right after the call and not
    // when the engine lets go of the record.
    if (auto done = std::move(completion)) done(r);
  }

  static void finished(GObject* source, GAsyncResult* result, gpointer p) {
    // Takes over the pointer made by track. The record therefore lives to the end of this
    // function, even after answer has erased it from the view's list.
    std::unique_ptr<std::shared_ptr<PendingScript>> held(
        static_cast<std::shared_ptr<PendingScript>*>(p));
    PendingScript& s = **held;
    GError* e = nullptr;
    JSCValue* v =
        s.async ? webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                        result, &e)
                : webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &e);
    ScriptResult r;
    if (e) {
      r.error = WebError{"WKErrorDomain", e->code, e->message, std::nullopt};
      g_error_free(e);
    } else {
      r.value = valueOf(v);
    }
    if (v) g_object_unref(v);
    s.answer(r);
  }
};

// The pointer returned belongs to the engine call it is passed to and is freed by
// PendingScript::finished, so each result must go to exactly one such call. Ids rise from 1 and
// are not reused, so a late answer cannot erase a newer script's entry.
void* WebKitGTKWebView::track(std::function<void(const ScriptResult&)> completion, bool async) {
  auto s = std::make_shared<PendingScript>();
  s->completion = std::move(completion);
  s->view = std::static_pointer_cast<WebKitGTKWebView>(shared_from_this());
  s->id = ++nextScript_;
  s->async = async;
  // Without a completion there is nobody to answer; the engine's callback
  // still frees the record.
  if (s->completion) scripts_[s->id] = s;
  return new std::shared_ptr<PendingScript>(std::move(s));
}

void WebKitGTKWebView::documentGone() {
  // Taken first: a completion may send a script at once, to the new document.
  auto gone = std::move(scripts_);
  // A moved-from map is valid but its contents are unspecified, so it is emptied before
  // completions can add to it.
  scripts_.clear();
  for (auto& [id, s] : gone) s->answer({{}, pageChangedError()});
}

namespace {}  // namespace

// The engine's callbacks, as static functions nested in the view so that they reach its private
// state. Where a handler returns a gboolean, TRUE means dealt with here and FALSE leaves the
// matter to the engine's default.
struct WebKitGTKWebView::Signals {
  static std::shared_ptr<WebKitGTKWebView> self(WebKitWebView* v) { return viewOf(v); }

  static void notify(WebKitWebView* v, GParamSpec* p, gpointer) {
    auto s = self(v);
    if (!s) return;
    std::string name = p->name;
    if (name == "uri") s->didChange(WebViewProperty::URL);
    if (name == "title") s->didChange(WebViewProperty::Title);
    if (name == "is-loading") s->didChange(WebViewProperty::Loading);
  }

  static gboolean decide(WebKitWebView* v, WebKitPolicyDecision* d, WebKitPolicyDecisionType type,
                         gpointer) {
    auto s = self(v);
    // Response decisions are left to the engine. The test must stand before the cast below,
    // because a response decision has no navigation action.
    if (!s || type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* nav = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(d));
    NavigationAction action =
        actionOf(v, nav, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION, &s->frames_);
    // A navigation of this view, allowed or not, is what ends the load
    // under way, if one is: its cancellation is nobody's failure.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) s->stoppedByApp_ = true;
    auto delegate = s->navigationDelegate.lock();
    // Without a delegate every navigation that gets here is allowed.
    if (!delegate) {
      webkit_policy_decision_use(d);
      return TRUE;
    }
    // The delegate may answer long after this returns. The reference keeps the decision alive
    // until then, and TRUE tells the engine to wait. The answer releases it, which is why a second
    // answer has to be turned away. If no answer comes, the navigation stays pending.
    g_object_ref(d);
    auto answered = std::make_shared<bool>(false);
    delegate->decidePolicyForNavigationAction(*s, action, [d, answered](NavigationActionPolicy p) {
      if (*answered) {
        logError("a navigation policy decided twice");
        return;
      }
      *answered = true;
      if (p == NavigationActionPolicy::Allow) {
        webkit_policy_decision_use(d);
      } else {
        webkit_policy_decision_ignore(d);
      }
      g_object_unref(d);
    });
    return TRUE;
  }

  static GtkWidget* create(WebKitWebView* v, WebKitNavigationAction* a, gpointer) {
    auto s = self(v);
    auto ui = s ? s->uiDelegate.lock() : nullptr;
    if (!ui) return nullptr;
    // The delegate is asked even though its view cannot be used, since it may open the address in
    // its own way from within the call. Returning null makes the engine open no window.
    auto made = ui->createWebView(*s, s->configuration(), actionOf(v, a, true, &s->frames_));
    // A view the engine can use here must be made related to this one; the
    // host makes none of its own (the core opens its windows itself).
    if (made) logError("a web view made for a new window is not related to its opener; refused");
    return nullptr;
  }

  static void close(WebKitWebView* v, gpointer) {
    auto s = self(v);
    if (auto ui = s ? s->uiDelegate.lock() : nullptr) ui->webViewDidClose(*s);
  }

  // Every script dialog of a view goes through here. Returning FALSE hands
  // it back to the engine, which then deals with it itself.
  static gboolean dialog(WebKitWebView* v, WebKitScriptDialog* d, gpointer) {
    // A WebDriver session answers the dialogs of the view it drives: the
    // engine's own handling keeps the dialog open for it.
    if (webkit_web_view_is_controlled_by_automation(v)) return FALSE;
    auto s = self(v);
    auto ui = s ? s->uiDelegate.lock() : nullptr;
    if (!ui) return FALSE;
    std::string message = webkit_script_dialog_get_message(d);
    FrameInfo frame = mainFrameOf(v);
    // Answered inside the signal, the engine completes the dialog itself
    // when the signal returns; answered later, it is closed here.
    struct Pending {
      WebKitScriptDialog* dialog;
      bool inSignal = true, done = false;
    };
    // Holding a reference and returning TRUE is how the engine is told that the dialog is still
    // open; the page's script waits meanwhile. For example, an alert dismissed a second later
    // finds inSignal false, so it is closed and then released. A second answer stops at done,
    // before it can touch a released dialog.
    auto p = std::make_shared<Pending>(Pending{webkit_script_dialog_ref(d)});
    auto answer = [p](const std::function<void(WebKitScriptDialog*)>& set) {
      if (p->done) return;
      p->done = true;
      set(p->dialog);
      if (!p->inSignal) webkit_script_dialog_close(p->dialog);
      webkit_script_dialog_unref(p->dialog);
    };
    switch (webkit_script_dialog_get_dialog_type(d)) {
      case WEBKIT_SCRIPT_DIALOG_ALERT:
        ui->runJavaScriptAlertPanel(*s, message, frame,
                                    [answer] { answer([](WebKitScriptDialog*) {}); });
        break;
      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      // Leaving a page is asked with the same panel as a confirm: true lets the navigation go on,
      // false keeps the page.
      case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        ui->runJavaScriptConfirmPanel(*s, message, frame, [answer](bool ok) {
          answer(
              [ok](WebKitScriptDialog* d) { webkit_script_dialog_confirm_set_confirmed(d, ok); });
        });
        break;
      case WEBKIT_SCRIPT_DIALOG_PROMPT: {
        std::string def = webkit_script_dialog_prompt_get_default_text(d);
        ui->runJavaScriptTextInputPanel(*s, message, def, frame,
                                        [answer](std::optional<std::string> t) {
                                          // No text is the prompt cancelled: the page reads null.
                                          answer([t](WebKitScriptDialog* d) {
                                            if (t)
                                              webkit_script_dialog_prompt_set_text(d, t->c_str());
                                          });
                                        });
        break;
      }
    }
    // Has to come after the delegate call: set earlier, an answer given during that call would
    // close a dialog the engine is about to complete.
    p->inSignal = false;
    return TRUE;
  }

  static gboolean permission(WebKitWebView* v, WebKitPermissionRequest* r, gpointer) {
    auto s = self(v);
    // Other kinds of request, such as location or notifications, are refused without asking
    // anyone. TRUE is returned because the refusal is the answer.
    if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(r)) {
      webkit_permission_request_deny(r);
      return TRUE;
    }
    auto ui = s ? s->uiDelegate.lock() : nullptr;
    if (!ui) {
      webkit_permission_request_deny(r);
      return TRUE;
    }
    auto* m = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(r);
    bool audio = webkit_user_media_permission_is_for_audio_device(m);
    bool video = webkit_user_media_permission_is_for_video_device(m);
    MediaCaptureType type = audio && video ? MediaCaptureType::CameraAndMicrophone
                            : video        ? MediaCaptureType::Camera
                                           : MediaCaptureType::Microphone;
    FrameInfo frame = mainFrameOf(v);
    // Keeps the request alive until the delegate answers, which may be after this returns. The
    // answer gives the reference back, and once keeps a second answer from releasing it twice.
    g_object_ref(r);
    auto once = std::make_shared<bool>(false);
    ui->requestMediaCapturePermission(*s, frame.securityOrigin, frame, type,
                                      [r, once](PermissionDecision p) {
                                        if (*once) return;
                                        *once = true;
                                        // There is no system prompt here: a decision left to it is
                                        // a refusal.
                                        if (p == PermissionDecision::Grant) {
                                          webkit_permission_request_allow(r);
                                        } else {
                                          webkit_permission_request_deny(r);
                                        }
                                        g_object_unref(r);
                                      });
    return TRUE;
  }

  static void loadChanged(WebKitWebView* v, WebKitLoadEvent e, gpointer) {
    auto s = self(v);
    if (!s) return;
    auto d = s->navigationDelegate.lock();
    switch (e) {
      case WEBKIT_LOAD_STARTED:
        s->committed_ = s->failed_ = false;
        // Cleared only when the new load starts. A load that gives way to it and fails before this
        // point still finds the flags that explain its end.
        s->stoppedByApp_ = s->timedOut_ = false;
        if (d) d->didStartProvisionalNavigation(*s);
        break;
      case WEBKIT_LOAD_COMMITTED:
        s->committed_ = true;
        // The time-out covers the wait for a page to begin, not the time its content takes to
        // arrive.
        s->endTimeout();
        // Runs before the delegate hears of the commit, so a script sent from didCommitNavigation
        // belongs to the new document and is not answered as lost.
        s->documentGone();
        if (d) d->didCommitNavigation(*s);
        break;
      case WEBKIT_LOAD_FINISHED:
        s->endTimeout();
        // A failed load finishes too; it was reported as failed.
        if (!s->failed_ && d) d->didFinishNavigation(*s);
        break;
      default:
        break;
    }
  }

  static gboolean loadFailed(WebKitWebView* v, WebKitLoadEvent, gchar* uri, GError* e, gpointer) {
    auto s = self(v);
    if (!s) return FALSE;
    // The engine emits a finished event after a failure. loadChanged reads this flag then, so the
    // delegate does not hear of a success as well.
    s->failed_ = true;
    s->endTimeout();
    // The time-out is tested first, so it is still reported as one when stoppedByApp_ happens to
    // be set too.
    LoadStop stop = s->timedOut_       ? LoadStop::TimedOut
                    : s->stoppedByApp_ ? LoadStop::ByApp
                                       : LoadStop::None;
    WebError w = loadErrorOf(e, uri ? std::optional<std::string>(uri) : std::nullopt, stop);
    if (auto d = s->navigationDelegate.lock()) {
      if (s->committed_) {
        d->didFailNavigation(*s, w);
      } else {
        d->didFailProvisionalNavigation(*s, w);
      }
    }
    return TRUE;  // the host reports it; the engine shows no error page of its own
  }

  static void terminated(WebKitWebView* v, WebKitWebProcessTerminationReason, gpointer) {
    auto s = self(v);
    if (!s) return;
    // The scripts died with the process, so they are answered now. This comes before the delegate
    // call, so a reload started there begins with an empty list.
    s->documentGone();
    if (auto d = s->navigationDelegate.lock()) d->webContentProcessDidTerminate(*s);
  }

  static gboolean userMessage(WebKitWebView* v, WebKitUserMessage* m, gpointer) {
    auto s = self(v);
    // Frame reports for navigations come through the same signal. They are taken first and do not
    // reach a script handler.
    if (s && s->frames_.take(m)) return TRUE;
    if (!s || g_strcmp0(webkit_user_message_get_name(m), kTaggedMessage) != 0) return FALSE;
    GVariant* p = webkit_user_message_get_parameters(m);
    // The fields are name, main frame or not, frame address, kind, text, number and boolean. The
    // extension has to send exactly this shape; anything else is swallowed, which also keeps
    // g_variant_get below from reading values of another type. The strings it gives are borrowed
    // from the message and are copied into msg.
    if (!p || !g_variant_is_of_type(p, G_VARIANT_TYPE("(sbsisdb)"))) return TRUE;
    const char *name = nullptr, *frameURL = nullptr, *text = nullptr;
    gboolean main = FALSE, boolean = FALSE;
    gint32 kind = 0;
    double number = 0;
    g_variant_get(p, "(&sb&si&sdb)", &name, &main, &frameURL, &kind, &text, &number, &boolean);
    ScriptMessage msg;
    msg.name = name;
    // The kind is a plain integer from the web process and is checked before it becomes an enum
    // value. Object has to stay the last kind for this range to hold.
    if (kind < 0 || kind > static_cast<int>(JSValue::Kind::Object)) return TRUE;
    msg.body.kind = static_cast<JSValue::Kind>(kind);
    msg.body.string = text;
    msg.body.number = number;
    msg.body.boolean = boolean;
    msg.frameInfo.isMainFrame = main;
    // A page's messages come from the same few frames: the last frame's
    // parsed address and origin are kept rather than parsed per message.
    if (!s->lastFrame_ || s->lastFrame_->first != frameURL) {
      FrameInfo f;
      f.request.url = URL::Parse(frameURL);
      f.securityOrigin = originOf(frameURL);
      s->lastFrame_.emplace(frameURL, std::move(f));
    }
    msg.frameInfo.request.url = s->lastFrame_->second.request.url;
    msg.frameInfo.securityOrigin = s->lastFrame_->second.securityOrigin;
    auto controller = s->configuration().userContentController;
    auto handler = controller ? controller->scriptMessageHandler(msg.name) : nullptr;
    if (handler) handler->didReceiveScriptMessage(*controller, msg);
    return TRUE;
  }

  static void untagged(WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer p) {
    // A page reached the handler around the extension's wrapper; its frame
    // is unknown, so it is not delivered.
    auto* view = static_cast<WebKitWebView*>(p);
    if (auto s = self(view)) s->untagged_++;
    JSValue body = valueOf(webkit_javascript_result_get_js_value(r));
    // At most 80 bytes of the body reach the log. A number or boolean has no text, so the brackets
    // are then empty.
    logError("a script message without its frame was dropped (" + body.string.substr(0, 80) + ")");
  }

  static void historyChanged(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer,
                             gpointer p) {
    if (auto s = self(static_cast<WebKitWebView*>(p))) s->noteHistory();
  }
};

void WebKitGTKWebView::installEngine(bool ephemeral, const std::string& extensionsDirectory) {
  // The first call decides: a later one changes neither the storage mode nor the extension folder.
  if (g_context) return;
  g_context = ephemeral ? webkit_web_context_new_ephemeral() : webkit_web_context_new();
  std::string dir = extensionsDirectory;
  if (dir.empty()) {
    const char* env = std::getenv("KIVO_WEBEXT_DIR");
    // The order is the argument, then a non-empty KIVO_WEBEXT_DIR, then the program's built-in
    // folder.
    dir = env && *env ? env : kivohost_webext_dir;
  }
  if (!dir.empty()) webkit_web_context_set_web_extensions_directory(g_context, dir.c_str());
  publishHandlerNames();
  WebView::installFactory(
      [](Rect frame, WebViewConfiguration configuration) -> std::shared_ptr<WebView> {
        // Views are made in two steps, because attach needs the shared owner that make_shared sets
        // up.
        auto v = std::make_shared<WebKitGTKWebView>(frame, std::move(configuration));
        v->attach();
        return v;
      });
}

WebKitWebContext* WebKitGTKWebView::context() { return g_context; }

// Returns strong references, so a caller can go through the list while views are being closed.
std::vector<std::shared_ptr<WebKitGTKWebView>> WebKitGTKWebView::live() {
  std::vector<std::shared_ptr<WebKitGTKWebView>> out;
  for (auto& [raw, weak] : views()) {
    if (auto s = weak.lock()) out.push_back(s);
  }
  return out;
}

WebKitGTKWebView::WebKitGTKWebView(Rect frame, WebViewConfiguration configuration)
    : WebView(frame, std::move(configuration)) {
  // Schemes and handler names are registered before the engine view exists, so that a web process
  // started for it already knows them.
  for (auto& [scheme, handler] : this->configuration().urlSchemeHandlers()) registerScheme(scheme);
  auto controller = this->configuration().userContentController;
  if (controller) {
    // The assignment with |= evaluates its right side each time, so all names are inserted even
    // after one has turned out new. The set is published once at the end, and only when it grew.
    bool added = false;
    for (auto& n : controller->scriptMessageHandlerNames())
      added |= handlerNames().insert(n).second;
    if (added) publishHandlerNames();
  }
  content_ = webkit_user_content_manager_new();
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_media_playback_requires_user_gesture(
      settings, this->configuration().mediaPlaybackRequiresUserAction);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  // Pages may ask for the camera and microphone; the UI delegate decides.
  webkit_settings_set_enable_media_stream(settings, TRUE);
  // A view is controlled by automation from its making or never.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", g_context,
                                       "user-content-manager", content_, "settings", settings,
                                       "is-controlled-by-automation",
                                       static_cast<gboolean>(Automation::controlling()), nullptr));
  static uint64_t made = 0;
  // Numbers the views from 1 in the order they are made. Unlike the pointer, a number is not used
  // again after its view has gone.
  serial_ = ++made;
  g_object_unref(settings);
  // A new widget has a floating reference. Sinking it makes it ours, so taking the view out of a
  // window does not destroy it.
  g_object_ref_sink(view_);
  cancellable_ = g_cancellable_new();
  applyUserAgent();
}

WebKitGTKWebView::~WebKitGTKWebView() {
  // The timer holds a raw pointer to this object, so it is ended before anything else is taken
  // down.
  endTimeout();
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  // From here on viewOf finds nothing, so a signal sent during the rest of the teardown does not
  // reach a half-destroyed object.
  views().erase(view_);
  // Handlers are matched by their data pointer, which must be the one attach used: null for the
  // view's own signals, view_ for the content manager and the history list. The list is fetched
  // from the view, so this has to happen before the view is destroyed.
  g_signal_handlers_disconnect_matched(view_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, nullptr);
  g_signal_handlers_disconnect_matched(content_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                       view_);
  g_signal_handlers_disconnect_matched(webkit_web_view_get_back_forward_list(view_),
                                       G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, view_);
  if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view_)))
    gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(view_));
  // Removal from the container dropped the container's reference; ours still holds the widget
  // while destroy makes others let go of it, and is released last.
  gtk_widget_destroy(GTK_WIDGET(view_));
  g_object_unref(view_);
  g_object_unref(content_);
}

// Call once, right after construction: shared_from_this works only when a shared owner exists, and
// a second call would connect the signals twice.
void WebKitGTKWebView::attach() {
  views()[view_] = std::static_pointer_cast<WebKitGTKWebView>(shared_from_this());
  g_signal_connect(view_, "notify::uri", G_CALLBACK(Signals::notify), nullptr);
  g_signal_connect(view_, "notify::title", G_CALLBACK(Signals::notify), nullptr);
  g_signal_connect(view_, "notify::is-loading", G_CALLBACK(Signals::notify), nullptr);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(Signals::decide), nullptr);
  g_signal_connect(view_, "create", G_CALLBACK(Signals::create), nullptr);
  g_signal_connect(view_, "close", G_CALLBACK(Signals::close), nullptr);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(Signals::dialog), nullptr);
  g_signal_connect(view_, "permission-request", G_CALLBACK(Signals::permission), nullptr);
  g_signal_connect(view_, "load-changed", G_CALLBACK(Signals::loadChanged), nullptr);
  g_signal_connect(view_, "load-failed", G_CALLBACK(Signals::loadFailed), nullptr);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(Signals::terminated), nullptr);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(Signals::userMessage), nullptr);
  g_signal_connect(webkit_web_view_get_back_forward_list(view_), "changed",
                   G_CALLBACK(Signals::historyChanged), view_);
  if (auto controller = configuration().userContentController) {
    // The controller can outlive this view, so its observer holds a weak reference and does
    // nothing once the view has gone.
    std::weak_ptr<WebKitGTKWebView> weak =
        std::static_pointer_cast<WebKitGTKWebView>(shared_from_this());
    controller->addChangeObserver([weak] {
      if (auto s = weak.lock()) s->mirrorContent();
    });
  }
  mirrorContent();
}

// Brings the engine's content manager in line with the controller; runs at attach and after a
// change. Scripts are removed and added again in full, which keeps their order, while handlers are
// compared. Going from handlers a and b to b and c registers c, unregisters a and leaves b alone.
void WebKitGTKWebView::mirrorContent() {
  auto controller = configuration().userContentController;
  webkit_user_content_manager_remove_all_scripts(content_);
  if (!controller) return;
  for (auto& s : controller->userScripts()) {
    WebKitUserScript* script =
        webkit_user_script_new(s.source.c_str(),
                               s.forMainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                  : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               s.injectionTime == UserScriptInjectionTime::AtDocumentEnd
                                   ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END
                                   : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                               nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  }
  auto names = controller->scriptMessageHandlerNames();
  bool added = false;
  for (auto& n : names) {
    // Two sets are kept: handlerNames only grows and serves the whole process, registered_ follows
    // this view. A name known from another view still has to be registered here.
    added |= handlerNames().insert(n).second;
    if (registered_.insert(n).second) {
      webkit_user_content_manager_register_script_message_handler(content_, n.c_str());
      g_signal_connect(content_, ("script-message-received::" + n).c_str(),
                       G_CALLBACK(Signals::untagged), view_);
    }
  }
  if (added) publishHandlerNames();
  for (auto it = registered_.begin(); it != registered_.end();) {
    if (std::find(names.begin(), names.end(), *it) == names.end()) {
      webkit_user_content_manager_unregister_script_message_handler(content_, it->c_str());
      it = registered_.erase(it);
    } else {
      ++it;
    }
  }
}

GtkWidget* WebKitGTKWebView::widget() const { return GTK_WIDGET(view_); }

std::optional<URL> WebKitGTKWebView::url() const {
  const char* u = webkit_web_view_get_uri(view_);
  return u ? URL::Parse(u) : std::nullopt;
}

std::string WebKitGTKWebView::title() const {
  const char* t = webkit_web_view_get_title(view_);
  return t ? t : "";
}

bool WebKitGTKWebView::isLoading() const { return webkit_web_view_is_loading(view_); }
bool WebKitGTKWebView::canGoBack() const { return webkit_web_view_can_go_back(view_); }
bool WebKitGTKWebView::canGoForward() const { return webkit_web_view_can_go_forward(view_); }

// The history signal fires for any change of the list, so the last reported values are kept and
// observers hear only of real changes. Going from the first page to the second turns back from
// false to true and reports it; forward stays false and is not reported.
void WebKitGTKWebView::noteHistory() {
  bool back = canGoBack(), forward = canGoForward();
  if (back != back_) {
    back_ = back;
    didChange(WebViewProperty::CanGoBack);
  }
  if (forward != forward_) {
    forward_ = forward;
    didChange(WebViewProperty::CanGoForward);
  }
}

void WebKitGTKWebView::load(const URLRequest& request) {
  if (!request.url) return;
  WebKitURIRequest* r = webkit_uri_request_new(request.url->absoluteString().c_str());
  // The engine's loads are GETs: this API version takes no method or body.
  if (SoupMessageHeaders* h = webkit_uri_request_get_http_headers(r)) {
    for (auto& [name, value] : request.headers)
      soup_message_headers_append(h, name.c_str(), value.c_str());
  }
  stoppedByApp_ = true;  // the load under way, if any, gives way
  webkit_web_view_load_request(view_, r);
  g_object_unref(r);
  // The engine has no time-out of its own for a page that never answers:
  // the request's runs until the navigation commits.
  endTimeout();
  if (request.timeoutInterval > 0) {
    // Seconds become milliseconds, rounded up: 60 gives 60000, and 0.0004 gives 1, not 0. An
    // interval of zero or less sets no timer.
    timeout_ = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::ceil(request.timeoutInterval * 1000)),
        +[](gpointer p) -> gboolean {
          auto* self = static_cast<WebKitGTKWebView*>(p);
          // Returning G_SOURCE_REMOVE ends the source, so the id is forgotten first; otherwise
          // endTimeout would try to remove a source that no longer exists.
          self->timeout_ = 0;
          if (!self->committed_ && webkit_web_view_is_loading(self->view_)) {
            // Set before the stop, because the failure that follows is read by loadFailed, which
            // needs the flag to report a time-out.
            self->timedOut_ = true;
            webkit_web_view_stop_loading(self->view_);
          }
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
}

// timeout_ is non-zero only while the timer is installed, so this may be called at any time and
// repeatedly.
void WebKitGTKWebView::endTimeout() {
  if (timeout_) g_source_remove(timeout_);
  timeout_ = 0;
}

void WebKitGTKWebView::loadFileURL(const URL& file, const URL&) {
  appStops();
  webkit_web_view_load_uri(view_, file.absoluteString().c_str());
}

void WebKitGTKWebView::loadHTMLString(const std::string& html, const std::optional<URL>& baseURL) {
  appStops();
  webkit_web_view_load_html(view_, html.c_str(),
                            baseURL ? baseURL->absoluteString().c_str() : nullptr);
}

// Goes before the engine call in each caller, so the failure of a load it interrupts is already
// marked as wanted. Only load starts a timer, so reloads, history moves, files and HTML strings
// run without a time-out.
void WebKitGTKWebView::appStops() {
  stoppedByApp_ = true;
  endTimeout();
}

void WebKitGTKWebView::reload() {
  appStops();
  webkit_web_view_reload(view_);
}
void WebKitGTKWebView::reloadFromOrigin() {
  appStops();
  webkit_web_view_reload_bypass_cache(view_);
}
void WebKitGTKWebView::stopLoading() {
  appStops();
  webkit_web_view_stop_loading(view_);
}
void WebKitGTKWebView::goBack() {
  appStops();
  webkit_web_view_go_back(view_);
}
void WebKitGTKWebView::goForward() {
  appStops();
  webkit_web_view_go_forward(view_);
}

void WebKitGTKWebView::evaluateJavaScript(const std::string& source,
                                          std::function<void(const ScriptResult&)> completion) {
  if (!completion) {
    // Nobody waits for the value (the core's messages to its page): without
    // a callback the engine neither serializes the value nor sends it back,
    // which is a message less each way on the main thread.
    webkit_web_view_evaluate_javascript(view_, source.data(), static_cast<gssize>(source.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    return;
  }
  // The length is passed, so the text need not be null-terminated. The false given to track
  // selects the finish function for plain evaluation. The cancellable is the one the destructor
  // cancels.
  webkit_web_view_evaluate_javascript(view_, source.data(), static_cast<gssize>(source.size()),
                                      nullptr, nullptr, cancellable_, PendingScript::finished,
                                      track(std::move(completion), false));
}

void WebKitGTKWebView::callAsyncJavaScript(const std::string& body,
                                           std::function<void(const ScriptResult&)> completion) {
  // The text runs as the body of an async function, so a promise it returns is awaited before the
  // answer comes. An empty completion is accepted: the callback still runs, to free the record.
  webkit_web_view_call_async_javascript_function(
      view_, body.data(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, cancellable_,
      PendingScript::finished, track(std::move(completion), true));
}

void WebKitGTKWebView::takeSnapshot(
    std::function<void(std::optional<Bitmap>, std::optional<WebError>)> completion) {
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable_,
      +[](GObject* o, GAsyncResult* r, gpointer p) {
        // Frees the holder on every way out of the callback.
        std::unique_ptr<SnapshotDone> done(static_cast<SnapshotDone*>(p));
        GError* e = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(o), r, &e);
        std::optional<Bitmap> image;
        std::optional<WebError> error;
        if (e) {
          error = WebError{"WKErrorDomain", e->code, e->message, std::nullopt};
          g_error_free(e);
        } else if (surface) {
          // Cairo's ARGB32 is premultiplied and native-endian; the picture
          // is straight RGBA.
          cairo_surface_flush(surface);
          // Pixels can be read directly from an image surface only, so another kind is answered
          // with an error.
          bool isImage = cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE;
          if (isImage) {
            int w = cairo_image_surface_get_width(surface),
                h = cairo_image_surface_get_height(surface);
            // A row may be padded beyond four bytes per pixel, so source rows are found by the
            // stride, while the bitmap is packed with no gaps.
            int stride = cairo_image_surface_get_stride(surface);
            const unsigned char* data = cairo_image_surface_get_data(surface);
            Bitmap b;
            b.width = w;
            b.height = h;
            b.rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
            for (int y = 0; y < h; y++) {
              const auto* row =
                  reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
              for (int x = 0; x < w; x++) {
                uint32_t px = row[x];
                uint32_t a = px >> 24;
                // Undoes the premultiplication, rounded to the nearest value: with alpha 128 a
                // stored 64 becomes (64 * 255 + 64) / 128 = 128. Alpha 0 gives 0 and avoids a
                // division by zero; the minimum guards against a colour larger than its alpha.
                auto un = [a](uint32_t c) {
                  return static_cast<uint8_t>(a ? std::min(255u, (c * 255 + a / 2) / a) : 0);
                };
                uint8_t* out = &b.rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) +
                                        static_cast<size_t>(x)) *
                                       4];
                // Shifting the whole word makes this independent of byte order. The pixel
                // 0x80402000 has alpha 128 and stored red 64, green 32 and blue 0, and comes out
                // as 128, 64, 0, 128.
                out[0] = un((px >> 16) & 0xFF);
                out[1] = un((px >> 8) & 0xFF);
                out[2] = un(px & 0xFF);
                out[3] = static_cast<uint8_t>(a);
              }
            }
            image = std::move(b);
          } else {
            error =
                WebError{"WKErrorDomain", 1, "the snapshot is not an image surface", std::nullopt};
          }
          cairo_surface_destroy(surface);
        }
        if (done->completion) done->completion(std::move(image), std::move(error));
      },
      new SnapshotDone{std::move(completion)});
}

void WebKitGTKWebView::setPageZoom(double z) {
  WebView::setPageZoom(z);
  webkit_web_view_set_zoom_level(view_, z);
}

void WebKitGTKWebView::applyUserAgent() {
  WebKitSettings* s = webkit_web_view_get_settings(view_);
  // A custom agent replaces the whole string; the configured application name is not added to it.
  if (auto ua = customUserAgent()) {
    webkit_settings_set_user_agent(s, ua->c_str());
    return;
  }
  // Back to the engine's default first, because the name is appended to whatever is set. Without
  // this a second run would append the name to a string that already ends with it.
  webkit_settings_set_user_agent(s, nullptr);
  const auto& app = configuration().applicationNameForUserAgent;
  if (!app.empty()) {
    std::string ua = std::string(webkit_settings_get_user_agent(s)) + " " + app;
    webkit_settings_set_user_agent(s, ua.c_str());
  }
}

void WebKitGTKWebView::setCustomUserAgent(std::optional<std::string> ua) {
  // The base class stores the value first, because applyUserAgent reads it back through
  // customUserAgent. The opacity and background setters below depend on the same order.
  WebView::setCustomUserAgent(std::move(ua));
  applyUserAgent();
}

void WebKitGTKWebView::setAllowsBackForwardNavigationGestures(bool on) {
  WebView::setAllowsBackForwardNavigationGestures(on);
  webkit_settings_set_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(view_),
                                                              on);
}

void WebKitGTKWebView::setInspectable(bool on) {
  WebView::setInspectable(on);
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view_), on);
}

void WebKitGTKWebView::setOpaque(bool on) {
  WebView::setOpaque(on);
  applyBackground();
}

void WebKitGTKWebView::setUnderPageBackgroundColor(std::optional<Color> c) {
  WebView::setUnderPageBackgroundColor(c);
  applyBackground();
}

void WebKitGTKWebView::applyBackground() {
  // The engine has one background: the colour under the page, transparent
  // when the view is not opaque.
  Color c = underPageBackgroundColor().value_or(Color{1, 1, 1, 1});
  // An opaque view ignores the colour's own alpha: a colour with alpha 0.5 is used at 1.0 when the
  // view is opaque and at 0.5 when it is not.
  GdkRGBA rgba{c.red, c.green, c.blue, isOpaque() ? 1.0 : c.alpha};
  webkit_web_view_set_background_color(view_, &rgba);
}

bool WebKitGTKWebView::becomeFirstResponder() {
  WebView::becomeFirstResponder();
  // GTK gives focus to a widget that is realized and mapped, so the view should already be placed
  // in a shown window.
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return true;
}

}  // namespace KivoHost
