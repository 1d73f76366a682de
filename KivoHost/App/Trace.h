// One readable line for each message that crosses the boundary: the
// record's name and its fields, long texts cut short. For watching a run;
// nothing reads these lines back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace KivoHost {

// "CreateWindow ID=1 Background=0xFAFAFAFF Schemes=["kivo"] ..."; an opcode
// outside the catalogue reads "call 99 (unknown, 4 bytes)".
std::string describeCall(std::span<const uint8_t> msg);
std::string describeEvent(std::span<const uint8_t> msg);
// The record's name alone: "CreateWindow", "WillNavigateEvent"; the
// opcode's number outside the catalogue.
std::string callNameOf(std::span<const uint8_t> msg);
std::string eventNameOf(std::span<const uint8_t> msg);
// " -> none", " -> 01", " -> 12 bytes 0A1B..."
std::string describeReply(const std::optional<std::vector<uint8_t>>& reply);

}  // namespace KivoHost
