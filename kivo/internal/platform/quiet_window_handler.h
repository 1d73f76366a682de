// A window handler for tests, fuzzers and benchmarks that takes every
// report and answers every question the neutral way (close, navigate; no
// certificate, permission, menu or new window). Derive and override what a
// program watches or decides.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kivo/internal/platform/interfaces.h"

namespace kivo::platform::testing {

// Implements WindowHandler without any state: reports have empty bodies and questions return
// constants, so calls may come in any order and leave nothing behind. No method calls another, so
// overriding one leaves the others' answers as they are; a class that overrides CertificateError,
// for example, still reports false from HandlesCertificateErrors until it overrides that too.
// Arguments are ignored, and shared_ptr arguments are released on return.
class QuietWindowHandler : public WindowHandler {
 public:
  void AudibleChanged(bool) override {}
  AuthResponse AuthRequested(const AuthRequest&) override { return {}; }
  void Blurred() override {}
  void CaptureStateChanged(CaptureKind, CaptureState) override {}
  // Inside the class this method's name hides the record of the same name, hence the platform:: in
  // the parameter; ContextMenu, SchemeRequest and SurfaceEvent need it for the same reason.
  bool CertificateError(const platform::CertificateError&) override { return false; }
  ClientCertificateResponse ClientCertificateRequested(const ClientCertificateRequest&) override {
    return {};
  }
  void Closed() override {}
  void ClosedByPage() override {}
  // The empty response has Default false and Menu null, so it asks for neither the platform's menu
  // nor another.
  ContextMenuResponse ContextMenu(std::shared_ptr<platform::ContextMenu>) override { return {}; }
  void DownloadFinished(const std::string&, const std::string&, const Error&) override {}
  std::string DownloadStarted(const std::string&, const std::string&) override { return ""; }
  void EnteredFullScreen() override {}
  void Focused() override {}
  bool HandlesCertificateErrors() override { return false; }
  bool HandlesClientCertificates() override { return false; }
  bool HandlesContextMenu() override { return false; }
  void LeftFullScreen() override {}
  void LoadFailed(const std::string&, int, const std::string&) override {}
  void LoadFinished() override {}
  void Maximized() override {}
  void MenuItemClicked(int) override {}
  void Message(const std::string&) override {}
  void Minimized() override {}
  void Moved() override {}
  void NavigationCommitted(const std::string&) override {}
  void NavigationStarted(const std::string&) override {}
  std::shared_ptr<Window> NewWindow(const NewWindowRequest&) override { return nullptr; }
  bool PermissionRequested(const std::vector<std::string>&, const std::string&) override {
    return false;
  }
  void RenderProcessGone(const std::string&) override {}
  void Resized() override {}
  void Restored() override {}
  void SchemeDownload(const std::string&) override {}
  // Returns without using the request's Responder, so a program that needs a reply must override
  // this.
  void SchemeRequest(std::shared_ptr<platform::SchemeRequest>) override {}
  bool ShouldClose() override { return true; }
  bool SurfaceEvent(const platform::SurfaceEvent&) override { return false; }
  void TitleBarChanged() override {}
  void TitleChanged(const std::string&) override {}
  void Unmaximized() override {}
  bool WillNavigate(const Navigation&) override { return true; }
};

}  // namespace kivo::platform::testing
