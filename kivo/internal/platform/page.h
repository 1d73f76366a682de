// Web pages: user scripts, navigation and page events, private-scheme requests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kivo/base/certificate.h"
#include "kivo/base/context.h"
#include "kivo/base/error.h"
#include "kivo/base/result.h"
#include "kivo/internal/platform/menu.h"
#include "kivo/internal/platform/types.h"

namespace kivo::platform {

struct UserScript {
  std::string Source;
  bool AtDocumentEnd = false;
  bool AllFrames = false;
  friend bool operator==(const UserScript&, const UserScript&) = default;
};

struct Navigation {
  std::string URL;
  bool IsMainFrame = false;
  bool UserInitiated = false;
  bool Unasked = false;  // not asked for by the page's own script
  bool Reload = false;
};

struct NewWindowRequest {
  std::string URL;
  std::string FrameName;
  std::string Disposition;
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  bool UserInitiated = false;
  uintptr_t Native = 0;  // the platform's proposed web view configuration
};

struct ContextMenuTarget {
  std::string LinkURL;
  std::string LinkText;
  std::string ImageURL;
  std::string MediaURL;
  std::string SelectionText;
  bool Editable = false;
  std::string FrameURL;
};

struct ContextMenu {
  bool Pointer = false;  // opened by a pointer
  double X = 0;
  double Y = 0;
  ContextMenuTarget Target;
  bool Complete = false;                         // the target fields are complete
  std::vector<std::shared_ptr<MenuItem>> Items;  // the platform's default items
};

struct ContextMenuResponse {
  bool Default = false;  // show the platform's menu
  std::shared_ptr<platform::Menu> Menu;
};

struct AuthRequest {
  std::string Host;
  int Port = 0;
  std::string Realm;
  std::string Scheme;
  bool IsProxy = false;
};

struct AuthResponse {
  bool Default = false;
  std::string Username;
  std::string Password;
};

struct CertificateError {
  std::string URL;
  std::string Host;
  std::string Error;
  Bytes Certificate;  // DER
};

// A certificate the platform offers for client authentication: the record a
// page's handler sees (its DER bytes in Certificate, validity in Unix
// seconds) and the platform's own handle, which the chosen one carries back.
struct ClientCertificate : kivo::ClientCertificate {
  uintptr_t Native = 0;
};

struct ClientCertificateRequest {
  std::string Host;
  int Port = 0;
  bool IsProxy = false;
  std::vector<ClientCertificate> Certificates;
};

struct ClientCertificateResponse {
  bool Default = false;
  bool Cancel = false;
  std::shared_ptr<ClientCertificate> Certificate;
};

struct PDFOptions {
  bool Landscape = false;
  double PageWidth = 0;
  double PageHeight = 0;
  double MarginTop = 0;
  double MarginRight = 0;
  double MarginBottom = 0;
  double MarginLeft = 0;
  bool Background = false;
};

// A request body: Read fills buf and returns how many bytes it wrote; 0 with
// success is the end of the body.
class SchemeBody {
 public:
  virtual ~SchemeBody() = default;
  virtual Result<size_t> Read(uint8_t* buf, size_t len) = 0;
};

struct SchemeRequest {
  ContextPtr Context;  // cancelled when the platform gives up on the request
  std::string Method;
  std::string URL;
  platform::Header Header;
  std::shared_ptr<SchemeBody> Body;  // may be null
  std::shared_ptr<SchemeResponder> Responder;
};

}  // namespace kivo::platform
