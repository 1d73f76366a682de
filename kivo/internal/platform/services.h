// Services: notifications, dialogs, sharing, cookies and site data, jump
// lists, media sessions, file watching, plugins.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kivo/base/context.h"
#include "kivo/base/error.h"
#include "kivo/base/result.h"
#include "kivo/internal/platform/types.h"

namespace kivo::platform {

// Localised button texts for native dialogs.
struct Texts {
  std::string OK;
  std::string Cancel;
  std::string Open;
  std::string Save;
  std::string SelectFolder;
  std::string About;
};

struct AboutPanelOptions {
  std::string ApplicationName;
  std::string ApplicationVersion;
  std::string Version;
  std::string Copyright;
  std::string Credits;
};

struct PluginError {
  std::string Code;
  std::string Message;

  // "Code: Message", or the message alone when there is no code.
  std::string Text() const;
};

struct NotificationSender {
  std::string ID;
  std::string Name;
  Bytes Avatar;
};

struct Notification {
  std::string ID;
  std::string Title;
  std::string Subtitle;
  std::string Body;
  bool Silent = false;
  std::string Group;
  Bytes Image;
  std::shared_ptr<NotificationSender> Sender;
};

struct MessageBoxOptions {
  std::string Type;
  std::string Title;
  std::string Message;
  std::string Detail;
  std::vector<std::string> Buttons;
  int DefaultID = 0;
  int CancelID = 0;
  std::vector<int> DestructiveIDs;
  std::string CheckboxLabel;
  bool CheckboxChecked = false;
};

struct MessageBoxResult {
  int Response = 0;  // button index
  bool CheckboxChecked = false;
  friend bool operator==(const MessageBoxResult&, const MessageBoxResult&) = default;
};

struct FileFilter {
  std::string Name;
  std::vector<std::string> Extensions;
  std::vector<std::string> MIMETypes;
};

struct OpenDialogOptions {
  std::string Title;
  std::string DefaultPath;
  std::string ButtonLabel;
  std::string Message;
  std::vector<FileFilter> Filters;
  bool OpenFiles = false;
  bool OpenDirectories = false;
  bool Multiple = false;
  bool ShowHiddenFiles = false;
  bool CreateDirectories = false;
  bool TreatPackagesAsDirectories = false;
};

struct SaveDialogOptions {
  std::string Title;
  std::string DefaultPath;
  std::string ButtonLabel;
  std::string Message;
  std::string NameFieldLabel;
  std::vector<FileFilter> Filters;
  bool ShowHiddenFiles = false;
  bool CreateDirectories = false;
  bool TreatPackagesAsDirectories = false;
};

struct ShareRequest {
  std::string Text;
  std::string URL;
  std::vector<std::string> Paths;
  double X = 0;  // the point the share sheet comes from
  double Y = 0;
};

struct Cookie {
  std::string Name;
  std::string Value;
  std::string Domain;
  std::string Path;
  Time Expires{};
  bool Secure = false;
  bool HTTPOnly = false;
  std::string SameSite;
};

struct CookieKey {
  std::string Name;
  std::string Domain;
  std::string Path;
};

struct DataStoreOptions {
  std::string ID;
  bool Ephemeral = false;
  std::string DataDir;
  std::string CacheDir;
};

// A bit set of kinds of site data.
struct SiteData {
  uint32_t Bits = 0;
  // Every kind: bits 0 to 4 and bit 31.
  bool All() const;
};

struct JumpListTask {
  std::string Title;
  std::string Description;
  std::string Path;
  std::vector<std::string> Args;
  std::string WorkingDir;
  std::string IconPath;
  int IconIndex = 0;
};

struct JumpList {
  std::vector<JumpListTask> Tasks;
};

struct NowPlayingInfo {
  std::string Title;
  std::string Artist;
  std::string Album;
  std::vector<std::string> Artists;
  Bytes Artwork;
  platform::Duration Duration{};
  platform::Duration Position{};
  double Rate = 0;
  std::string State;
  MediaCommand Commands = 0;  // the commands offered
};

struct FileWatchTarget {
  uint64_t ID = 0;
  std::string Path;
  bool Directory = false;
  // The file's status as read by the caller; the watch checks that the path
  // still names that file (device and inode). Empty: no status known.
  std::optional<struct ::stat> Info;
  bool Subtree = false;
};

struct FileWatchNotice {
  uint64_t Target = 0;
  FileWatchKind Kind = 0;
  std::string Name;
  Error Err;
};

}  // namespace kivo::platform
