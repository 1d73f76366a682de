/* The C boundary between the native host and the kivo core.
 *
 * The two halves are linked into one executable and meet only here: the core
 * exports four functions and the host hands the core three callbacks at
 * start. Everything else crosses as wire-encoded messages.
 *
 * Ownership: message bytes passed to a function or callback belong to the
 * caller and are valid only during the call. A reply buffer is allocated
 * with malloc by the side that returns it (at least one byte, even for an
 * empty reply) and released by the other side: the core frees the host's
 * call replies with free, the host frees the core's event replies with
 * kivo_free. A NULL reply means "no reply"; a non-NULL one of length 0 is an
 * empty reply, and both sides keep the two apart.
 */
#ifndef KIVO_BOUNDARY_H
#define KIVO_BOUNDARY_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct kivo_host_table {
  /* Performs one encoded call synchronously on the host's main thread and
   * stores its encoded reply through out/outLen, or NULL for no reply. */
  void (*call)(const unsigned char* data, long len, unsigned char** out, unsigned long* outLen);
  /* Arranges for kivo_drain to be called soon on the main thread; never blocks. */
  void (*post)(void);
  /* Records one line of the core's output; error is 1 for standard error. */
  void (*log)(int error, const unsigned char* data, long len);
} kivo_host_table;

/* Stores the host's callbacks (the table is copied) and starts the core. */
void kivo_start(const kivo_host_table* table);

/* Delivers one encoded event. On return *out is NULL (no reply) or a buffer
 * of *outLen bytes to release with kivo_free. onMain is non-zero when the
 * caller runs on the host's main thread.
 *
 * An event that waits for a reply returns once the core's main thread has
 * handled it; meanwhile a main-thread caller keeps performing the calls the
 * core queues. Before the core has started (no backend yet) and once its
 * loop has stopped, such an event returns at once with no reply; between
 * the two it waits for the loop, also during start-up. Sent on the main
 * thread from inside a call that the core's main thread is itself waiting
 * for, it returns at once with no reply (the core could only take it after
 * that call returned) and the core still handles it later, without a
 * reply. A NULL reply always means: apply the event's default. */
void kivo_event(const unsigned char* data, long len, int onMain, unsigned char** out,
                unsigned long* outLen);

/* Performs every queued call; the host calls it on its main thread. */
void kivo_drain(void);

/* Releases a reply buffer returned by kivo_event. */
void kivo_free(void* p);

#ifdef __cplusplus
}
#endif

#endif /* KIVO_BOUNDARY_H */
