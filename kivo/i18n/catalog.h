// Catalogues of translated messages, one JSON file per language, looked up
// through a fallback chain of languages.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kivo/base/error.h"
#include "kivo/base/result.h"
#include "kivo/i18n/message.h"

namespace kivo::i18n {

// Catalogue and locale files larger than this are not read.
inline constexpr size_t kMaxFileSize = 4 << 20;

// A directory of files, as catalogues read it.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The names of the files in the directory.
  virtual Result<std::vector<std::string>> List() const = 0;
  // A file's content; an error when it is larger than limit.
  virtual Result<std::string> Read(const std::string& name, size_t limit) const = 0;
};
using FS = std::shared_ptr<const FileSystem>;

// A directory of the operating system.
FS DirFS(std::string path);
// Files held in memory (embedded catalogues, tests).
FS MemFS(std::map<std::string, std::string> files);
// Reads a whole file of the operating system, up to limit bytes.
Result<std::string> readFileLimited(const std::string& path, size_t limit);

class Catalog {
 public:
  static Result<std::shared_ptr<Catalog>> newCatalog(FS fsys, std::string_view source);
  static Result<std::shared_ptr<Catalog>> newLibraryCatalog(FS fsys, std::string_view source,
                                                            std::string_view ns);

  // Adds the languages of another directory.
  Error Add(FS fsys);
  const std::string& Source() const { return source; }
  const std::string& Namespace() const { return ns; }
  std::vector<std::string> Languages() const;

  // The formatted message, or the key itself when there is none.
  std::string Format(std::string_view locale, std::string_view key, const Args& args = {});

  struct Found {
    std::shared_ptr<const i18n::Message> message;
    std::string tag;
    bool found = false;
  };
  Found Message(std::string_view locale, std::string_view key);

  // The fallback tags for a requested locale, in order.
  std::vector<std::string> candidates(std::string_view locale);

  struct langMsgs {
    FS fsys;
    std::string file;
    std::once_flag once;
    std::map<std::string, std::shared_ptr<const i18n::Message>, std::less<>> msgs;
  };
  struct langSet {
    std::vector<std::string> langs;
    std::map<std::string, std::shared_ptr<langMsgs>> data;
  };

 private:
  Catalog() = default;
  friend Error registerCatalog(const std::shared_ptr<Catalog>&);
  friend void resetRegistryForTesting();
  struct lookupSource {
    Catalog* catalog;
    std::string prefix;
  };
  std::vector<lookupSource> sources();
  Found lookup(std::string_view locale, std::string_view key);

  std::string source;
  std::string ns;
  // A plain mutex rather than std::atomic<std::shared_ptr>: libstdc++ 12
  // releases that one's internal lock with relaxed order after a load, so a
  // load racing a store is a data race under ThreadSanitizer's model. A leaf
  // lock: nothing is called while it is held.
  struct guardedSet {
    mutable std::mutex mu;
    std::shared_ptr<const langSet> p;
    std::shared_ptr<const langSet> load() const {
      std::lock_guard<std::mutex> l(mu);
      return p;
    }
    void store(std::shared_ptr<const langSet> v) {
      std::lock_guard<std::mutex> l(mu);
      p = std::move(v);
    }
  } set;
  std::mutex addMu;
  std::mutex candMu;
  struct cand {
    uint64_t version;
    std::vector<std::string> tags;
  };
  std::map<std::string, cand, std::less<>> cands;
  std::shared_mutex textMu;
  std::map<std::pair<std::string, std::string>, std::string, std::less<>> texts;
  uint64_t textsVersion = 0;
  std::atomic<bool> registered{false};
};

// Registers an application catalogue: library catalogues look there for
// overrides, and its languages are declared.
Error registerCatalog(const std::shared_ptr<Catalog>& c);
// The declared languages of the registered catalogues, first seen first.
std::vector<std::string> Languages();
// Installs (or, with none, removes) the function that tells the current locale.
void SetLocaleFunc(std::function<std::string()> fn);
// The current locale by the installed function; empty without one.
std::string CurrentLocale();
// For tests: forgets the registry and the declared languages.
void resetRegistryForTesting();

}  // namespace kivo::i18n
