/*
 * Finds and formats translated messages from JSON files named after language tags. Building a
 * catalog just lists the files; the first lookup that reaches a language parses its file once. A
 * lookup turns the locale into an ordered list of candidate tags and tries them against the
 * catalog, with registered application catalogs consulted first when the catalog has a namespace.
 * The language set is an immutable snapshot that Add replaces, so readers need no lock for it. A
 * global version number, raised after a change to the registry or to a set, makes cached
 * candidates and texts stale.
 */
#include "kivo/i18n/catalog.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "kivo/base/quote.h"
#include "kivo/i18n/locale.h"

namespace kivo::i18n {

namespace {

constexpr size_t kCandidateCache = 64;
constexpr size_t kTextCache = 4095;

// Shared by all catalogs, because a library catalog's results also depend on the registered ones.
// It must be raised after the change is visible; raised earlier, a concurrent lookup could cache
// old data under the new number.
std::atomic<uint64_t> catalogVersion{1};

// Guards registry and declared. Add takes it while holding addMu, so code holding this lock must
// not go on to take addMu.
std::mutex registryMu;
std::vector<std::shared_ptr<Catalog>> registry;
std::vector<std::string> declared;

std::mutex localeFuncMu;
std::function<std::string()> localeFunc;

// The caller holds registryMu. Duplicates are skipped and first-seen order is kept.
void declare(const std::vector<std::string>& langs) {
  for (const auto& l : langs)
    if (std::find(declared.begin(), declared.end(), l) == declared.end()) declared.push_back(l);
}

class dirFS : public FileSystem {
 public:
  explicit dirFS(std::string dir) : dir_(std::move(dir)) {}
  Result<std::vector<std::string>> List() const override {
    DIR* d = opendir(dir_.c_str());
    if (!d) return Error::New("open " + dir_ + ": " + std::strerror(errno));
    std::vector<std::string> out;
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") out.push_back(name);
    }
    closedir(d);
    // readdir gives no particular order; sorting makes listings repeatable, as the map does for
    // memFS.
    std::sort(out.begin(), out.end());
    return out;
  }
  Result<std::string> Read(const std::string& name, size_t limit) const override {
    // Names come from List, never from a request; a separator would leave
    // the directory.
    if (name.find('/') != std::string::npos || name == "..")
      return Error::New("open " + name + ": invalid name");
    return readFileLimited(dir_ + "/" + name, limit);
  }

 private:
  std::string dir_;
};

class memFS : public FileSystem {
 public:
  explicit memFS(std::map<std::string, std::string> files) : files_(std::move(files)) {}
  Result<std::vector<std::string>> List() const override {
    std::vector<std::string> out;
    for (const auto& [k, v] : files_) out.push_back(k);
    return out;
  }
  Result<std::string> Read(const std::string& name, size_t limit) const override {
    auto it = files_.find(name);
    if (it == files_.end()) return Error::New("open " + name + ": file does not exist");
    if (it->second.size() > limit) return Error::New("read " + name + ": file too large");
    return it->second;
  }

 private:
  std::map<std::string, std::string> files_;
};

// The languages of a directory listing, by the naming rules.
Result<std::map<std::string, std::string>> languageFiles(const FS& fsys) {
  auto names = fsys->List();
  if (!names.ok()) return names.error();
  std::map<std::string, std::string> out;
  for (const auto& name : *names) {
    // Other files are ignored, and so is a file called just ".json", whose tag would be empty.
    if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
    std::string tag = name.substr(0, name.size() - 5);
    // Tags are later compared as plain strings with normalized locales, so a name in another
    // spelling would never be found. One such file fails the whole listing.
    if (Normalize(tag) != tag)
      return Error::New("i18n: " + name +
                        " is not named after a BCP 47 tag, as en.json or zh-Hant.json");
    if (IsPseudo(tag))
      return Error::New("i18n: " + name +
                        ": the pseudo locales come from the source language and have no files");
    out[tag] = name;
  }
  return out;
}

// Puts the source language first and the rest in byte order: with source en, the set de, en, fr
// becomes en, de, fr.
void sortLangs(std::vector<std::string>& langs, const std::string& source) {
  std::sort(langs.begin(), langs.end(), [&](const std::string& a, const std::string& b) {
    if (a == source || b == source) return a == source && b != source;
    return a < b;
  });
}

void load(Catalog::langMsgs& lm) {
  // Concurrent lookups wait here until the first has filled msgs, which is then read without a
  // lock. A file that can't be read or parsed leaves the language empty and isn't tried again, so
  // lookups move on to the next candidate.
  std::call_once(lm.once, [&] {
    auto text = lm.fsys->Read(lm.file, kMaxFileSize);
    if (!text.ok()) return;
    nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return;
    for (auto it = j.begin(); it != j.end(); ++it) {
      // Keys starting with '@' are not messages. Values that aren't strings or don't parse are
      // dropped one by one, without losing the rest of the file.
      if (!it.key().empty() && it.key()[0] == '@') continue;
      if (!it.value().is_string()) continue;
      auto m = parseMessage(it.value().get_ref<const std::string&>());
      if (m.ok()) lm.msgs.emplace(it.key(), *m);
    }
  });
}

}  // namespace

Result<std::string> readFileLimited(const std::string& path, size_t limit) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return Error::New("open " + path + ": " + std::strerror(errno));
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    // Checked before appending, so out never grows beyond limit. A file of exactly limit bytes is
    // accepted.
    if (out.size() + n > limit) {
      std::fclose(f);
      return Error::New("read " + path + ": file too large");
    }
    out.append(buf, n);
  }
  // fread returns 0 both at the end and on an error; ferror tells them apart, so a truncated text
  // isn't returned as complete. It must be asked before fclose.
  bool bad = std::ferror(f);
  std::fclose(f);
  if (bad) return Error::New("read " + path + ": read error");
  return out;
}

FS DirFS(std::string path) { return std::make_shared<dirFS>(std::move(path)); }
FS MemFS(std::map<std::string, std::string> files) {
  return std::make_shared<memFS>(std::move(files));
}

Result<std::shared_ptr<Catalog>> Catalog::newCatalog(FS fsys, std::string_view source) {
  std::string src = Normalize(source);
  if (src.empty() || IsPseudo(src))
    return Error::New("i18n: the source language " + Quote(source) + " is not a language");
  auto files = languageFiles(fsys);
  if (!files.ok()) return files.error();
  // The source language ends each candidate list, so its file has to exist from the start.
  if (!files->count(src))
    return Error::New("i18n: the catalog has no " + src +
                      ".json, the messages of its source language");
  std::shared_ptr<Catalog> c(new Catalog());
  c->source = src;
  auto s = std::make_shared<langSet>();
  for (const auto& [tag, file] : *files) {
    s->langs.push_back(tag);
    auto lm = std::make_shared<langMsgs>();
    lm->fsys = fsys;
    lm->file = file;
    s->data[tag] = lm;
  }
  sortLangs(s->langs, src);
  c->set.store(std::move(s));
  return c;
}

Result<std::shared_ptr<Catalog>> Catalog::newLibraryCatalog(FS fsys, std::string_view source,
                                                            std::string_view ns) {
  // '.' separates the namespace from the key in application catalogs, and a leading '@' would make
  // load skip the overriding keys.
  if (ns.empty() || ns.find_first_of(".@ ") != std::string_view::npos)
    return Error::New("i18n: " + Quote(ns) + " is not a namespace");
  auto c = newCatalog(std::move(fsys), source);
  if (c.ok()) (*c)->ns = std::string(ns);
  return c;
}

Error Catalog::Add(FS fsys) {
  // Serializes writers: without it two calls could copy the same old set, and the later store
  // would lose the other's languages.
  std::lock_guard lock(addMu);
  auto files = languageFiles(fsys);
  if (!files.ok()) return files.error();
  auto old = set.load();
  // Checked for all tags before anything changes, so a duplicate rejects the whole addition.
  for (const auto& [tag, file] : *files)
    if (old->data.count(tag)) return Error::New("i18n: the catalog has " + tag + " already");
  // The copy shares the langMsgs of the old set, so languages already parsed stay parsed, and
  // readers holding the old snapshot are undisturbed.
  auto s = std::make_shared<langSet>(*old);
  std::vector<std::string> added;
  for (const auto& [tag, file] : *files) {
    s->langs.push_back(tag);
    added.push_back(tag);
    auto lm = std::make_shared<langMsgs>();
    lm->fsys = fsys;
    lm->file = file;
    s->data[tag] = lm;
  }
  sortLangs(s->langs, source);
  set.store(std::move(s));
  catalogVersion.fetch_add(1);
  if (registered.load()) {
    std::lock_guard rl(registryMu);
    declare(added);
  }
  return Error();
}

std::vector<std::string> Catalog::Languages() const { return set.load()->langs; }

// Application catalogs come before the library's own, so they can override its texts. With
// namespace "kit", key "ok" is sought as "kit.ok" in those and as "ok" here. The raw pointers rely
// on registry keeping the catalogs alive.
std::vector<Catalog::lookupSource> Catalog::sources() {
  std::vector<lookupSource> out;
  if (!ns.empty()) {
    std::lock_guard lock(registryMu);
    for (const auto& app : registry) out.push_back({app.get(), ns + "."});
  }
  out.push_back({this, ""});
  return out;
}

std::vector<std::string> Catalog::candidates(std::string_view locale) {
  // Read before the work starts: if the registry changes meanwhile, the result is stored under the
  // older number and recomputed next time.
  uint64_t version = catalogVersion.load();
  {
    std::lock_guard lock(candMu);
    if (auto it = cands.find(locale); it != cands.end() && it->second.version == version)
      return it->second.tags;
  }
  std::vector<std::string> out;
  auto add = [&](const std::vector<std::string>& tags) {
    for (const auto& t : tags)
      if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
  };
  auto srcs = sources();
  std::string tag = stripExtensions(Normalize(locale));
  // An empty or pseudo locale goes straight to the source languages.
  if (!tag.empty() && !IsPseudo(tag)) {
    add(chain(tag));
    for (const auto& s : srcs) {
      auto langs = s.catalog->Languages();
      // A catalog with the exact tag needs no matching; for the others the closest language they
      // have is added with its chain.
      if (std::find(langs.begin(), langs.end(), tag) != langs.end()) continue;
      if (std::string m = Match({tag}, langs); !m.empty()) add(chain(m));
    }
  }
  // More than one source means an application catalog is registered; the first one's source
  // language is preferred to the library's own.
  if (srcs.size() > 1) add(chain(srcs.front().catalog->source));
  add(chain(source));
  std::lock_guard lock(candMu);
  if (cands.size() >= kCandidateCache) cands.clear();
  cands[std::string(locale)] = cand{version, out};
  return out;
}

Catalog::Found Catalog::lookup(std::string_view locale, std::string_view key) {
  auto srcs = sources();
  // Tags form the outer loop, so a library text in a better-fitting language beats an application
  // override in a later fallback.
  for (const auto& tag : candidates(locale)) {
    for (const auto& s : srcs) {
      auto ls = s.catalog->set.load();
      auto it = ls->data.find(tag);
      if (it == ls->data.end()) continue;
      load(*it->second);
      std::string full = s.prefix + std::string(key);
      if (auto m = it->second->msgs.find(full); m != it->second->msgs.end())
        return Found{m->second, tag, true};
    }
  }
  return Found{};
}

Catalog::Found Catalog::Message(std::string_view locale, std::string_view key) {
  return lookup(locale, key);
}

std::string Catalog::Format(std::string_view locale, std::string_view key, const Args& args) {
  auto format = [&] {
    Found f = lookup(locale, key);
    if (!f.found) return std::string(key);
    return f.message->formatWith(locale.empty() ? std::string_view(f.tag) : locale, f.tag, args);
  };
  // Texts with arguments vary by call and bypass the cache.
  if (!args.empty()) return format();
  uint64_t version = catalogVersion.load();
  auto k = std::make_pair(std::string(locale), std::string(key));
  {
    std::shared_lock lock(textMu);
    if (textsVersion == version)
      if (auto it = texts.find(k); it != texts.end()) return it->second;
  }
  std::string text = format();
  std::unique_lock lock(textMu);
  // A version change or more than 4095 entries empties the whole cache, so it holds at most 4096
  // texts. A missing key is cached too, as its own text.
  if (textsVersion != version || texts.size() > kTextCache) {
    texts.clear();
    textsVersion = version;
  }
  texts[std::move(k)] = text;
  return text;
}

Error registerCatalog(const std::shared_ptr<Catalog>& c) {
  if (!c) return Error::New("i18n: no catalog");
  std::lock_guard lock(registryMu);
  // Registering the same catalog again succeeds and changes nothing.
  if (std::find(registry.begin(), registry.end(), c) != registry.end()) return Error();
  registry.push_back(c);
  // Set before the languages are read, while Add stores its set before testing this flag. When
  // both run at once, at least one sees the other's change, and declare tolerates both doing so.
  c->registered = true;
  declare(c->Languages());
  catalogVersion.fetch_add(1);
  return Error();
}

std::vector<std::string> Languages() {
  std::lock_guard lock(registryMu);
  return declared;
}

void SetLocaleFunc(std::function<std::string()> fn) {
  std::lock_guard lock(localeFuncMu);
  localeFunc = std::move(fn);
}

std::string CurrentLocale() {
  std::function<std::string()> fn;
  {
    std::lock_guard lock(localeFuncMu);
    // Copied so that the callback runs without the lock and may itself call SetLocaleFunc or
    // CurrentLocale.
    fn = localeFunc;
  }
  return fn ? fn() : std::string();
}

void resetRegistryForTesting() {
  std::lock_guard lock(registryMu);
  for (auto& c : registry) c->registered = false;
  registry.clear();
  declared.clear();
  catalogVersion.fetch_add(1);
}

}  // namespace kivo::i18n
