// Message boxes and the open and save pickers.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "kivo/internal/mobile/services.h"

namespace kivo::mobile {

void dialogs::ShowMessageBox(std::shared_ptr<platform::Window>,
                             std::shared_ptr<platform::MessageBoxOptions> options,
                             std::function<void(platform::MessageBoxResult, Error)> done) {
  platform::MessageBoxOptions o = options ? *options : platform::MessageBoxOptions{};
  // Both continuations below need the one callback, so they share it instead of each holding a
  // copy.
  auto shared =
      std::make_shared<std::function<void(platform::MessageBoxResult, Error)>>(std::move(done));
  // The result hands back the checkbox state the caller passed in; the host's event supplies just
  // the button index.
  const bool checked = o.CheckboxChecked;
  wire::MessageBox call;
  call.Req = b->addRequest(
      [shared, checked](wire::Reader& r) {
        wire::MessageBoxResultEvent ev;
        ev.Decode(r);
        if (*shared) (*shared)({static_cast<int>(ev.response), checked}, {});
      },
      [shared, checked](Error err) {
        if (*shared) (*shared)({0, checked}, err);
      });
  // Zero means there is no request to answer, so the host is not asked.
  if (call.Req == 0) return;
  call.Type = o.Type;
  call.Title = o.Title;
  call.Message = o.Message;
  call.Detail = o.Detail;
  // A box without buttons gets a single "OK", which a default index of 0 then names.
  call.Buttons = o.Buttons.empty() ? std::vector<std::string>{"OK"} : o.Buttons;
  call.DefaultID = o.DefaultID;
  call.CancelID = o.CancelID;
  // Both indexes default to 0, which would make the first of several
  // buttons the preferred action and the cancel at once. The preferred
  // action wins: no button gets the cancel style then.
  if (call.Buttons.size() > 1 && call.CancelID == call.DefaultID) call.CancelID = -1;
  b->t->call(call);
}

void dialogs::ShowOpenDialog(std::shared_ptr<platform::Window>,
                             std::shared_ptr<platform::OpenDialogOptions> options,
                             std::function<void(std::vector<std::string>, Error)> done) {
  platform::OpenDialogOptions o = options ? *options : platform::OpenDialogOptions{};
  auto shared =
      std::make_shared<std::function<void(std::vector<std::string>, Error)>>(std::move(done));
  wire::OpenFiles call;
  call.Req = b->addRequest(
      [shared](wire::Reader& r) {
        wire::FilesResultEvent ev;
        ev.Decode(r);
        // An empty error string in the event means success, and the paths are passed on with an
        // empty Error.
        if (*shared) {
          (*shared)(std::move(ev.paths), ev.error.empty() ? Error() : Error::New(ev.error));
        }
      },
      [shared](Error err) {
        if (*shared) (*shared)({}, err);
      });
  if (call.Req == 0) return;
  for (const auto& f : o.Filters) {
    for (const auto& ext : f.Extensions) {
      // "*" adds no extension, so filters made of nothing else leave the list empty. Otherwise one
      // leading dot goes: ".png" and "png" both become "png".
      if (ext == "*") continue;
      call.Extensions.push_back(ext.starts_with(".") ? ext.substr(1) : ext);
    }
  }
  call.Multiple = o.Multiple;
  // When both files and folders are allowed, files win and the picker is not put into folder mode.
  call.Directories = o.OpenDirectories && !o.OpenFiles;
  b->t->call(call);
}

// Takes the last path component, ignoring trailing slashes: for "/a/b.txt/" end is 7 and slash is
// 2, so five characters from index 3 give "b.txt". An empty path, or one of slashes alone, gives
// "Untitled".
std::string saveName(const std::string& defaultPath) {
  size_t end = defaultPath.find_last_not_of('/');
  if (end == std::string::npos) return "Untitled";
  size_t slash = defaultPath.rfind('/', end);
  std::string name = defaultPath.substr(slash == std::string::npos ? 0 : slash + 1,
                                        end - (slash == std::string::npos ? 0 : slash + 1) + 1);
  // "." and ".." would name the folder itself or its parent, not a file in it.
  if (name.empty() || name == "." || name == "..") return "Untitled";
  return name;
}

// No picker is shown at this point: a new directory is made under the temporary folder and done is
// called with a path in it before this method returns. The directory keeps the suggested name
// intact without clashing with an earlier save.
void dialogs::ShowSaveDialog(std::shared_ptr<platform::Window>,
                             std::shared_ptr<platform::SaveDialogOptions> options,
                             std::function<void(std::string, Error)> done) {
  const std::string name = saveName(options ? options->DefaultPath : std::string());
  std::string base = b->appInfo().TempDir;
  if (base.empty()) {
    const char* env = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    base = env && *env ? env : "/tmp";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // The caller writes the file here, then hands it to SaveFile for export.
  std::random_device rd;
  std::mt19937_64 rng((uint64_t(rd()) << 32) | rd());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string dir = base + "/save" + std::to_string(rng() % 10000000000ULL);
    // mkdir both tests and claims the name in one step, so two saves cannot end up with the same
    // directory. Mode 0700 keeps other users out.
    if (::mkdir(dir.c_str(), 0700) == 0) {
      if (done) done(dir + "/" + name, {});
      return;
    }
    // Only a name already taken is worth another random number; other failures, such as a missing
    // base folder, would repeat, so they are reported at once.
    if (errno != EEXIST) {
      if (done) done({}, Error::New("kivo: mkdir " + dir + ": " + std::strerror(errno)));
      return;
    }
  }
  if (done) done({}, Error::New("kivo: mkdir " + base + "/save*: too many attempts"));
}

}  // namespace kivo::mobile
