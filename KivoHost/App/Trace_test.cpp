/*
 * Builds messages with the wire writer, or byte by byte, and compares the trace lines made from
 * them. Field order in each message has to follow the record's signature, since the bytes carry no
 * names. The cases run from whole records to cut texts, unknown opcodes, surplus bytes and
 * replies.
 */
#include "KivoHost/App/Trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KivoHost/Wire/WireCodec.h"

namespace KivoHost {
namespace {

TEST(Trace, NamesTheRecordAndItsFields) {
  WireWriter w;
  w.op(13);  // SetBackground
  w.int64(1);
  w.int64(0x000000FF);
  EXPECT_EQ(describeCall(w.buf), "SetBackground ID=1 Color=0x000000FF");

  w.init();
  w.op(26);  // LoadURL
  w.int64(1);
  w.string("https://app.example.com/?appv=0.4.0");
  EXPECT_EQ(describeCall(w.buf), "LoadURL ID=1 URL=\"https://app.example.com/?appv=0.4.0\"");

  w.init();
  // The same number 26 was LoadURL above: calls and events are numbered apart, so the describing
  // function chooses the meaning.
  w.op(26);  // NewWindowEvent
  w.int64(1);
  w.string("mailto:a@b.c");
  w.boolean(true);
  EXPECT_EQ(describeEvent(w.buf), "NewWindowEvent id=1 url=\"mailto:a@b.c\" userInitiated=true");
}

TEST(Trace, LongTextsListsAndOddMessages) {
  WireWriter w;
  w.op(7);  // CreateWindow: a long script is cut and its length given
  w.int64(1);
  w.boolean(false);
  w.boolean(false);
  w.int64(static_cast<int64_t>(0xFAFAFAFFu));
  w.boolean(true);
  std::vector<std::string> schemes{"kivo"};
  w.strings(schemes);
  std::vector<std::string> scripts{std::string(100, 'x'), "a\"b\n"};
  w.strings(scripts);
  // The message ends after its scripts, so the checks below look at the start of the line and at
  // two parts of it, not at the whole.
  std::string got = describeCall(w.buf);
  EXPECT_EQ(got.rfind("CreateWindow ID=1 Surface=false OwnScene=false Background=0xFAFAFAFF "
                      "HasBackground=true ",
                      0),
            0u)
      << got;
  EXPECT_NE(got.find("Schemes=[\"kivo\"]"), std::string::npos) << got;
  EXPECT_NE(got.find("Scripts=[\"" + std::string(72, 'x') + "\"...(100 bytes), \"a\\\"b\\n\"]"),
            std::string::npos)
      << got;

  // The count of three includes the opcode byte itself.
  const std::vector<uint8_t> unknown{99, 1, 2};
  EXPECT_EQ(describeCall(unknown), "call 99 (unknown, 3 bytes)");
  EXPECT_EQ(describeEvent({}), "event 0 (unknown, 0 bytes)");
  // Bytes past the last field are counted, not lost silently.
  const std::vector<uint8_t> extra{10, 2, 7, 7};
  EXPECT_EQ(describeCall(extra), "ShowWindow ID=1 (+2 bytes)");

  EXPECT_EQ(callNameOf(w.buf), "CreateWindow");
  EXPECT_EQ(eventNameOf(unknown), "event 99");
  EXPECT_EQ(describeReply(std::nullopt), " -> none");
  EXPECT_EQ(describeReply(std::vector<uint8_t>{}), " -> empty");
  EXPECT_EQ(describeReply(std::vector<uint8_t>{1}), " -> 01");
}

}  // namespace
}  // namespace KivoHost
