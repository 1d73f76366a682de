// The keychain's item calls: a query or attribute set is a dictionary of
// attribute keys to values; every call answers one of the platform's
// status codes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace KivoHost {

using OSStatus = int32_t;
inline constexpr OSStatus errSecSuccess = 0;
inline constexpr OSStatus errSecUserCanceled = -128;
inline constexpr OSStatus errSecParam = -50;
inline constexpr OSStatus errSecDuplicateItem = -25299;
inline constexpr OSStatus errSecItemNotFound = -25300;
inline constexpr OSStatus errSecNotAvailable = -25291;
inline constexpr OSStatus errSecInteractionNotAllowed = -25308;
inline constexpr OSStatus errSecInternalComponent = -2070;

inline constexpr char kSecClass[] = "class";
inline constexpr char kSecClassGenericPassword[] = "genp";
inline constexpr char kSecAttrService[] = "svce";
inline constexpr char kSecAttrAccount[] = "acct";
inline constexpr char kSecAttrAccessible[] = "pdmn";
inline constexpr char kSecAttrAccessibleAfterFirstUnlock[] = "ck";
inline constexpr char kSecValueData[] = "v_Data";
inline constexpr char kSecReturnData[] = "r_Data";
inline constexpr char kSecMatchLimit[] = "m_Limit";
inline constexpr char kSecMatchLimitOne[] = "m_LimitOne";

using KeychainValue = std::variant<std::string, std::vector<uint8_t>, bool>;
using KeychainDictionary = std::map<std::string, KeychainValue>;

class Keychain {
 public:
  virtual ~Keychain() = default;
  // The item the query matches; with kSecReturnData the result is its data.
  virtual OSStatus copyMatching(const KeychainDictionary& query,
                                std::optional<KeychainValue>* result) = 0;
  virtual OSStatus update(const KeychainDictionary& query,
                          const KeychainDictionary& attributes) = 0;
  virtual OSStatus add(const KeychainDictionary& attributes) = 0;
  virtual OSStatus remove(const KeychainDictionary& query) = 0;
  // What the last failed call on this thread ran into, in words, when the
  // platform knows more than its status (a desktop without a secret
  // service); empty otherwise.
  virtual std::string failureDescription() const { return {}; }
};

}  // namespace KivoHost
