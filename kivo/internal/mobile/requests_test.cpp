#include <gtest/gtest.h>

#include <sys/stat.h>

#include "kivo/internal/mobile/services_fixture.h"
#include "kivo/app/mainloop.h"

namespace kivo::mobile::testing {
namespace {

// Lets a test write an event as a braced literal with 0 in the request's place and fill in the
// real number afterwards. The event is taken by value, so the one passed in stays unchanged.
template <class E>
E withReq(E e, int64_t req) {
  e.req = req;
  return e;
}

// Each case runs one full round trip. The table pairs the options given with the buttons and
// cancel index expected on the wire: an empty button list goes out as one OK button, and with two
// buttons a cancel index left at 0 goes out as -1, while an explicit 1 stays 1.
TEST_F(ServicesTest, MessageBoxSendsItsFieldsAndTakesOneResult) {
  struct {
    const char* name;
    std::vector<std::string> buttons;
    int def, cancel;
    std::vector<std::string> sentButtons;
    int64_t sentCancel;
  } cases[] = {
      {"no buttons", {}, 0, 0, {"OK"}, 0},
      {"one button", {"Close"}, 0, 0, {"Close"}, 0},
      // Both indexes left at 0: the first button is the preferred action,
      // and no button takes the cancel style.
      {"two buttons, indexes left alone", {"Delete", "Keep"}, 0, 0, {"Delete", "Keep"}, -1},
      {"two buttons, cancel given", {"Delete", "Keep"}, 0, 1, {"Delete", "Keep"}, 1},
  };
  for (const auto& c : cases) {
    newCalls();
    auto o = std::make_shared<platform::MessageBoxOptions>();
    o->Type = "warning";
    o->Title = "T";
    o->Message = "M";
    o->Detail = "D";
    o->Buttons = c.buttons;
    o->DefaultID = c.def;
    o->CancelID = c.cancel;
    // Neither the expected call nor the result event below sets anything for the checkbox, yet the
    // result must report it as checked.
    o->CheckboxChecked = true;
    o->DestructiveIDs = {0};
    // A vector rather than a single value, so that a callback run twice would show up as a size of
    // 2.
    std::vector<platform::MessageBoxResult> got;
    b->Dialogs()->ShowMessageBox(nullptr, o, [&](platform::MessageBoxResult r, Error err) {
      EXPECT_TRUE(err.ok());
      got.push_back(r);
    });
    wire::MessageBox want;
    // nextReq is the number handed out last. It has to be read after the dialog call and before
    // another request starts.
    want.Req = b->nextReq;
    want.Type = "warning";
    want.Title = "T";
    want.Message = "M";
    want.Detail = "D";
    want.Buttons = c.sentButtons;
    want.DefaultID = c.def;
    want.CancelID = c.sentCancel;
    EXPECT_EQ(newCalls(), std::vector<B>{call(want)}) << c.name;

    wire::MessageBoxResultEvent ev;
    ev.req = want.Req;
    // Answers with the last button: index 0 when one button was sent, 1 when two were.
    ev.response = static_cast<int64_t>(c.sentButtons.size()) - 1;
    send(event(ev));
    send(event(ev));  // a second result for the same request is ignored
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0].Response, ev.response);
    EXPECT_TRUE(got[0].CheckboxChecked);
  }
  // Both maps must be empty: reqs holds the result handlers and reqEnds what to run if a request
  // ends without a result.
  EXPECT_TRUE(b->reqs.empty());
  EXPECT_TRUE(b->reqEnds.empty());
}

// Directories are asked for only when files are not wanted too, so the case with both set sends
// false. The filters are flattened in order into one list: ".png" loses its dot, "*" is left out
// and the MIME type is not sent, which gives png, jpg, txt.
TEST_F(ServicesTest, OpenDialogSendsBareExtensionsAndReportsPathsOrTheHostsError) {
  struct {
    bool files, dirs;
    bool sentDirs;
  } kinds[] = {{true, false, false}, {false, true, true}, {true, true, false}};
  for (const auto& k : kinds) {
    newCalls();
    auto o = std::make_shared<platform::OpenDialogOptions>();
    o->Filters = {{"Images", {".png", "jpg", "*"}, {"image/png"}}, {"Text", {"txt"}, {}}};
    o->OpenFiles = k.files;
    o->OpenDirectories = k.dirs;
    o->Multiple = true;
    b->Dialogs()->ShowOpenDialog(nullptr, o, [](std::vector<std::string>, Error) {});
    wire::OpenFiles want;
    want.Req = b->nextReq;
    want.Multiple = true;
    want.Directories = k.sentDirs;
    want.Extensions = {"png", "jpg", "txt"};
    EXPECT_EQ(newCalls(), std::vector<B>{call(want)});
  }

  std::vector<std::string> paths;
  Error err;
  // The options may be null as well as the window.
  b->Dialogs()->ShowOpenDialog(nullptr, nullptr, [&](std::vector<std::string> p, Error e) {
    paths = std::move(p);
    err = e;
  });
  wire::FilesResultEvent ev;
  ev.req = b->nextReq;
  ev.paths = {"/a", "/b"};
  send(event(ev));
  EXPECT_EQ(paths, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_TRUE(err.ok());
  b->Dialogs()->ShowOpenDialog(nullptr, nullptr, [&](std::vector<std::string> p, Error e) {
    paths = std::move(p);
    err = e;
  });
  // The event is reused with a new number. paths still holds /a and /b from the first answer, so
  // finding it empty below shows that the second callback ran.
  ev.req = b->nextReq;
  ev.paths = {};
  ev.error = "kivo: the window is closed";
  send(event(ev));
  EXPECT_TRUE(paths.empty());
  EXPECT_EQ(err.text(), "kivo: the window is closed");
}

// The callback runs before ShowSaveDialog returns, so path and err can be checked straight away
// with no event sent. Default paths that end in no usable name, such as "/", ".." or "/docs/.",
// give Untitled, while a trailing slash after a real name is ignored: "/docs/reports/" gives
// reports.
TEST_F(ServicesTest, SaveDialogOffersASafeNameInANewTemporaryFolder) {
  struct {
    const char* defaultPath;
    const char* name;
  } cases[] = {{"", "Untitled"},
               {"/", "Untitled"},
               {"///", "Untitled"},
               {".", "Untitled"},
               {"..", "Untitled"},
               {"/docs/..", "Untitled"},
               {"/docs/.", "Untitled"},
               {"report.pdf", "report.pdf"},
               {"/docs/2024/report.pdf", "report.pdf"},
               {"/docs/reports/", "reports"}};
  for (const auto& c : cases) {
    auto o = std::make_shared<platform::SaveDialogOptions>();
    o->DefaultPath = c.defaultPath;
    std::string path;
    Error err;
    b->Dialogs()->ShowSaveDialog(nullptr, o, [&](std::string p, Error e) {
      path = std::move(p);
      err = e;
    });
    ASSERT_TRUE(err.ok()) << err.text();
    std::string dir = path.substr(0, path.rfind('/'));
    EXPECT_EQ(path.substr(path.rfind('/') + 1), c.name) << c.defaultPath;
    // Trailing slashes are trimmed so that adding "/save" does not double one: "/tmp/" becomes
    // "/tmp". The size check keeps a lone "/" from being cut to nothing.
    std::string base = info.TempDir;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // Only the start of the folder's name is compared, as the rest is not fixed.
    EXPECT_TRUE(dir.starts_with(base + "/save")) << dir;
    struct stat st;
    EXPECT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ::rmdir(dir.c_str());
  }
  EXPECT_TRUE(newCalls().empty());  // answered on the core side

  info.TempDir = "/nonexistent-kivo-dir/sub";
  answer(wire::CallOp::AppInfo, info);
  // Makes the backend ask for the application info again. Without this it could go on using the
  // temporary folder it learned before.
  b->forgetInfo();
  // Starts as something other than empty, so the check for "" also proves that the callback set
  // it.
  std::string path = "x";
  Error err;
  b->Dialogs()->ShowSaveDialog(nullptr, nullptr, [&](std::string p, Error e) {
    path = std::move(p);
    err = e;
  });
  EXPECT_EQ(path, "");
  EXPECT_TRUE(err.text().starts_with("kivo: mkdir /nonexistent-kivo-dir/sub/save")) << err.text();
}

TEST_F(ServicesTest, ResultRequestsReportTheHostsErrorText) {
  // What one callback received. The count lets the end of the test check that each callback ran
  // exactly once.
  struct result {
    std::string value;
    Error err;
    int calls = 0;
  };
  result share, save, note, plugin, pluginNoCode, pluginOK, pluginBlank, saved;

  b->Share({"t", "https://u/", {"/p"}, 10, 20}, [&](Error e) {
    share.err = e;
    ++share.calls;
  });
  wire::Share sh;
  sh.Req = b->nextReq;
  sh.Text = "t";
  sh.URL = "https://u/";
  sh.Paths = {"/p"};
  sh.X = 10;
  sh.Y = 20;
  EXPECT_EQ(newCalls(), std::vector<B>{call(sh)});
  send(event(withReq(wire::ShareResultEvent{0, "kivo: nothing to share"}, sh.Req)));

  b->SaveFile("/tmp/f", "f.txt", [&](std::string p, Error e) {
    save.value = p;
    save.err = e;
    ++save.calls;
  });
  // Must be read before the second SaveFile moves nextReq on. Both requests are then open
  // together, and each result has to reach its own callback.
  int64_t cancelled = b->nextReq;
  b->SaveFile("/tmp/g", "g.txt", [&](std::string p, Error e) {
    saved.value = p;
    saved.err = e;
    ++saved.calls;
  });
  wire::SaveFile sf;
  sf.Req = b->nextReq;
  sf.Path = "/tmp/g";
  sf.Name = "g.txt";
  EXPECT_EQ(newCalls().back(), call(sf));
  send(event(withReq(wire::FilesResultEvent{0, {}, ""}, cancelled)));
  // Two paths come back, but SaveFile reports only the first.
  send(event(withReq(wire::FilesResultEvent{0, {"/exported/g.txt", "/x"}, ""}, sf.Req)));

  auto n = std::make_shared<platform::Notification>();
  n->ID = "n1";
  n->Title = "T";
  n->Subtitle = "S";
  n->Body = "B";
  n->Group = "g";
  n->Silent = true;
  // Set here but absent from the expected message: ShowNotification does not pass the image on.
  n->Image = {1, 2};
  b->ShowNotification(n, [&](Error e) {
    note.err = e;
    ++note.calls;
  });
  wire::Notify nt;
  nt.Req = b->nextReq;
  nt.NotificationID = "n1";
  nt.Title = "T";
  nt.Subtitle = "S";
  nt.Body = "B";
  nt.Group = "g";
  nt.Silent = true;
  EXPECT_EQ(newCalls(), std::vector<B>{call(nt)});
  send(event(withReq(wire::NotifyDoneEvent{0, "kivo: notifications are not allowed"}, nt.Req)));

  // Returns the number of the request it just made, so four calls can be open at once and be
  // answered one by one.
  auto pluginCall = [&](result& into) {
    b->PluginCall("Camera", "snap", "{\"q\":1}", [&into](std::string v, Error e) {
      into.value = v;
      into.err = e;
      ++into.calls;
    });
    return b->nextReq;
  };
  int64_t p1 = pluginCall(plugin), p2 = pluginCall(pluginNoCode), p3 = pluginCall(pluginOK);
  int64_t p4 = pluginCall(pluginBlank);
  wire::PluginCall pc;
  pc.Req = p3;
  pc.Plugin = "Camera";
  pc.Method = "snap";
  pc.Args = "{\"q\":1}";
  // Four plugin calls were sent in this batch, so the third, p3, is the second from the end.
  EXPECT_EQ(newCalls().end()[-2], call(pc));
  // The four outcomes PluginCall tells apart: code and message are joined, a message alone is used
  // as it is, a result is passed through, and an answer with all three empty counts as a failure,
  // since a success carries at least some JSON text.
  send(event(withReq(wire::PluginResultEvent{0, "", "no camera", "Unavailable"}, p1)));
  send(event(withReq(wire::PluginResultEvent{0, "", "no camera", ""}, p2)));
  send(event(withReq(wire::PluginResultEvent{0, "{\"ok\":true}", "", ""}, p3)));
  send(event(withReq(wire::PluginResultEvent{0, "", "", ""}, p4)));

  EXPECT_EQ(share.err.text(), "kivo: nothing to share");
  EXPECT_EQ(save.calls, 1);
  EXPECT_EQ(save.value, "");  // cancelled by the user: no path, no error
  EXPECT_TRUE(save.err.ok());
  EXPECT_EQ(saved.value, "/exported/g.txt");
  EXPECT_EQ(note.err.text(), "kivo: notifications are not allowed");
  EXPECT_EQ(plugin.err.text(), "Unavailable: no camera");
  EXPECT_EQ(plugin.value, "");
  EXPECT_EQ(pluginNoCode.err.text(), "no camera");
  EXPECT_TRUE(pluginOK.err.ok());
  EXPECT_EQ(pluginOK.value, "{\"ok\":true}");
  EXPECT_EQ(pluginBlank.err.text(), "kivo: plugin Camera failed without a message");
  for (auto* r : {&share, &save, &saved, &note, &plugin, &pluginNoCode, &pluginOK, &pluginBlank})
    EXPECT_EQ(r->calls, 1);
}

// A visible item whose type is left at its default; callers that need a separator or a submenu set
// the type themselves.
std::shared_ptr<platform::MenuItem> item(int id, std::string label, bool enabled = true) {
  auto it = std::make_shared<platform::MenuItem>();
  it->ID = id;
  it->Label = std::move(label);
  it->Enabled = enabled;
  it->Visible = true;
  return it;
}

// A separator, a hidden item and a submenu with one entry. The hidden item's label must not reach
// the host, and Copy with ID 5 is the one entry a user could pick.
std::shared_ptr<platform::Menu> editMenu() {
  auto sep = item(0, "");
  sep->Type = platform::MenuItemType::Separator;
  auto hidden = item(9, "Secret");
  hidden->Visible = false;
  auto edit = item(0, "Edit");
  edit->Type = platform::MenuItemType::Submenu;
  edit->Submenu = std::make_shared<platform::Menu>();
  edit->Submenu->Items = {item(5, "Copy")};
  auto menu = std::make_shared<platform::Menu>();
  menu->Items = {sep, hidden, edit};
  return menu;
}

// PopupMenu does not return until its request has ended, so the answer has to come from inside the
// call: the reply hook runs during t->call, before the wait loop starts.
TEST_F(ServicesTest, PopupMenuSendsTheMenuBytesAndWaitsForThePick) {
  // PopupMenu is given no window below, so it falls back to the one shown last, which is why the
  // call carries ID 4.
  showWindow(4, {});
  struct {
    int64_t picked;
    std::vector<int> clicked;
  } cases[] = {{5, {5}}, {0, {}}};  // 0: the user cancelled
  for (const auto& c : cases) {
    handler->clicked.clear();
    newCalls();
    // The host answers while the menu waits, as a user's tap would.
    replies[static_cast<uint8_t>(wire::CallOp::PopupMenu)] = [&](wire::ByteView m) -> Reply {
      wire::Reader r(m);
      // Steps over the two values ahead of the request number. The number is taken from the
      // message itself because the test gets no chance to read nextReq before the wait.
      r.Uvarint();
      r.Int();
      int64_t req = r.Int();
      B ev = event(withReq(wire::MenuPickedEvent{0, c.picked}, req));
      kivo_event(ev.data(), static_cast<long>(ev.size()), 0, nullptr, nullptr);
      return std::nullopt;
    };
    b->PopupMenu(editMenu(), nullptr, std::make_shared<platform::Point>(platform::Point{12, 30}));
    auto calls = newCalls();
    ASSERT_EQ(calls.size(), 1u);
    wire::PopupMenu want;
    want.ID = 4;
    want.Req = b->nextReq;
    want.X = 12;
    want.Y = 30;
    // Spelled out rather than built with EncodeMenu, so that a change in the encoding fails here
    // instead of changing both sides alike.
    want.Items = {0,    0,    0,    0,    0x0A, 0x0D, 0x45, 0x64, 0x69, 0x74, 0x20,
                  0xE2, 0x80, 0xBA, 0x20, 0x43, 0x6F, 0x70, 0x79, 0x01, 0x00};
    EXPECT_EQ(calls[0], call(want));
    // Item 5 reaches the handler once. For 0 the wait ends too, but PopupMenu does not call the
    // handler.
    EXPECT_EQ(handler->clicked, c.clicked);
  }
  EXPECT_TRUE(b->reqs.empty());
}

// The conversion has the outer menu on its path when it reaches the first Again, finds the same
// menu there and stops with the error. That happens before addRequest, so neither a call nor a
// pending request is left behind.
TEST_F(ServicesTest, APopupMenuThatContainsItselfIsRefusedAndNotShown) {
  showWindow(4, {});
  newCalls();
  auto menu = std::make_shared<platform::Menu>();
  auto again = item(0, "Again");
  again->Type = platform::MenuItemType::Submenu;
  again->Submenu = menu;
  menu->Items = {item(1, "One"), again, again};
  ::testing::internal::CaptureStderr();
  b->PopupMenu(menu, nullptr, nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "kivo: pop-up menu not shown: kivo: the menu contains itself\n");
  EXPECT_TRUE(newCalls().empty());
  EXPECT_TRUE(b->reqs.empty());
  menu->Items.clear();  // the test's own reference cycle
}

// Sharing a submenu is allowed, unlike nesting a menu in itself: by the time B is converted the
// shared menu is off the path, and its finished description is taken from the builder's map.
TEST(MenuDesc, ASharedSubmenuIsConvertedOnceAndEncodedInEachPlace) {
  auto shared = std::make_shared<platform::Menu>();
  shared->Items = {item(7, "Cut")};
  auto a = item(0, "A"), b = item(0, "B");
  for (auto* it : {&a, &b}) {
    (*it)->Type = platform::MenuItemType::Submenu;
    (*it)->Submenu = shared;
  }
  platform::Menu menu;
  menu.Items = {a, b};
  auto desc = menuDesc(menu);
  ASSERT_TRUE(desc.ok());
  // Compares the pointers, so two separate descriptions with equal contents would fail.
  EXPECT_EQ(desc->Items[0].Submenu, desc->Items[1].Submenu);
  auto bytes = wire::EncodeMenu(*desc);
  ASSERT_TRUE(bytes.ok());
  wire::Reader r(*bytes);
  // The encoder still walks the shared description once for each parent, so the same item appears
  // twice, each time with its parent's label in front.
  for (const char* label : {"A \xE2\x80\xBA Cut", "B \xE2\x80\xBA Cut"}) {
    EXPECT_EQ(r.Int(), 7);
    EXPECT_EQ(r.String(), label);
    EXPECT_TRUE(r.Bool());
    EXPECT_FALSE(r.Bool());
  }
  EXPECT_TRUE(r.Buf.empty());
}

TEST_F(ServicesTest, PopupMenuWithoutWindowOrMenuSendsNothing) {
  b->PopupMenu(editMenu(), nullptr, nullptr);  // no window shown
  showWindow(1, {});
  b->PopupMenu(nullptr, nullptr, nullptr);
  EXPECT_TRUE(newCalls().empty());
}

// The cancel runs while the call is being sent, when the request is already registered and
// watching the context. It only queues the ending; the wait loop has to pick that up on the main
// task. The end handler leaves the item at 0, so no click is reported.
TEST_F(ServicesTest, APopupMenuWhoseResultNeverComesEndsWithItsCallersContext) {
  showWindow(1, {});
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  // The caller gives up while the menu is open (another task could do this).
  replies[static_cast<uint8_t>(wire::CallOp::PopupMenu)] = [c = cancel](wire::ByteView) -> Reply {
    c();
    return std::nullopt;
  };
  {
    // addRequest reads the current context when the request is made, so the scope must enclose the
    // call.
    platform::ScopedRequestContext scope(ctx);
    b->PopupMenu(editMenu(), nullptr, nullptr);
  }
  EXPECT_TRUE(handler->clicked.empty());
  EXPECT_TRUE(b->reqs.empty());
  EXPECT_TRUE(b->reqEnds.empty());
  // A result that comes after all is ignored.
  send(event(withReq(wire::MenuPickedEvent{0, 5}, b->nextReq)));
  EXPECT_TRUE(handler->clicked.empty());
}

// Follows one request bound to a context and one without, and counts the endings: the cancel ends
// the first, a request made under the cancelled context is the second, Exiting ends the plain one
// as the third, and a request made after that is the fourth.
TEST_F(ServicesTest, RequestsEndOnTheirCallersContextAndAtTheApplicationsEnd) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  std::vector<std::string> ends;
  auto record = [&](Error e) { ends.push_back(e.text()); };
  int64_t withCtx;
  {
    platform::ScopedRequestContext scope(ctx);
    b->Share({}, record);
    withCtx = b->nextReq;
  }
  b->Share({}, record);
  int64_t plain = b->nextReq;
  cancel();
  EXPECT_TRUE(ends.empty());  // ended on the main task, not on the cancelling one
  // Cancelling only put the request on the shared list; handling the main task's work is what ends
  // it.
  b->handleAll();
  EXPECT_EQ(ends, std::vector<std::string>{"context canceled"});
  send(event(withReq(wire::ShareResultEvent{0, ""}, withCtx)));  // too late: ignored
  EXPECT_EQ(ends.size(), 1u);
  // The request made outside the scope is not touched by the cancel.
  EXPECT_EQ(b->reqs.count(plain), 1u);

  // A context that is already cancelled ends the request at once, unsent.
  newCalls();
  {
    platform::ScopedRequestContext scope(ctx);
    b->Share({}, record);
  }
  EXPECT_TRUE(newCalls().empty());
  EXPECT_EQ(ends.size(), 2u);

  // Ends what is still open and remembers the error, which addRequest then gives to later requests
  // without sending them.
  b->Exiting();
  EXPECT_EQ(ends.back(), "kivo: the event loop has stopped");
  EXPECT_EQ(ends.size(), 3u);
  EXPECT_TRUE(b->reqs.empty());
  send(event(withReq(wire::ShareResultEvent{0, ""}, plain)));
  EXPECT_EQ(ends.size(), 3u);
  // After the end a new request ends at once and is not sent.
  newCalls();
  b->Share({}, record);
  EXPECT_EQ(ends.size(), 4u);
  EXPECT_EQ(ends.back(), "kivo: the event loop has stopped");
  EXPECT_TRUE(newCalls().empty());
}

// The value must be empty when the end handler runs instead of a result.
TEST_F(ServicesTest, APluginCallThatIsNeverAnsweredEndsWithItsCallersContext) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  std::vector<std::string> ends;
  {
    platform::ScopedRequestContext scope(ctx);
    b->PluginCall("Camera", "snap", "{}", [&](std::string v, Error e) {
      EXPECT_EQ(v, "");
      ends.push_back(e.text());
    });
  }
  int64_t req = b->nextReq;
  cancel();
  b->handleAll();
  EXPECT_EQ(ends, std::vector<std::string>{"context canceled"});
  // A valid success, so a handler still registered would add a second entry. Ending the request
  // removed it from reqs.
  send(event(withReq(wire::PluginResultEvent{0, "1", "", ""}, req)));  // too late: ignored
  EXPECT_EQ(ends.size(), 1u);
}

// The reverse order of the tests above: the result comes first. The handler wrapped by addRequest
// drops the watch and the reqEnds entry before it runs the callback, so the later cancel finds no
// request to end.
TEST_F(ServicesTest, AResultThatEndsNormallyStopsWatchingTheContext) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  int calls = 0;
  {
    platform::ScopedRequestContext scope(ctx);
    b->Share({}, [&](Error e) {
      ++calls;
      EXPECT_TRUE(e.ok());
    });
  }
  send(event(withReq(wire::ShareResultEvent{0, ""}, b->nextReq)));
  cancel();
  b->handleAll();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kivo::mobile::testing
