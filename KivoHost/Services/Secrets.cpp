// Secrets as generic-password items of the keychain, named by service and
// account exactly as the caller gives them.
#include "KivoHost/App/Host.h"
#include "KivoHost/Platform/Device.h"

namespace KivoHost {

namespace {

KeychainDictionary itemQuery(const std::string& service, const std::string& account) {
  return {{kSecClass, std::string(kSecClassGenericPassword)},
          {kSecAttrService, service},
          {kSecAttrAccount, account}};
}

// The status as the keychain rules write it, followed by what the platform
// said about it when it said anything.
std::string statusError(OSStatus status) {
  std::string text = "kivo: keychain error " + std::to_string(status);
  std::string why = System::Shared().keychain().failureDescription();
  if (!why.empty()) text += ": " + why;
  return text;
}

}  // namespace

SecretGetReply Host::secretGet(const SecretGetCall& c) {
  KeychainDictionary q = itemQuery(c.service, c.account);
  q[kSecReturnData] = true;
  q[kSecMatchLimit] = std::string(kSecMatchLimitOne);
  std::optional<KeychainValue> result;
  OSStatus status = System::Shared().keychain().copyMatching(q, &result);
  SecretGetReply r;
  if (status == errSecSuccess) {
    r.found = true;
    if (result) {
      if (auto* d = std::get_if<std::vector<uint8_t>>(&*result)) r.value = *d;
    }
  } else if (status != errSecItemNotFound) {
    r.error = statusError(status);
  }
  return r;
}

SecretSetReply Host::secretSet(const SecretSetCall& c) {
  Keychain& kc = System::Shared().keychain();
  KeychainDictionary q = itemQuery(c.service, c.account);
  KeychainDictionary attrs = {
      {kSecValueData, std::vector<uint8_t>(c.value.begin(), c.value.end())},
      {kSecAttrAccessible, std::string(kSecAttrAccessibleAfterFirstUnlock)}};
  OSStatus status = kc.update(q, attrs);
  if (status == errSecItemNotFound) {
    KeychainDictionary item = q;
    item.insert(attrs.begin(), attrs.end());
    status = kc.add(item);
  }
  return {status == errSecSuccess ? std::string() : statusError(status)};
}

SecretDeleteReply Host::secretDelete(const SecretDeleteCall& c) {
  OSStatus status = System::Shared().keychain().remove(itemQuery(c.service, c.account));
  if (status == errSecSuccess || status == errSecItemNotFound) return {};
  return {statusError(status)};
}

}  // namespace KivoHost
