/*
 * Turns bytes the host writes into reads that the engine completes through GIO. A read that finds
 * nothing to take is parked in the feed as its one Pending. push, finish and fail change the
 * feed's state and then run serve, which answers the parked read and loops while the reader's
 * callback starts another that can be answered. Buffered bytes go out before an error or the end
 * does. The stream owns a share of the feed; a cancelled read, an early close or a finalized
 * stream leads to stopped, which tells the writer at most once.
 */
#include "KivoHost/Platform/WebKitGTK/SchemeStream.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstring>

namespace KivoHost {

// The read the engine is waiting on.
struct SchemeFeed::Pending {
  GInputStream* stream = nullptr;  // held by the read in progress
  void* buffer = nullptr;
  size_t count = 0;
  int priority = G_PRIORITY_DEFAULT;
  GAsyncReadyCallback callback = nullptr;
  gpointer data = nullptr;
  GCancellable* cancellable = nullptr;
  gulong cancelHandler = 0;
};

}  // namespace KivoHost

extern "C" {

struct KivoSchemeStream {
  GInputStream parent;
  // A pointer to a shared_ptr, because GObject allocates the instance without running C++
  // constructors. NewStream allocates it and finalize deletes it.
  std::shared_ptr<KivoHost::SchemeFeed>* feed;
};

struct KivoSchemeStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(KivoSchemeStream, kivo_scheme_stream, G_TYPE_INPUT_STREAM)

// The outcome of one read, handed to the reader's callback when the feed
// decides: a GTask would put every answer given on the turn its read began
// off to a later turn, one read per turn.
struct KivoReadResult {
  GObject parent;
  GObject* source;
  gpointer data;
  gssize count;
  GError* error;
};

struct KivoReadResultClass {
  GObjectClass parent_class;
};

static void kivo_read_result_iface_init(GAsyncResultIface* iface);

G_DEFINE_TYPE_WITH_CODE(KivoReadResult, kivo_read_result, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_ASYNC_RESULT, kivo_read_result_iface_init))

static void kivo_read_result_finalize(GObject* o) {
  auto* r = reinterpret_cast<KivoReadResult*>(o);
  if (r->source) g_object_unref(r->source);
  if (r->error) g_error_free(r->error);
  G_OBJECT_CLASS(kivo_read_result_parent_class)->finalize(o);
}

static void kivo_read_result_class_init(KivoReadResultClass* c) {
  G_OBJECT_CLASS(c)->finalize = kivo_read_result_finalize;
}

static void kivo_read_result_init(KivoReadResult* r) {
  r->source = nullptr;
  r->data = nullptr;
  r->count = 0;
  r->error = nullptr;
}

static gpointer kivo_read_result_user_data(GAsyncResult* r) {
  return reinterpret_cast<KivoReadResult*>(r)->data;
}

static GObject* kivo_read_result_source(GAsyncResult* r) {
  auto* s = reinterpret_cast<KivoReadResult*>(r)->source;
  // The caller of get_source_object receives its own reference, so one is added here.
  return s ? G_OBJECT(g_object_ref(s)) : nullptr;
}

static gboolean kivo_read_result_is_tagged(GAsyncResult*, gpointer) { return FALSE; }

static void kivo_read_result_iface_init(GAsyncResultIface* iface) {
  iface->get_user_data = kivo_read_result_user_data;
  iface->get_source_object = kivo_read_result_source;
  iface->is_tagged = kivo_read_result_is_tagged;
}
}

namespace KivoHost {

struct SchemeFeed::Reader {
  // Hands `count` (or `error`, which it takes) to the read's callback now.
  static void complete(const Pending& p, gssize count, GError* error) {
    auto* r = static_cast<KivoReadResult*>(g_object_new(kivo_read_result_get_type(), nullptr));
    // The result holds the stream, so the callback may drop its own reference to it.
    r->source = G_OBJECT(g_object_ref(p.stream));
    r->data = p.data;
    r->count = count;
    r->error = error;
    p.callback(G_OBJECT(p.stream), G_ASYNC_RESULT(r), p.data);
    g_object_unref(r);
  }

  // Needs the feed that NewStream sets; a stream made by g_object_new alone has a null one.
  static SchemeFeed& of(GInputStream* s) { return **reinterpret_cast<KivoSchemeStream*>(s)->feed; }

  static gssize read(GInputStream* s, void* buffer, gsize count, GCancellable*, GError** error) {
    auto& f = of(s);
    if (f.buffered_ > 0) return static_cast<gssize>(f.take(buffer, count));
    if (f.error_) {
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, f.error_->c_str());
      return -1;
    }
    if (f.ended_) {
      f.eofRead_ = true;
      return 0;
    }
    // The writer runs on this same thread, so blocking here would keep the awaited bytes from ever
    // coming.
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK, "no data yet");
    return -1;
  }

  static void readAsync(GInputStream* s, void* buffer, gsize count, int priority,
                        GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    auto& f = of(s);
    if (f.pending_) {
      g_task_report_new_error(s, callback, data, nullptr, G_IO_ERROR, G_IO_ERROR_PENDING,
                              "a read is under way");
      return;
    }
    f.pending_ = std::make_unique<Pending>();
    Pending& p = *f.pending_;
    p.stream = s;
    p.buffer = buffer;
    p.count = count;
    p.priority = priority;
    p.callback = callback;
    p.data = data;
    if (cancellable) {
      p.cancellable = G_CANCELLABLE(g_object_ref(cancellable));
      // The handler may run in any thread and inside g_cancellable_cancel:
      // the read is answered from the main context.
      p.cancelHandler =
          g_cancellable_connect(cancellable, G_CALLBACK(+[](GCancellable*, gpointer stream) {
                                  g_idle_add_full(
                                      G_PRIORITY_DEFAULT,
                                      +[](gpointer stream) -> gboolean {
                                        // The read may have been answered before this idle runs;
                                        // serve then finds nothing to answer and returns. The
                                        // idle's own reference keeps the stream, and so the feed,
                                        // alive until then.
                                        of(G_INPUT_STREAM(stream)).serve();
                                        return G_SOURCE_REMOVE;
                                      },
                                      g_object_ref(stream), g_object_unref);
                                }),
                                s, nullptr);
    }
    // Started from the callback of a read being answered: that loop
    // answers this one too.
    if (f.serving_) return;
    // Without data, an end or an error the read stays parked, and the next push, finish or fail
    // answers it.
    if (f.answerable()) f.serveLater();
  }

  static gssize readFinish(GInputStream*, GAsyncResult* result, GError** error) {
    // Only the refusal of a second read in readAsync produces a GTask; the other results come from
    // complete.
    if (G_IS_TASK(result)) return g_task_propagate_int(G_TASK(result), error);
    auto* r = reinterpret_cast<KivoReadResult*>(result);
    if (r->error) {
      // Copied, because the result frees its own error when it is finalized.
      g_propagate_error(error, g_error_copy(r->error));
      return -1;
    }
    return r->count;
  }

  static void dropped(SchemeFeed& f) { f.stopped(); }

  static gboolean close(GInputStream* s, GCancellable*, GError**) {
    auto& f = of(s);
    // An end that was written but not yet read still counts as giving up, since the test is on
    // eofRead_ and not on ended_.
    if (!f.eofRead_ && !f.error_) f.stopped();
    return TRUE;
  }

  static void served(GInputStream* s) {
    auto& f = of(s);
    // Cleared before serving, so that a later read can queue an idle of its own.
    f.serveQueued_ = false;
    f.serve();
  }
};

}  // namespace KivoHost

extern "C" {

static void kivo_scheme_stream_finalize(GObject* o) {
  auto* s = reinterpret_cast<KivoSchemeStream*>(o);
  if (s->feed) {
    // Dropped before its end was read: the engine no longer wants it.
    KivoHost::SchemeFeed::Reader::dropped(**s->feed);
    delete s->feed;
    s->feed = nullptr;
  }
  G_OBJECT_CLASS(kivo_scheme_stream_parent_class)->finalize(o);
}

static void kivo_scheme_stream_class_init(KivoSchemeStreamClass* c) {
  G_OBJECT_CLASS(c)->finalize = kivo_scheme_stream_finalize;
  auto* in = G_INPUT_STREAM_CLASS(c);
  in->read_fn = &KivoHost::SchemeFeed::Reader::read;
  in->read_async = &KivoHost::SchemeFeed::Reader::readAsync;
  in->read_finish = &KivoHost::SchemeFeed::Reader::readFinish;
  in->close_fn = &KivoHost::SchemeFeed::Reader::close;
}

static void kivo_scheme_stream_init(KivoSchemeStream* s) { s->feed = nullptr; }
}

namespace KivoHost {

GInputStream* SchemeFeed::NewStream(const std::shared_ptr<SchemeFeed>& feed) {
  auto* s = static_cast<KivoSchemeStream*>(g_object_new(kivo_scheme_stream_get_type(), nullptr));
  s->feed = new std::shared_ptr<SchemeFeed>(feed);
  return G_INPUT_STREAM(s);
}

SchemeFeed::SchemeFeed(size_t maxBuffered) : maxBuffered_(maxBuffered) {}
SchemeFeed::~SchemeFeed() = default;

// Fills the buffer across pieces, with at_ as the offset into the first. With 3 bytes left of one
// piece and 10 in the next, a count of 8 takes 3, drops that piece, takes 5 and leaves at_ at 5
// and buffered_ down from 13 to 5.
size_t SchemeFeed::take(void* buffer, size_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t n = 0;
  while (n < count && !data_.empty()) {
    auto& front = data_.front();
    size_t k = std::min(count - n, front.size() - at_);
    std::memcpy(out + n, front.data() + at_, k);
    n += k;
    at_ += k;
    if (at_ == front.size()) {
      data_.pop_front();
      at_ = 0;
    }
  }
  // The bytes of the write under way come after every piece kept before.
  if (n < count && !borrowed_.empty()) {
    size_t k = std::min(count - n, borrowed_.size());
    std::memcpy(out + n, borrowed_.data(), k);
    borrowed_ = borrowed_.subspan(k);
    n += k;
  }
  buffered_ -= n;
  if (drained_ && buffered_ <= drainLevel_) {
    // Moved out and cleared before the call, so the callback can write more or register itself
    // again without being overwritten or run twice.
    auto fn = std::move(drained_);
    drained_ = nullptr;
    fn();
  }
  return n;
}

// There is one slot: a second call replaces a callback still waiting. After a stop, an error or
// the end, fn is discarded without being called.
void SchemeFeed::whenBufferedAtMost(size_t level, std::function<void()> fn) {
  if (stopped_ || error_ || ended_) return;
  if (buffered_ <= level) {
    fn();
    return;
  }
  drainLevel_ = level;
  drained_ = std::move(fn);
}

void SchemeFeed::keepBorrowed() {
  if (borrowed_.empty()) return;
  // buffered_ stays as it is, because push counted these bytes when it borrowed them.
  data_.emplace_back(borrowed_.begin(), borrowed_.end());
  borrowed_ = {};
}

// Needs a parked read. Taking it out before its callback runs leaves pending_ free for the read
// that callback may start.
std::unique_ptr<SchemeFeed::Pending> SchemeFeed::release() {
  auto p = std::move(pending_);
  if (p->cancellable) {
    // Disconnecting waits for a running handler to return, so it would deadlock if called from
    // inside that handler; this is why the handler defers to an idle.
    g_cancellable_disconnect(p->cancellable, p->cancelHandler);
    g_object_unref(p->cancellable);
    p->cancellable = nullptr;
  }
  return p;
}

bool SchemeFeed::answerable() const {
  if (!pending_) return false;
  if (pending_->cancellable && g_cancellable_is_cancelled(pending_->cancellable)) return true;
  return buffered_ > 0 || error_ || ended_;
}

void SchemeFeed::answer() {
  // Looked up before release, which drops the cancellable.
  bool cancelled = pending_->cancellable && g_cancellable_is_cancelled(pending_->cancellable);
  auto p = release();
  if (cancelled) {
    Reader::complete(*p, -1, g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "cancelled"));
    stopped();
  } else if (buffered_ > 0) {
    Reader::complete(*p, static_cast<gssize>(take(p->buffer, p->count)), nullptr);
  } else if (error_) {
    Reader::complete(*p, -1, g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, error_->c_str()));
  } else {
    // Set before the callback, which may close or drop the stream; stopped then knows that the
    // body was read to its end.
    eofRead_ = true;
    Reader::complete(*p, 0, nullptr);
  }
}

void SchemeFeed::serve() {
  if (serving_) return;
  // A callback may drop the last stream holding this feed.
  auto keep = shared_from_this();
  // Calls to serve from within a callback return at once and leave the work to this loop, so reads
  // do not nest. A write of 20000 bytes to a reader asking for 8192 is answered as 8192, 8192 and
  // 3616, and the fourth read stays parked.
  serving_ = true;
  while (answerable()) answer();
  serving_ = false;
}

void SchemeFeed::serveLater() {
  if (serveQueued_ || !pending_) return;
  serveQueued_ = true;
  g_idle_add_full(
      pending_->priority,
      +[](gpointer stream) -> gboolean {
        Reader::served(G_INPUT_STREAM(stream));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(pending_->stream), g_object_unref);
}

void SchemeFeed::push(std::span<const uint8_t> data) {
  if (ended_ || error_ || stopped_) return;
  if (data.empty()) return;
  if (pending_ && !serving_ && data_.empty()) {
    // A read is waiting: the reads take straight from the caller's bytes
    // and only what they leave is copied, so the usual write allocates
    // nothing (fresh pages for every chunk cost the main thread more than
    // the copy itself).
    borrowed_ = data;
    buffered_ += data.size();
    serve();
    keepBorrowed();
    // Checked after the reads took their share: with a 16 MiB limit, a 20 MiB write passes if they
    // take at least 4 MiB of it.
    if (buffered_ > maxBuffered_) overflow();
    return;
  }
  // A push made from a callback can arrive while an outer push still has borrowed bytes; these are
  // kept first so that the order of the writes holds.
  keepBorrowed();
  if (buffered_ + data.size() > maxBuffered_) return overflow();
  data_.emplace_back(data.begin(), data.end());
  buffered_ += data.size();
  serve();
}

void SchemeFeed::overflow() {
  drained_ = nullptr;
  data_.clear();
  borrowed_ = {};
  // With buffered_ at zero the next read gets the error, as bytes would otherwise go out ahead of
  // it.
  at_ = buffered_ = 0;
  error_ = "kivo: the engine stopped reading the response (more than " +
           std::to_string(maxBuffered_ >> 10) + " KiB waiting)";
  if (!stopped_) {
    // The stop is reported here directly, because stopped returns early once error_ is set.
    stopped_ = true;
    if (auto cb = std::move(onStopped)) cb();
  }
  // A read that is waiting, or comes later, gets the error.
  serve();
}

// Bytes still buffered remain readable; a read returns 0 once they are gone. Whichever of finish
// and fail comes first wins.
void SchemeFeed::finish() {
  if (ended_ || error_) return;
  ended_ = true;
  serve();
}

// Does not call onStopped, and a later close or cancellation stays silent too, since the writer
// itself caused this failure.
void SchemeFeed::fail(const std::string& message) {
  if (ended_ || error_) return;
  error_ = message;
  serve();
}

// A cancelled read, a close and the finalization may follow one another; the flag lets the first
// of them report and the rest pass.
void SchemeFeed::stopped() {
  if (stopped_ || eofRead_ || error_) return;
  stopped_ = true;
  drained_ = nullptr;
  if (auto cb = std::move(onStopped)) cb();
}

}  // namespace KivoHost
