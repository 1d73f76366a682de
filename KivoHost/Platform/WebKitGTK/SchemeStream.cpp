#include "KivoHost/Platform/WebKitGTK/SchemeStream.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstring>

namespace KivoHost {

struct SchemeFeed::Pending {
  GTask* task = nullptr;
  void* buffer = nullptr;
  size_t count = 0;
  GCancellable* cancellable = nullptr;
  gulong cancelHandler = 0;
};

}  // namespace KivoHost

extern "C" {

struct KivoSchemeStream {
  GInputStream parent;
  std::shared_ptr<KivoHost::SchemeFeed>* feed;
};

struct KivoSchemeStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(KivoSchemeStream, kivo_scheme_stream, G_TYPE_INPUT_STREAM)
}

namespace KivoHost {

struct SchemeFeed::Reader {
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
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK, "no data yet");
    return -1;
  }

  static void readAsync(GInputStream* s, void* buffer, gsize count, int, GCancellable* cancellable,
                        GAsyncReadyCallback callback, gpointer data) {
    auto& f = of(s);
    GTask* task = g_task_new(s, cancellable, callback, data);
    if (f.pending_) {
      g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_PENDING, "a read is under way");
      g_object_unref(task);
      return;
    }
    if (cancellable && g_cancellable_is_cancelled(cancellable)) {
      g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_CANCELLED, "cancelled");
      g_object_unref(task);
      f.stopped();
      return;
    }
    f.pending_ = std::make_unique<Pending>();
    f.pending_->task = task;
    f.pending_->buffer = buffer;
    f.pending_->count = count;
    // Answered now when it can be (the engine reads 8 KiB at a time: the
    // common case of a stream written ahead of its reader).
    if (f.buffered_ > 0 || f.ended_ || f.error_) {
      f.serve();
      return;
    }
    if (cancellable) {
      f.pending_->cancellable = G_CANCELLABLE(g_object_ref(cancellable));
      // The handler may run in any thread and inside g_cancellable_cancel:
      // the read is answered from the main context.
      f.pending_->cancelHandler = g_cancellable_connect(
          cancellable, G_CALLBACK(+[](GCancellable*, gpointer stream) {
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                +[](gpointer stream) -> gboolean {
                  auto& f = of(G_INPUT_STREAM(stream));
                  if (f.pending_ && f.pending_->cancellable &&
                      g_cancellable_is_cancelled(f.pending_->cancellable)) {
                    GTask* t = f.release();
                    g_task_return_new_error(t, G_IO_ERROR, G_IO_ERROR_CANCELLED, "cancelled");
                    g_object_unref(t);
                    f.stopped();
                  }
                  return G_SOURCE_REMOVE;
                },
                g_object_ref(stream), g_object_unref);
          }),
          s, nullptr);
    }
    f.serve();
  }

  static gssize readFinish(GInputStream*, GAsyncResult* result, GError** error) {
    return g_task_propagate_int(G_TASK(result), error);
  }

  static void dropped(SchemeFeed& f) { f.stopped(); }

  static gboolean close(GInputStream* s, GCancellable*, GError**) {
    auto& f = of(s);
    if (!f.eofRead_ && !f.error_) f.stopped();
    return TRUE;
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

SchemeFeed::SchemeFeed() = default;
SchemeFeed::~SchemeFeed() = default;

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
  buffered_ -= n;
  return n;
}

GTask* SchemeFeed::release() {
  auto p = std::move(pending_);
  if (p->cancellable) {
    g_cancellable_disconnect(p->cancellable, p->cancelHandler);
    g_object_unref(p->cancellable);
  }
  return p->task;
}

void SchemeFeed::serve() {
  if (!pending_) return;
  if (buffered_ > 0) {
    size_t n = take(pending_->buffer, pending_->count);
    GTask* t = release();
    g_task_return_int(t, static_cast<gssize>(n));
    g_object_unref(t);
  } else if (error_) {
    GTask* t = release();
    g_task_return_new_error(t, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", error_->c_str());
    g_object_unref(t);
  } else if (ended_) {
    eofRead_ = true;
    GTask* t = release();
    g_task_return_int(t, 0);
    g_object_unref(t);
  }
}

void SchemeFeed::push(std::span<const uint8_t> data) {
  if (ended_ || error_ || stopped_) return;
  if (data.empty()) return;
  data_.emplace_back(data.begin(), data.end());
  buffered_ += data.size();
  serve();
}

void SchemeFeed::finish() {
  if (ended_ || error_) return;
  ended_ = true;
  serve();
}

void SchemeFeed::fail(const std::string& message) {
  if (ended_ || error_) return;
  error_ = message;
  serve();
}

void SchemeFeed::stopped() {
  if (stopped_ || eofRead_ || error_) return;
  stopped_ = true;
  if (auto cb = std::move(onStopped)) cb();
}

}  // namespace KivoHost
