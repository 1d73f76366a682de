// The one interface every call record of the catalogue implements: the
// transport queues any call through it without knowing the record's type.
#pragma once

#include "kivo/internal/mobile/wire/codec.h"

namespace kivo::mobile::wire {

class Message {
 public:
  virtual ~Message() = default;

  // Appends the opcode byte, then the fields in wire order.
  virtual void Encode(Writer& w) const = 0;
  // Whether the sender blocks until the host has replied.
  virtual bool Wait() const = 0;

 protected:
  Message() = default;
  Message(const Message&) = default;
  Message& operator=(const Message&) = default;
};

}  // namespace kivo::mobile::wire
