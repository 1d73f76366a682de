// Driving the product from a WebDriver server (WebKitWebDriver). The server
// starts the program with the arguments of its capabilities (the test kit
// passes "--automation") and with WEBKIT_INSPECTOR_SERVER naming the
// loopback port it listens on; the engine then asks the web context for an
// automation session. In automation mode the context allows it, every web
// view is made controlled by automation, the session is told the product's
// name and version, and the session's one browsing context is the product's
// own main web view: the window the core created, with the real core and
// host behind it. Script dialogs of such a view belong to the session.
//
// Outside automation mode nothing is allowed; a session asked for anyway
// (a server that started the program without "--automation") is refused
// with a log line that says how to allow it.
#pragma once

#include <functional>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace KivoHost::Automation {

struct Settings {
  bool enabled = false;
  // The session's application information: the product's.
  std::string name;
  std::string version;
  // The product's main web view, once it is in its window; the callee may
  // run the main loop up to `seconds` while the core makes it. Null: none.
  std::function<WebKitWebView*(double seconds)> mainView;
  // The session closed the view it drives: its window goes, as when the
  // user closes it (the server ends a session by closing its windows).
  std::function<void(WebKitWebView*)> closed;
};

// Sets the context up; once, after the engine is installed and before any
// web view is made.
void install(WebKitWebContext* context, Settings settings);

// Whether web views are made controlled by automation (the construct-time
// property of the engine's view).
bool controlling();

// Sessions the engine started and the product refused or granted, for tests.
int sessionsStarted();
int sessionsRefused();

}  // namespace KivoHost::Automation
