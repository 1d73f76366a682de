// Requests: host calls answered later by one result event carrying the
// call's request number, and the pop-up menu that waits for its one.
#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "kivo/internal/mobile/services.h"
#include "kivo/app/mainloop.h"

namespace kivo::mobile {

const Error errNoHost = Error::New("kivo: the app runs outside its host");

// Cancellations arrive on whatever task cancels a context; they are handed
// to the main task here and ended there.
struct requestCancels {
  std::mutex mu;
  Backend* b = nullptr;  // null once the backend is gone
  std::vector<std::pair<int64_t, Error>> list;
};

void detachCancels(Backend& b) {
  if (!b.cancels) return;
  std::lock_guard<std::mutex> lock(b.cancels->mu);
  b.cancels->b = nullptr;
}

int64_t Backend::addRequest(continuation fn, requestEnd end) {
  if (!t) {
    if (end) end(errNoHost);
    return 0;
  }
  if (reqsEnded) {
    if (end) end(reqsEnded);
    return 0;
  }
  ContextPtr ctx = platform::CurrentRequestContext();
  if (ctx && ctx->Done()) {
    if (end) end(ctx->Err());
    return 0;
  }
  int64_t req = addRequest([this, fn = std::move(fn)](wire::Reader& r) mutable {
    wire::Reader peek = r;
    auto it = reqEnds.find(peek.Int());
    if (it != reqEnds.end()) {
      if (it->second.unwatch) it->second.unwatch();
      reqEnds.erase(it);
    }
    if (fn) fn(r);
  });
  pendingEnd pe{std::move(end), nullptr};
  if (ctx) {
    if (!cancels) {
      cancels = std::make_shared<requestCancels>();
      cancels->b = this;
    }
    std::weak_ptr<Context> weak = ctx;
    pe.unwatch = ctx->OnDone([box = cancels, req, weak] {
      ContextPtr c = weak.lock();
      std::lock_guard<std::mutex> lock(box->mu);
      if (box->b == nullptr) return;
      box->list.emplace_back(req, c ? c->Err() : ErrCanceled);
      box->b->Wake();
    });
  }
  reqEnds[req] = std::move(pe);
  return req;
}

void Backend::endRequest(int64_t req, const Error& err) {
  auto it = reqEnds.find(req);
  if (it == reqEnds.end()) return;
  pendingEnd pe = std::move(it->second);
  reqEnds.erase(it);
  reqs.erase(req);  // a result that comes later finds nothing
  if (pe.unwatch) pe.unwatch();
  if (pe.end) pe.end(err);
}

void Backend::endRequests(const Error& err) {
  // An end that starts a new request sees it end at once.
  if (!reqsEnded) reqsEnded = err;
  while (!reqEnds.empty()) endRequest(reqEnds.begin()->first, err);
}

void Backend::endCancelled() {
  if (!cancels) return;
  std::vector<std::pair<int64_t, Error>> list;
  {
    std::lock_guard<std::mutex> lock(cancels->mu);
    list.swap(cancels->list);
  }
  for (const auto& [req, err] : list) endRequest(req, err);
}

void Backend::Exiting() { endRequests(errLoopStopped); }

// --- pop-up menu --------------------------------------------------------------

namespace {
// Converts each platform menu once: a submenu that several items share stays
// one shared description (the encoder bounds how often it is walked), and a
// menu met again inside itself is refused here, before it could recurse
// without end. A hidden item's submenu is never sent, so it is not looked at.
struct descBuilder {
  std::map<const platform::Menu*, std::shared_ptr<const wire::MenuDesc>> made;
  std::vector<const platform::Menu*> path;
  Error err;

  bool add(wire::MenuDesc& out, const platform::Menu& menu) {
    if (std::find(path.begin(), path.end(), &menu) != path.end()) {
      err = Error::New("kivo: the menu contains itself");
      return false;
    }
    if (path.size() == wire::kMenuDepthMax) {
      err = Error::New("kivo: the menu is nested more than " + std::to_string(wire::kMenuDepthMax) +
                       " levels deep");
      return false;
    }
    path.push_back(&menu);
    for (const auto& item : menu.Items) {
      if (!item) continue;
      wire::MenuItemDesc d;
      d.ID = item->ID;
      d.Label = item->Label;
      d.Separator = item->Type == platform::MenuItemType::Separator;
      d.Enabled = item->Enabled;
      d.Visible = item->Visible;
      d.Checked = item->Checked;
      if (item->Submenu && item->Visible) {
        auto& sub = made[item->Submenu.get()];
        if (!sub) {
          auto fresh = std::make_shared<wire::MenuDesc>();
          if (!add(*fresh, *item->Submenu)) return false;
          sub = std::move(fresh);
        }
        d.Submenu = sub;
      }
      out.Items.push_back(std::move(d));
    }
    path.pop_back();
    return true;
  }
};
}  // namespace

Result<wire::MenuDesc> menuDesc(const platform::Menu& menu) {
  descBuilder b;
  wire::MenuDesc out;
  if (!b.add(out, menu)) return b.err;
  return out;
}

void Backend::PopupMenu(std::shared_ptr<platform::Menu> menu,
                        std::shared_ptr<platform::Window> window,
                        std::shared_ptr<platform::Point> at) {
  serviceWindow* target = asServiceWindow(window);
  if (target == nullptr && !shown.empty()) {
    auto it = windows.find(shown.back());
    if (it != windows.end()) target = asServiceWindow(it->second);
  }
  if (target == nullptr || !menu) return;

  // A menu that cannot be encoded is not shown: nothing is picked.
  Result<wire::MenuDesc> desc = menuDesc(*menu);
  Result<wire::ByteVec> items = desc.ok() ? wire::EncodeMenu(*desc) : desc.error();
  if (!items.ok()) {
    std::fprintf(stderr, "kivo: pop-up menu not shown: %s\n", items.error().text().c_str());
    return;
  }
  wire::PopupMenu call;
  call.ID = target->windowID();
  call.Items = std::move(*items);
  if (at) {
    call.X = at->X;
    call.Y = at->Y;
  }
  // Shared with the handlers, which may outlive this frame when the wait
  // ends without them.
  struct state {
    bool done = false;
    int64_t item = 0;
  };
  auto st = std::make_shared<state>();
  call.Req = addRequest(
      [this, st](wire::Reader& r) {
        wire::MenuPickedEvent ev;
        ev.Decode(r);
        st->item = ev.item;
        st->done = true;
        Wake();
      },
      [this, st](Error) {
        st->done = true;
        Wake();
      });
  if (call.Req == 0) return;
  t->call(call);
  // Modal for the main loop, which goes on handling other events meanwhile.
  while (!st->done && !quit) Step();
  if (!st->done) {
    endRequest(call.Req, errLoopStopped);
    return;
  }
  if (st->item != 0 && h) h->MenuItemClicked(static_cast<int>(st->item));
}

// --- notifications ------------------------------------------------------------

void Backend::ShowNotification(std::shared_ptr<platform::Notification> n, platform::Done done) {
  if (!n) {
    if (done) done(Error::New("kivo: no notification to show"));
    return;
  }
  auto shared = std::make_shared<platform::Done>(std::move(done));
  wire::Notify call;
  call.Req = addRequest(
      [shared](wire::Reader& r) {
        wire::NotifyDoneEvent ev;
        ev.Decode(r);
        if (*shared) (*shared)(ev.error.empty() ? Error() : Error::New(ev.error));
      },
      [shared](Error err) {
        if (*shared) (*shared)(err);
      });
  if (call.Req == 0) return;
  call.NotificationID = n->ID;
  call.Title = n->Title;
  call.Subtitle = n->Subtitle;
  call.Body = n->Body;
  call.Group = n->Group;
  call.Silent = n->Silent;
  t->call(call);
}

void Backend::RemoveNotification(const std::string& id) {
  if (t) {
    wire::RemoveNotification m;
    m.NotificationID = id;
    t->call(m);
  }
}

void Backend::RemoveAllNotifications() {
  if (t) t->call(wire::RemoveAllNotifications{});
}

// --- device requests ------------------------------------------------------------

void Backend::Share(const platform::ShareRequest& request, platform::Done done) {
  auto shared = std::make_shared<platform::Done>(std::move(done));
  wire::Share call;
  call.Req = addRequest(
      [shared](wire::Reader& r) {
        wire::ShareResultEvent ev;
        ev.Decode(r);
        if (*shared) (*shared)(ev.error.empty() ? Error() : Error::New(ev.error));
      },
      [shared](Error err) {
        if (*shared) (*shared)(err);
      });
  if (call.Req == 0) return;
  call.Text = request.Text;
  call.URL = request.URL;
  call.Paths = request.Paths;
  call.X = request.X;
  call.Y = request.Y;
  t->call(call);
}

void Backend::SaveFile(const std::string& path, const std::string& name,
                       std::function<void(std::string, Error)> done) {
  auto shared = std::make_shared<std::function<void(std::string, Error)>>(std::move(done));
  wire::SaveFile call;
  call.Req = addRequest(
      [shared](wire::Reader& r) {
        wire::FilesResultEvent ev;
        ev.Decode(r);
        std::string saved = ev.paths.empty() ? std::string() : ev.paths[0];
        if (*shared) (*shared)(saved, ev.error.empty() ? Error() : Error::New(ev.error));
      },
      [shared](Error err) {
        if (*shared) (*shared)({}, err);
      });
  if (call.Req == 0) return;
  call.Path = path;
  call.Name = name;
  t->call(call);
}

void Backend::PluginCall(const std::string& plugin, const std::string& method,
                         const std::string& args, std::function<void(std::string, Error)> done) {
  auto shared = std::make_shared<std::function<void(std::string, Error)>>(std::move(done));
  wire::PluginCall call;
  call.Req = addRequest(
      [shared, plugin](wire::Reader& r) {
        wire::PluginResultEvent ev;
        ev.Decode(r);
        if (!*shared) return;
        if (!ev.error.empty() || !ev.code.empty()) {
          (*shared)({}, Error::New(platform::PluginError{ev.code, ev.error}.Text()));
        } else if (ev.result.empty()) {
          // A success is JSON text, at least "null": nothing at all is a
          // failure that lost its words on the way.
          (*shared)({}, Error::New("kivo: plugin " + plugin + " failed without a message"));
        } else {
          (*shared)(std::move(ev.result), {});
        }
      },
      [shared](Error err) {
        if (*shared) (*shared)({}, err);
      });
  if (call.Req == 0) return;
  call.Plugin = plugin;
  call.Method = method;
  call.Args = args;
  t->call(call);
}

}  // namespace kivo::mobile
