/*
 * Ties each web view request to the core and feeds the core's answer back into the request's task.
 * A start gives the request a number, records it in `tasks` and `urls`, and announces it, at once
 * or after a streamed body is read. The core's calls look that number up again, and a response
 * must precede data and a successful finish. Whatever ends a request erases its entries before the
 * task is told, so calls made from inside the task or arriving late find nothing. The tables have
 * no lock, so all of this must run on one thread.
 */
#include "KivoHost/WebWindow/SchemeHandler.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/WebWindow/BodyReader.h"
#include "KivoHost/WebWindow/WebWindow.h"
#include "KivoHost/Wire/Events.h"

namespace KivoHost {

namespace {

// The slot is allocated once and never freed, so no destructor of it runs at process exit.
std::shared_ptr<SchemeHandler>& sharedSlot() {
  static auto* s = new std::shared_ptr<SchemeHandler>;
  return *s;
}

// Field names are compared without case, as HTTP compares them.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    // std::tolower is undefined for negative values other than EOF, which a plain char above 127
    // may be, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool isSetCookie(const std::string& name) { return sameName(name, "set-cookie"); }

// The window whose web view this is, or 0.
int64_t windowOf(const WebView& v) {
  for (auto& [id, w] : Host::shared()->windows) {
    // Windows of other kinds cast to null and are passed over.
    auto ww = std::dynamic_pointer_cast<WebWindow>(w);
    if (ww && ww->webView.get() == &v) return id;
  }
  return 0;
}

}  // namespace

std::shared_ptr<SchemeHandler> SchemeHandler::shared() {
  auto& s = sharedSlot();
  if (!s) s = std::make_shared<SchemeHandler>();
  return s;
}

// Drops only the slot's reference: whoever still holds the old handler keeps it, while the next
// shared() starts with empty tables and numbers from 1.
void SchemeHandler::resetShared() { sharedSlot().reset(); }

void SchemeHandler::startURLSchemeTask(WebView& webView,
                                       const std::shared_ptr<URLSchemeTask>& task) {
  int64_t req = ++next;
  const auto& r = task->request();
  // Must precede announce, which gives up when the number has no entry.
  tasks[req] = Open{task};
  if (r.url) urls.emplace(req, *r.url);
  // Looked up now because the body callback captures the number, not a reference to a web view
  // that may be gone by then.
  int64_t window = windowOf(webView);

  if (r.httpBody) {
    announce(req, window, *r.httpBody, true);
  } else if (r.httpBodyStream) {
    // A strong pointer would let a pending read keep a replaced handler alive.
    std::weak_ptr<SchemeHandler> weak = shared_from_this();
    ReadBodyInBackground(r.httpBodyStream, kMaxBody, kBodyChunk,
                         [weak, req, window](BodyRead read) {
                           auto self = weak.lock();
                           if (!self || !self->tasks.contains(req)) return;  // stopped meanwhile
                           // The request is not announced yet, so abandon fails the task without
                           // sending a cancel.
                           if (read.error) {
                             self->abandon(req, *read.error);
                             return;
                           }
                           self->announce(req, window, std::move(read.body), true);
                         });
  } else {
    announce(req, window, {}, false);
  }
}

void SchemeHandler::announce(int64_t req, int64_t window, std::vector<uint8_t> body, bool hasBody) {
  auto it = tasks.find(req);
  if (it == tasks.end()) return;
  const auto& r = it->second.task->request();
  std::vector<std::string> header;
  for (auto& [name, value] : r.allHTTPHeaderFields()) {
    header.push_back(name);
    header.push_back(value);
  }
  std::string method = r.httpMethod && !r.httpMethod->empty() ? *r.httpMethod : "GET";
  std::string url = r.url ? r.url->absoluteString() : "";
  // Set before the event leaves, so any stop or failure from here on also sends a cancel.
  it->second.announced = true;
  sendEvent(Event::schemeRequest(window, req, method, url, header, body, hasBody));
}

void SchemeHandler::abandon(int64_t req, const std::string& message) {
  auto it = tasks.find(req);
  if (it == tasks.end()) return;
  // Task and flag are copied out first, since erasing destroys the entry that holds them.
  auto task = it->second.task;
  bool announced = it->second.announced;
  tasks.erase(it);
  urls.erase(req);
  task->didFailWithError({kErrorDomain, 1, message, std::nullopt});
  // The core may be streaming an answer that can no longer go anywhere.
  if (announced) sendEvent(Event::schemeCancel(req));
}

void SchemeHandler::stopURLSchemeTask(WebView&, const std::shared_ptr<URLSchemeTask>& task) {
  for (auto it = tasks.begin(); it != tasks.end(); ++it) {
    if (it->second.task != task) continue;
    int64_t req = it->first;
    bool announced = it->second.announced;
    tasks.erase(it);
    urls.erase(req);
    if (announced) sendEvent(Event::schemeCancel(req));
    return;
  }
}

void SchemeHandler::respond(const SchemeRespondCall& c) {
  auto it = tasks.find(c.req);
  if (it == tasks.end() || it->second.responded) return;
  auto u = urls.find(c.req);
  if (u == urls.end()) {
    abandon(c.req, "kivo: the request has no URL to answer");
    return;
  }
  // Repeated names (in any case) are joined under the first spelling, except Set-Cookie: each
  // cookie stays a field of its own, since a cookie's date has a comma of its own.
  std::vector<std::pair<std::string, std::string>> fields;
  // Names and values alternate; a last name without a value is dropped, and an empty list never
  // enters the loop.
  for (size_t i = 0; i + 1 < c.header.size(); i += 2) {
    const auto& name = c.header[i];
    const auto& value = c.header[i + 1];
    // The end iterator means "no earlier field", so Set-Cookie is always appended.
    auto f = isSetCookie(name) ? fields.end()
                               : std::find_if(fields.begin(), fields.end(),
                                              [&](auto& p) { return sameName(p.first, name); });
    if (f == fields.end()) {
      fields.emplace_back(name, value);
    } else {
      f->second += ", " + value;
    }
  }
  auto response = HTTPURLResponse::Make(u->second, c.status, "HTTP/1.1", std::move(fields));
  if (!response) {
    abandon(c.req,
            "kivo: the response could not be made (status " + std::to_string(c.status) + ")");
    return;
  }
  it->second.responded = true;
  it->second.task->didReceiveResponse(*response);
}

void SchemeHandler::data(const SchemeDataCall& c) {
  auto it = tasks.find(c.req);
  // Without a response an engine takes no data.
  if (it == tasks.end() || !it->second.responded || c.data.empty()) return;
  auto task = it->second.task;
  task->didReceiveData(c.data);
  // Looked up again because taking the data may have led to a stop, which would leave the old
  // iterator dangling.
  it = tasks.find(c.req);
  if (it == tasks.end() || it->second.held || task->unread() <= kBehind) return;
  it->second.held = true;
  sendEvent(Event::schemeHeld(c.req, true));
  std::weak_ptr<SchemeHandler> weak = shared_from_this();
  int64_t req = c.req;
  // The gap between the two limits keeps the core from being switched at every chunk. A task that
  // ended meanwhile has no entry, so no release is sent for it.
  task->whenUnreadAtMost(kCaughtUp, [weak, req] {
    auto self = weak.lock();
    if (!self) return;
    auto open = self->tasks.find(req);
    if (open == self->tasks.end() || !open->second.held) return;
    open->second.held = false;
    sendEvent(Event::schemeHeld(req, false));
  });
}

void SchemeHandler::finish(const SchemeFinishCall& c) {
  auto it = tasks.find(c.req);
  if (it == tasks.end()) {
    urls.erase(c.req);
    return;
  }
  auto open = std::move(it->second);
  tasks.erase(it);
  urls.erase(c.req);
  // Finishing without a response is turned into a failure.
  if (open.responded) {
    open.task->didFinish();
  } else {
    open.task->didFailWithError({kErrorDomain, 1, "kivo: no response", std::nullopt});
  }
}

// Works before or after the response, and sends no cancel because the core itself ended the
// request.
void SchemeHandler::fail(const SchemeFailCall& c) {
  auto it = tasks.find(c.req);
  if (it == tasks.end()) {
    urls.erase(c.req);
    return;
  }
  auto task = it->second.task;
  tasks.erase(it);
  urls.erase(c.req);
  task->didFailWithError({kErrorDomain, 1, c.message, std::nullopt});
}

}  // namespace KivoHost
