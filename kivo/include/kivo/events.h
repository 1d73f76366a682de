// Event records handed to listeners.
//
// Records are made fresh for each firing and passed by reference, so that
// listeners can write to them: prevent the default action, or fill in a
// path or a menu that the emitter reads back after the firing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kivo/base/certificate.h"
#include "kivo/base/error.h"

namespace kivo {

class Window;
class Menu;

// The first member of every preventable event. Prevention does not stop the
// firing: every listener sees the event and any one of them may prevent it.
struct Preventable {
  bool prevented = false;

  void PreventDefault() { prevented = true; }
  bool DefaultPrevented() const { return prevented; }
};

// A window is about to close.
struct CloseEvent : Preventable {
  std::shared_ptr<kivo::Window> Window;
};

// The application is about to quit. When SessionEnding is set the system
// is ending it and prevention is ignored.
struct QuitEvent : Preventable {
  bool SessionEnding = false;
};

// The page changed its title.
struct TitleEvent : Preventable {
  std::string Title;
};

// The main frame is about to navigate.
struct NavigateEvent : Preventable {
  std::string URL;
  bool UserInitiated = false;
};

// A download is about to start; a listener may choose Path.
struct DownloadEvent : Preventable {
  std::string URL;
  std::string SuggestedName;
  std::string Path;
};

// A context menu is about to open; a listener may replace Menu.
struct ContextMenuEvent : Preventable {
  std::string LinkURL;
  std::string LinkText;
  std::string ImageURL;
  std::string MediaURL;
  std::string SelectionText;
  bool Editable = false;
  std::string FrameURL;
  std::shared_ptr<kivo::Menu> Menu;
};

// A download ended.
struct Download {
  std::string URL;
  std::string Path;
  Error Err;
};

// A page load failed.
struct LoadError {
  std::string URL;
  int Code = 0;
  std::string Description;

  // "kivo: failed to load <URL>: <Description> (<Code>)".
  std::string text() const;
  Error AsError() const { return Error::New(text()); }
};

// A script raised.
struct EvalError {
  std::string Message;

  // "kivo: javascript error: <Message>".
  std::string text() const;
  Error AsError() const { return Error::New(text()); }
};

// Files dropped on a window; JSON "paths", "x", "y".
struct FileDropEvent {
  std::vector<std::string> Paths;
  int X = 0;
  int Y = 0;
};

// JSON "online", "metered".
struct NetworkStatus {
  bool Online = false;
  bool Metered = false;

  friend bool operator==(const NetworkStatus&, const NetworkStatus&) = default;
};

// The result of a find in the page; JSON "matches", "active".
struct FindResult {
  int Matches = 0;
  int Active = 0;
};

// A page asked for a new window.
struct WindowOpenRequest {
  std::string URL;
  std::string FrameName;
  int Width = 0;
  int Height = 0;
  bool UserInitiated = false;
};

using Permission = std::string;

// A page asked for permissions.
struct PermissionRequest {
  std::vector<Permission> Permissions;
  std::string Origin;
};

// An HTTP authentication challenge.
struct AuthRequest {
  std::string Host;
  int Port = 0;
  std::string Realm;
  std::string Scheme;
  bool IsProxy = false;
};

struct AuthResponse {
  std::string Username;
  std::string Password;
};

// A server certificate failed validation.
struct CertificateError {
  std::string URL;
  std::string Host;
  std::string Error;
  std::vector<uint8_t> Certificate;
};

// ClientCertificate, a certificate offered for client authentication, is
// declared in kivo/base/certificate.h, below the platform seam that extends it.

struct ClientCertificateRequest {
  std::string Host;
  int Port = 0;
  bool IsProxy = false;
  std::vector<ClientCertificate> Certificates;
};

struct ClientCertificateResponse {
  ClientCertificate Certificate;
  bool Cancel = false;
};

// Which capture device (camera, microphone, ...) and its state; passed
// through unchanged between the page owner and the platform.
using CaptureKind = int;
using CaptureState = int;

void to_json(nlohmann::json& j, const FileDropEvent& e);
void to_json(nlohmann::json& j, const NetworkStatus& s);
void to_json(nlohmann::json& j, const FindResult& r);

}  // namespace kivo
