// Every call, reply and event through both halves.
//
// Against the catalogue transcribed by hand (catalogue_table.h): each
// record is filled with distinct non-zero values, encoded by one half,
// compared with the bytes that the hand table gives, and decoded by the other
// half; each half must also name its fields as the table does (the host's in
// lower camel case).
#include <gtest/gtest.h>

#include "kivo/internal/mobile/waiting.h"
#include "tests/catalogue_table.h"

namespace {

using namespace catalogue_table;

// Checks that a list cut inside keeps only complete items from the front,
// except that a cut string may be read as an empty last one.
template <class L>
void ExpectListPrefix(const Value& got, const Value& full, const std::string& what) {
  const L& g = std::get<L>(got);
  const L& f = std::get<L>(full);
  ASSERT_LE(g.size(), f.size()) << what;
  for (size_t i = 0; i < g.size(); ++i) {
    if (g[i] == f[i]) continue;
    EXPECT_TRUE(i + 1 == g.size() && g[i] == typename L::value_type{}) << what << ": item " << i;
  }
}

// The core's reader fails at a cut and yields zero values from the cut field
// on; the host's is lenient and keeps the complete items of a list that the
// cut runs through.
enum class Side { Core, Host };

// After a cut at the start of field j (or inside it), the fields before j
// keep their values and the fields from j on are zero.
void ExpectCut(const std::vector<Value>& got, int op, std::string_view sig, size_t j, bool inside,
               Side side, const std::string& what) {
  ASSERT_EQ(got.size(), sig.size()) << what;
  std::string where =
      what + ": cut " + (inside ? "inside" : "before") + " field " + std::to_string(j);
  for (size_t k = 0; k < sig.size(); ++k) {
    if (inside && k == j && side == Side::Host && sig[k] == 'S') {
      ExpectListPrefix<Strs>(got[k], Sample(op, k, sig[k]), where);
      continue;
    }
    if (inside && k == j && side == Side::Host && sig[k] == 'F') {
      ExpectListPrefix<Flts>(got[k], Sample(op, k, sig[k]), where);
      continue;
    }
    Value want = k < j ? Sample(op, k, sig[k]) : Zero(sig[k]);
    EXPECT_EQ(got[k], want) << where << ", field " << k;
  }
}

// Every cut of a message: before each field, and at every byte inside it.
// f(len, j, inside) is called with the length of the cut message.
template <class F>
void ForEachCut(const Ref& ref, size_t start, F&& f) {
  for (size_t j = 0; j < ref.ends.size(); ++j) {
    f(start, j, false);
    for (size_t len = start + 1; len < ref.ends[j]; ++len) f(len, j, true);
    start = ref.ends[j];
  }
}

// Reads the fields of a signature directly with the core's Reader (the
// events whose single field has no record).
std::vector<Value> ReadBySig(w::Reader& r, std::string_view sig) {
  std::vector<Value> out;
  for (char t : sig) {
    switch (t) {
      case 'i':
        out.emplace_back(r.Int());
        break;
      case 'b':
        out.emplace_back(r.Bool());
        break;
      case 'f':
        out.emplace_back(r.Float());
        break;
      case 's':
        out.emplace_back(r.String());
        break;
      case 'y':
        out.emplace_back(r.Bytes());
        break;
      case 'S':
        out.emplace_back(r.Strings());
        break;
      case 'F':
        out.emplace_back(r.Floats());
        break;
    }
  }
  return out;
}

TEST(CatalogueCalls, TableCoversEveryOpcode) {
  ASSERT_EQ(std::size(kCalls), 86u);
  for (size_t i = 0; i < std::size(kCalls); ++i) EXPECT_EQ(kCalls[i].op, static_cast<int>(i + 1));
}

TEST(CatalogueCalls, CoreEncodesHostDecodes) {
  for (const CallRow& row : kCalls) {
    SCOPED_TRACE(row.name);
    Fields f = Parse(row.fields);
    EXPECT_EQ(w::CallName(row.op), row.name);
    EXPECT_EQ(h::callName(row.op), row.name);
    Ref ref = RefEncode(row.op, f.sig);
    B bytes;
    bool has = w::WithCall(row.op, [&](auto& m) {
      Fill fill{row.op, f};
      m.Visit(fill);
      EXPECT_EQ(fill.k, f.sig.size()) << "missing fields";
      EXPECT_EQ(m.Opcode, row.op);
      EXPECT_EQ(m.Wait(), row.waits);
      const w::Message& base = m;  // the transport sees only the interface
      EXPECT_EQ(base.Wait(), row.waits);
      w::Writer wr;
      base.Encode(wr);
      bytes = wr.Buf;
    });
    if (row.op == 2) {
      EXPECT_FALSE(has) << "the time-zone call is written by hand";
      bytes = {0x02};
    } else {
      EXPECT_TRUE(has);
    }
    EXPECT_EQ(bytes, ref.bytes);

    h::WireReader r(bytes);
    EXPECT_EQ(r.uvarint(), static_cast<uint64_t>(row.op));
    bool decoded = h::decodeCall(row.op, r, [&](const auto& c) {
      EXPECT_EQ(c.opcode, row.op);
      Collect got = HostRecord(c);
      EXPECT_EQ(got.names, HostSpelling(f).names);
      EXPECT_EQ(got.values, Samples(row.op, f.sig));
    });
    EXPECT_EQ(decoded, !f.sig.empty()) << "a record exactly for calls with fields";
    EXPECT_EQ(r.remaining(), 0u);
  }
}

TEST(CatalogueCalls, HostDecodesTruncatedCalls) {
  for (const CallRow& row : kCalls) {
    Fields f = Parse(row.fields);
    Ref ref = RefEncode(row.op, f.sig);
    ForEachCut(ref, 1, [&](size_t len, size_t j, bool inside) {
      B cut(ref.bytes.begin(), ref.bytes.begin() + len);
      h::WireReader r(cut);
      r.uvarint();
      h::decodeCall(row.op, r, [&](const auto& c) {
        ExpectCut(HostRecord(c).values, row.op, f.sig, j, inside, Side::Host, row.name);
      });
      EXPECT_EQ(r.remaining(), 0u) << row.name << " cut at " << len;
    });
  }
}

TEST(CatalogueReplies, HostEncodesCoreDecodes) {
  for (const CallRow& row : kCalls) {
    SCOPED_TRACE(row.name);
    if (!row.reply) {
      EXPECT_FALSE(w::WithCallReply(row.op, [](auto&) {}));
      EXPECT_FALSE(h::withCallReply(row.op, [](auto&) {}));
      continue;
    }
    Fields f = Parse(row.reply);
    Ref ref = RefEncode(0, f.sig);
    B bytes;
    bool hostHas = h::withCallReply(row.op, [&](auto& m) {
      Fields hf = HostSpelling(f);
      Fill fill{0, hf};
      m.visit(fill);
      EXPECT_EQ(fill.k, f.sig.size());
      h::WireWriter wr;
      m.encode(wr);
      bytes = wr.buf;
      EXPECT_EQ(m.encoded(), bytes);
    });
    EXPECT_EQ(hostHas, !f.sig.empty()) << "the host has records exactly for replies with fields";
    EXPECT_EQ(bytes, ref.bytes);

    bool coreHas = w::WithCallReply(row.op, [&](auto& m) {
      w::Reader rd(bytes);
      m.Decode(rd);
      EXPECT_TRUE(rd.Err.ok());
      EXPECT_TRUE(rd.Buf.empty());
      Collect got = CoreRecord(m);
      EXPECT_EQ(got.names, f.names);
      EXPECT_EQ(got.values, Samples(0, f.sig));

      ForEachCut(ref, 0, [&](size_t len, size_t j, bool inside) {
        std::decay_t<decltype(m)> cut;
        w::Reader cr(w::ByteView(bytes.data(), len));
        cut.Decode(cr);
        ExpectCut(CoreRecord(cut).values, 0, f.sig, j, inside, Side::Core, row.name);
      });
    });
    EXPECT_TRUE(coreHas);
  }
}

// ---------------------------------------------------------------- events

TEST(CatalogueEvents, TableCoversEveryOpcode) {
  ASSERT_EQ(std::size(kEvents), 63u);
  for (size_t i = 0; i < std::size(kEvents); ++i) EXPECT_EQ(kEvents[i].op, static_cast<int>(i + 1));
}

// Decodes an event's fields on the core side: its record, or for an event of
// at most one field, the field read directly.
Collect CoreEvent(const EventRow& row, const Fields& f, w::ByteView fieldBytes, bool* hasRecord) {
  w::Reader rd(fieldBytes);
  Collect got;
  *hasRecord = w::WithEvent(row.op, [&](auto& m) {
    EXPECT_EQ(m.Opcode, row.op);
    m.Decode(rd);
    got = CoreRecord(m);
  });
  if (!*hasRecord) {
    got.values = ReadBySig(rd, f.sig);
    got.names = f.names;
  }
  return got;
}

TEST(CatalogueEvents, HostEncodesCoreDecodes) {
  for (const EventRow& row : kEvents) {
    SCOPED_TRACE(row.name);
    Fields f = Parse(row.fields);
    EXPECT_EQ(w::EventName(row.op), row.name);
    EXPECT_EQ(h::eventName(row.op), row.name);
    EXPECT_EQ(kivo::mobile::EventWaits(row.op), row.waits);

    EventArgs args{row.op, ""};
    B bytes = row.make(args);
    EXPECT_EQ(args.types, f.sig) << "constructor parameters";
    Ref ref = RefEncode(row.op, f.sig);
    EXPECT_EQ(bytes, ref.bytes);

    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], static_cast<uint8_t>(row.op));
    bool hasRecord = false;
    Collect got = CoreEvent(row, f, w::ByteView(bytes).subspan(1), &hasRecord);
    EXPECT_EQ(hasRecord, f.sig.size() > 1) << "a record exactly for events of several fields";
    EXPECT_EQ(got.names, f.names);
    EXPECT_EQ(got.values, Samples(row.op, f.sig));

    ForEachCut(ref, 1, [&](size_t len, size_t j, bool inside) {
      Collect cut = CoreEvent(row, f, w::ByteView(bytes.data() + 1, len - 1), &hasRecord);
      ExpectCut(cut.values, row.op, f.sig, j, inside, Side::Core, row.name);
    });
  }
}

// The core writes the reply of a waiting event with its reply record, filled
// with the sample values; the bytes are compared with the hand table's.
B CoreEventReply(const EventRow& row, const Fields& f) {
  B out;
  bool has = w::WithEventReply(row.op, [&](auto& m) {
    Fill fill{0, f};
    m.Visit(fill);
    EXPECT_EQ(fill.k, f.sig.size()) << "missing fields";
    w::Writer wr;
    m.Encode(wr);
    out = wr.Buf;
  });
  EXPECT_TRUE(has) << "a reply record for every waiting event";
  return out;
}

TEST(CatalogueEventReplies, CoreEncodesHostDecodes) {
  for (const EventRow& row : kEvents) {
    SCOPED_TRACE(row.name);
    if (!row.reply) {
      EXPECT_FALSE(h::decodeEventReply(row.op, B{}, [](const auto&) {}));
      EXPECT_FALSE(w::WithEventReply(row.op, [](auto&) {}));
      continue;
    }
    Fields f = Parse(row.reply);
    B bytes = CoreEventReply(row, f);
    Ref ref = RefEncode(0, f.sig);
    EXPECT_EQ(bytes, ref.bytes);

    std::vector<Value> zeros;
    for (char t : f.sig) zeros.push_back(Zero(t));
    auto decode = [&](const std::optional<B>& reply, const std::vector<Value>* want) {
      bool known = h::decodeEventReply(row.op, reply, [&](const auto& rec) {
        if (!want) {
          EXPECT_FALSE(rec.has_value()) << "an absent reply stays absent";
          return;
        }
        ASSERT_TRUE(rec.has_value());
        Collect got = HostRecord(*rec);
        EXPECT_EQ(got.names, HostSpelling(f).names);
        EXPECT_EQ(got.values, *want);
      });
      EXPECT_TRUE(known);
    };
    std::vector<Value> samples = Samples(0, f.sig);
    decode(bytes, &samples);
    decode(B{}, &zeros);  // empty: a record of zero fields
    decode(std::nullopt, nullptr);

    ForEachCut(ref, 0, [&](size_t len, size_t j, bool inside) {
      B cut(bytes.begin(), bytes.begin() + len);
      h::decodeEventReply(row.op, cut, [&](const auto& rec) {
        ASSERT_TRUE(rec.has_value());
        ExpectCut(HostRecord(*rec).values, 0, f.sig, j, inside, Side::Host, row.name);
      });
    });
  }
}

TEST(CatalogueNames, UnknownOpcodesHaveNoName) {
  for (uint64_t op : {uint64_t{0}, uint64_t{87}, uint64_t{200}, ~uint64_t{0}}) {
    EXPECT_EQ(w::CallName(op), "");
    EXPECT_EQ(h::callName(op), "");
  }
  for (uint64_t op : {uint64_t{0}, uint64_t{64}, uint64_t{128}}) {
    EXPECT_EQ(w::EventName(op), "");
    EXPECT_EQ(h::eventName(op), "");
    EXPECT_FALSE(kivo::mobile::EventWaits(op));
  }
}

}  // namespace
