// Downloads of private-scheme URLs: the scheme's handler writes into a file
// the window chose, and the window hears how it ended.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>

#include "kivo/base/task.h"
#include "kivo/app/mainloop.h"
#include "kivo/scheme/scheme_internal.h"

namespace kivo {

namespace {

// Saves the answer to a private-scheme URL in a file. downloadSchemeURL looks up the handler on
// the caller's thread and starts a task; downloadScheme then builds a GET request and runs the
// handler into a downloadWriter. The first header write settles status, name and destination, body
// writes go straight to the file, and end() closes or removes it and posts the outcome. The writer
// lives on the task's thread, while the window is asked and told on the main thread. The first
// error is kept, and once one is set no file remains from the download.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A malformed or cut-off escape stays as literal text, so "100%" is unchanged. Decoding is by
// byte: "%C3%A9" gives the two bytes of one UTF-8 character.
std::string percentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int v = 0;
      auto [p, ec] = std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16);
      if (ec == std::errc() && p == s.data() + i + 3) {
        out += static_cast<char>(v);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Opens the destination for writing. A new file is created exclusively; an
// existing one is used only when it is an empty regular file (the window
// reserves its unique name by creating it), so a download never replaces a
// file that has content.
Result<int> openDestination(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) return fd;
  if (errno != EEXIST) return Error::New("open " + path + ": " + std::strerror(errno));
  // O_NOFOLLOW makes a symbolic link at this path an error instead of opening its target.
  fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Error::New("open " + path + ": " + std::strerror(errno));
  struct stat st {};
  // The checks use the open descriptor, so they describe the very file that will be written, even
  // if the path is changed meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) {
    ::close(fd);
    return Error::New("open " + path + ": file exists");
  }
  return fd;
}

// The response side of a download.
class downloadWriter : public http::ResponseWriter {
 public:
  downloadWriter(std::shared_ptr<schemeWindow> h, std::string url)
      : h_(std::move(h)), url_(std::move(url)) {}
  // Matters only when end() has not run, since end() resets fd_ to -1.
  ~downloadWriter() override {
    if (fd_ >= 0) ::close(fd_);
  }

  http::Header& Header() override { return header_; }

  void WriteHeader(int status) override {
    // The first status wins; later calls change nothing.
    if (wrote_) return;
    wrote_ = true;
    status_ = status;
    declared_ = -1;
    if (const auto* v = header_.Values("Content-Length"); v != nullptr && !v->empty()) {
      int64_t n = 0;
      const std::string& s = v->front();
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
      // The whole field must be a non-negative number. For "12x" declared_ stays -1 and the length
      // check in end() is skipped.
      if (ec == std::errc() && p == s.data() + s.size() && n >= 0) declared_ = n;
    }
    if (status >= 400 || (status >= 300 && status < 400)) {
      // An error page, and a redirect's body, are never saved as the file.
      err_ = Error::New("kivo: downloading " + url_ + ": " + std::to_string(status) + " " +
                        std::string(http::StatusText(status)));
      return;
    }
    std::string name = dispositionFilename(header_.Get("Content-Disposition"));
    if (name.empty()) name = urlBaseName(url_);
    auto h = h_;
    std::string url = url_;
    // Waits for the main thread's answer, which is why the lambda may capture locals by reference.
    path_ = onMainValue([&] { return h->downloadStarted(url, name); });
    // Declined: no error is set and fd_ stays -1, so Write drops the body and end() reports
    // nothing.
    if (path_.empty()) return;
    Result<int> fd = openDestination(path_);
    if (!fd.ok()) {
      err_ = fd.error();
      // The path must be cleared here: end() unlinks path_ after an error, and this file belongs
      // to someone else.
      path_.clear();
      return;
    }
    fd_ = *fd;
  }

  Error Write(std::span<const uint8_t> data) override {
    if (!wrote_) WriteHeader(200);
    if (err_) return err_;
    if (fd_ < 0) return Error();  // declined: the body is dropped
    // Counted before writing, which is harmless on failure because err_ then decides the outcome.
    written_ += static_cast<int64_t>(data.size());
    while (!data.empty()) {
      ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        err_ = Error::New("write " + path_ + ": " + std::strerror(errno));
        return err_;
      }
      // write may take fewer bytes than offered; the loop goes on with the remainder.
      data = data.subspan(static_cast<size_t>(n));
    }
    return Error();
  }

  void Flush() override {
    if (!wrote_) WriteHeader(200);
  }

  // Keeps an earlier error, such as a failed write, over what the handler run reports afterwards.
  void fail(const Error& e) {
    if (!err_) err_ = Error::New("kivo: downloading " + url_ + ": " + e.text());
  }

  void failed(const std::string& value) {
    if (!err_) err_ = Error::New("kivo: downloading " + url_ + ": panic: " + value);
  }

  // Closes the file, removes it after any error and tells the window.
  void end() {
    // A download that failed before its answer began was never started.
    if (!wrote_ && !err_) WriteHeader(200);
    // With 100 declared and 9 written the download fails. A declined one has no descriptor and is
    // not measured.
    if (!err_ && fd_ >= 0 && declared_ >= 0 && written_ < declared_) {
      err_ = Error::New("kivo: downloading " + url_ + ": cut short after " +
                        std::to_string(written_) + " of " + std::to_string(declared_) + " bytes");
    }
    if (fd_ >= 0) {
      // close can be the first call to report a failed write, so its result counts as a download
      // error.
      if (::close(fd_) != 0 && !err_) {
        err_ = Error::New("close " + path_ + ": " + std::strerror(errno));
      }
      fd_ = -1;
    }
    if (err_ && !path_.empty()) {
      ::unlink(path_.c_str());
      // The window then receives an empty path together with the error.
      path_.clear();
    }
    if (!err_ && path_.empty()) return;  // declined
    // The posted lambda holds copies, because the writer may be destroyed before the main loop
    // runs it.
    auto h = h_;
    (void)loop.post(
        [h, url = url_, path = path_, err = err_] { h->downloadFinished(url, path, err); });
  }

 private:
  std::shared_ptr<schemeWindow> h_;
  std::string url_;
  http::Header header_;
  bool wrote_ = false;
  int status_ = 0;
  // -1 while no usable Content-Length is known.
  int64_t declared_ = -1;
  int64_t written_ = 0;
  // Set while there is a file that end() must report or remove; empty when declined or when
  // opening failed.
  std::string path_;
  int fd_ = -1;
  Error err_;
};

}  // namespace

// "filename*" wins over "filename" in whichever order they come, and a repeated parameter takes
// its last value.
std::string dispositionFilename(std::string_view value) {
  // Parameters after the disposition type: name=token or name="quoted".
  size_t semi = value.find(';');
  if (semi == std::string_view::npos) return {};
  std::string_view rest = value.substr(semi + 1);
  std::string plain, extended;
  while (!rest.empty()) {
    rest = trim(rest);
    size_t eq = rest.find('=');
    // Text without "=" ends the scan; parameters already read are kept.
    if (eq == std::string_view::npos) break;
    std::string name = lower(trim(rest.substr(0, eq)));
    rest = trim(rest.substr(eq + 1));
    std::string v;
    if (!rest.empty() && rest.front() == '"') {
      size_t i = 1;
      for (; i < rest.size() && rest[i] != '"'; i++) {
        // A backslash makes the next character literal, so an escaped quote does not end the
        // value.
        if (rest[i] == '\\' && i + 1 < rest.size()) i++;
        v += rest[i];
      }
      // An unterminated quote takes everything that is left.
      rest = i < rest.size() ? rest.substr(i + 1) : std::string_view();
      size_t next = rest.find(';');
      rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    } else {
      size_t next = rest.find(';');
      v = std::string(trim(rest.substr(0, next)));
      rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    }
    if (name == "filename") plain = v;
    if (name == "filename*") {
      // charset'language'percent-encoded (RFC 8187); UTF-8 and ASCII only.
      size_t q1 = v.find('\'');
      size_t q2 = q1 == std::string::npos ? q1 : v.find('\'', q1 + 1);
      // For UTF-8'en'%C3%A9.txt the quotes are at 5 and 8, and decoding starts at 9. Another
      // charset leaves extended as it was, so the plain name can serve.
      if (q2 != std::string::npos) {
        std::string charset = lower(v.substr(0, q1));
        if (charset == "utf-8" || charset == "us-ascii") extended = percentDecode(v.substr(q2 + 1));
      }
    }
  }
  return extended.empty() ? plain : extended;
}

// "/a/dir/" loses its last slash and gives "dir"; "///" shrinks to "/". A URL that does not parse
// also gives "/".
std::string urlBaseName(std::string_view url) {
  std::string path = "/";
  if (Result<http::URL> u = http::ParseURL(url); u.ok()) {
    Result<std::string> decoded = http::DecodePath(u->RawPath);
    path = decoded.ok() ? *decoded : u->RawPath;
  }
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void downloadSchemeURL(std::shared_ptr<schemeWindow> window, std::string url) {
  if (!window) return;
  // Must come before the next statement, which moves url away.
  http::Handler handler = schemeHandler(schemeOf(url));
  // The task owns its window reference, handler and URL, so it does not depend on the caller's
  // lifetime.
  Go([window = std::move(window), handler = std::move(handler),
      url = std::move(url)] { downloadScheme(window, handler, url); },
     "kivo-download");
}

void downloadScheme(const std::shared_ptr<schemeWindow>& window, const http::Handler& handler,
                    const std::string& url) {
  Result<http::URL> parsed = http::ParseURL(url);
  if (!handler || !parsed.ok()) {
    Error err = Error::New("kivo: cannot download " + url);
    (void)loop.post([window, url, err] { window->downloadFinished(url, "", err); });
    return;
  }
  http::Request r;
  r.Context = window->callerContext(Context::Background());
  r.Method = "GET";
  r.RawURL = url;
  r.URL = *parsed;
  r.RequestURI = r.URL.RequestURI();
  r.RemoteAddr = "kivo:" + std::to_string(window->schemeWindowID());
  downloadWriter w(window, url);
  try {
    // A redirect within the scheme and host is followed, wherever it leads:
    // the file keeps the name it was asked for.
    if (Error e = serveFollowingRedirects(handler, w, r, /*sameDirectory=*/false)) w.fail(e);
  } catch (...) {
    // Rethrowing inside the catch-all recovers the exception's type, and with it the message.
    // Nothing escapes, so end() is still reached.
    std::string value;
    try {
      throw;
    } catch (const std::exception& e) {
      value = e.what();
    } catch (...) {
      value = "unknown exception";
    }
    std::fprintf(stderr,
                 "kivo: panic serving %s: %s\n(no stack: the failure was a C++ exception)\n",
                 url.c_str(), value.c_str());
    w.failed(value);
  }
  w.end();
}

}  // namespace kivo
