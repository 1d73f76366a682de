/*
 * Serves read-only trees of in-memory files and computes the SHA-256 that identifies their
 * content. A tree is filled from a flat list of paths, with parent directories created on the way,
 * and is only read once it has been handed out. Opened files point straight into the tree and hold
 * a reference to it, and the tree holds the storage behind the bytes, so an open file keeps
 * everything it needs alive. A sub-tree is just a prefix put before each name and passed to its
 * parent.
 */
#include "kivo/base/fs.h"

#include <array>
#include <cstring>
#include <map>
#include <set>

#include "kivo/base/quote.h"

namespace kivo {

// These are matched by identity: Open wraps them, so callers test with Is and not by comparing
// texts.
const Error ErrNotExist = Error::New("file does not exist");
const Error ErrInvalid = Error::New("invalid argument");

bool ValidPath(std::string_view name) {
  if (name == ".") return true;
  if (name.empty()) return false;
  size_t i = 0;
  while (true) {
    size_t slash = name.find('/', i);
    std::string_view el = name.substr(i, slash == std::string_view::npos ? slash : slash - i);
    // A trailing slash is caught here too: for "a/" the second pass starts at the end of the name
    // and finds an empty element. Only whole elements count, so "..a" passes.
    if (el.empty() || el == "." || el == "..") return false;
    if (slash == std::string_view::npos) return true;
    i = slash + 1;
  }
}

namespace {

// One node of a tree of files built once from a list of paths.
struct node {
  bool dir = false;
  std::span<const uint8_t> data;
  std::string hash;
  std::set<std::string> children;  // names, for a directory
};

// A view of one node. The raw tree and node pointers stay good because owner_ holds the tree and
// std::map never moves its nodes.
class treeFile : public File {
 public:
  treeFile(std::shared_ptr<const void> owner, const std::map<std::string, node>* tree,
           std::string path, const node* n)
      : owner_(std::move(owner)), tree_(tree), path_(std::move(path)), n_(n) {}

  FileInfo Stat() const override { return info(path_, *n_); }
  std::span<const uint8_t> Contents() const override {
    return n_->dir ? std::span<const uint8_t>() : n_->data;
  }
  std::vector<FileInfo> ReadDir() const override {
    std::vector<FileInfo> out;
    if (!n_->dir) return out;
    for (const std::string& name : n_->children) {
      std::string child = path_ == "." ? name : path_ + "/" + name;
      // at() finds every child, because add creates the node of each name it puts in children. The
      // set keeps names ordered, which gives the sorted listing.
      out.push_back(info(child, tree_->at(child)));
    }
    return out;
  }

  static FileInfo info(const std::string& path, const node& n) {
    FileInfo fi;
    size_t slash = path.rfind('/');
    // The root path "." has no slash, so it is reported under the name ".".
    fi.Name = slash == std::string::npos ? path : path.substr(slash + 1);
    fi.IsDir = n.dir;
    fi.Size = n.dir ? 0 : static_cast<int64_t>(n.data.size());
    fi.Hash = n.hash;
    return fi;
  }

 private:
  std::shared_ptr<const void> owner_;
  const std::map<std::string, node>* tree_;
  std::string path_;
  const node* n_;
};

// A tree over bytes that something else keeps alive (`storage`).
class treeFS : public FS, public std::enable_shared_from_this<treeFS> {
 public:
  explicit treeFS(std::shared_ptr<const void> storage) : storage_(std::move(storage)) {
    tree_["."].dir = true;
  }

  // Adds a file and the directories above it; a path that is not valid,
  // or that a directory already has, is skipped.
  void add(std::string_view path, std::span<const uint8_t> data, std::string hash) {
    if (!ValidPath(path) || path == ".") return;
    std::string p(path);
    // The first entry for a path wins, and a file is also refused where an earlier path already
    // implied a directory.
    if (tree_.count(p) != 0) return;
    // A file cannot sit where a directory must be.
    for (size_t slash = p.find('/'); slash != std::string::npos; slash = p.find('/', slash + 1)) {
      // For "d/a.txt/x" this looks at "d" and then "d/a.txt"; the latter is a file, so nothing is
      // added. All checks come before the first insertion, so a refused path leaves no stray
      // nodes.
      auto it = tree_.find(p.substr(0, slash));
      if (it != tree_.end() && !it->second.dir) return;
    }
    node& n = tree_[p];
    n.data = data;
    n.hash = std::move(hash);
    std::string child = p;
    // Links each level to the one above: "site/assets/app.js" puts app.js in "site/assets", assets
    // in "site" and site in ".". ValidPath has ruled out a leading slash, so the walk always ends
    // at ".".
    while (true) {
      size_t slash = child.rfind('/');
      std::string parent = slash == std::string::npos ? "." : child.substr(0, slash);
      std::string name = slash == std::string::npos ? child : child.substr(slash + 1);
      node& dir = tree_[parent];
      dir.dir = true;
      dir.children.insert(name);
      if (parent == ".") break;
      child = parent;
    }
  }

  Result<std::shared_ptr<const File>> Open(std::string_view name) const override {
    if (!ValidPath(name)) {
      return Error::Wrap("open " + Quote(name) + ": " + ErrInvalid.text(), ErrInvalid);
    }
    auto it = tree_.find(std::string(name));
    if (it == tree_.end()) {
      return Error::Wrap("open " + Quote(name) + ": " + ErrNotExist.text(), ErrNotExist);
    }
    // shared_from_this needs the tree to be owned by a shared_ptr already, as both factory
    // functions below arrange.
    return std::shared_ptr<const File>(
        std::make_shared<treeFile>(shared_from_this(), &tree_, it->first, &it->second));
  }

 private:
  std::shared_ptr<const void> storage_;
  std::map<std::string, node> tree_;
};

// Maps names into one directory of the parent: with dir "site", "index.html" opens
// "site/index.html" and "." opens "site" itself. Errors from the parent therefore carry the joined
// path.
class subFS : public FS {
 public:
  subFS(FSPtr parent, std::string dir) : parent_(std::move(parent)), dir_(std::move(dir)) {}

  Result<std::shared_ptr<const File>> Open(std::string_view name) const override {
    // Checked before joining, so a ".." element is refused here and never becomes part of a parent
    // path.
    if (!ValidPath(name)) {
      return Error::Wrap("open " + Quote(name) + ": " + ErrInvalid.text(), ErrInvalid);
    }
    return parent_->Open(name == "." ? dir_ : dir_ + "/" + std::string(name));
  }

 private:
  FSPtr parent_;
  std::string dir_;
};

}  // namespace

FSPtr EmbeddedFS(std::span<const EmbeddedFile> files) {
  // No storage to hold: the table's bytes last as long as the program.
  auto fs = std::make_shared<treeFS>(nullptr);
  for (const EmbeddedFile& f : files) {
    fs->add(f.Path, std::span<const uint8_t>(f.Data, f.Size), f.Hash);
  }
  return fs;
}

FSPtr MemoryFS(std::vector<MemoryFile> files) {
  // The files move to their final place before any span is taken, since the spans point into these
  // strings. The vector must not change afterwards.
  auto storage = std::make_shared<std::vector<MemoryFile>>(std::move(files));
  auto fs = std::make_shared<treeFS>(storage);
  for (const MemoryFile& f : *storage) {
    auto data = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(f.Content.data()),
                                         f.Content.size());
    fs->add(f.Path, data, SHA256Hex(data));
  }
  return fs;
}

Result<FSPtr> Sub(FSPtr fsys, std::string_view dir) {
  if (!ValidPath(dir))
    return Error::Wrap("sub " + Quote(dir) + ": " + ErrInvalid.text(), ErrInvalid);
  Result<std::shared_ptr<const File>> f = fsys->Open(dir);
  if (!f.ok()) return f.error();
  if (!(*f)->Stat().IsDir) {
    // This error matches neither ErrNotExist nor ErrInvalid; a missing dir keeps the error that
    // Open gave.
    return Error::New("sub " + Quote(dir) + ": not a directory");
  }
  if (dir == ".") return fsys;
  return FSPtr(std::make_shared<subFS>(std::move(fsys), std::string(dir)));
}

// --- SHA-256 (FIPS 180-4) ---

namespace {

constexpr std::array<uint32_t, 64> K = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31; 0 or 32 would shift a 32-bit value by its full width, which is
// undefined.
uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Mixes exactly 64 bytes at p into h. All sums wrap modulo 2^32, which the algorithm relies on, so
// the words must stay uint32_t.
void block(std::array<uint32_t, 8>& h, const uint8_t* p) {
  uint32_t w[64];
  for (int i = 0; i < 16; i++) {
    w[i] = (uint32_t{p[4 * i]} << 24) | (uint32_t{p[4 * i + 1]} << 16) |
           (uint32_t{p[4 * i + 2]} << 8) | uint32_t{p[4 * i + 3]};
  }
  for (int i = 16; i < 64; i++) {
    uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
  for (int i = 0; i < 64; i++) {
    uint32_t S1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
    uint32_t ch = (e & f) ^ (~e & g);
    uint32_t t1 = hh + S1 + ch + K[i] + w[i];
    uint32_t S0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
    uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
    uint32_t t2 = S0 + maj;
    hh = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The result is added to the old state, not stored over it, which chains each block to those
  // before it.
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += hh;
}

}  // namespace

std::string SHA256Hex(std::span<const uint8_t> data) {
  std::array<uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  size_t full = data.size() / 64;
  for (size_t i = 0; i < full; i++) block(h, data.data() + 64 * i);
  uint8_t tail[128] = {};
  size_t rest = data.size() - 64 * full;
  if (rest > 0) std::memcpy(tail, data.data() + 64 * full, rest);
  tail[rest] = 0x80;
  // The 0x80 marker and the 8-byte length must fit after the rest: 55 left-over bytes fill one
  // block exactly (55 + 1 + 8 = 64), while 56 need two.
  size_t len = rest + 1 + 8 <= 64 ? 64 : 128;
  uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
  // Writes the length in bits, big-endian, into the last eight bytes: for 3 bytes of input, bits
  // is 24 and only the final byte is non-zero.
  for (int i = 0; i < 8; i++) tail[len - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  block(h, tail);
  if (len == 128) block(h, tail + 64);
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint32_t v : h) {
    // Highest nibble first, with leading zeros kept, so the text always has 64 digits.
    for (int s = 28; s >= 0; s -= 4) out += digits[(v >> s) & 0xF];
  }
  return out;
}

}  // namespace kivo
