// The keychain over the desktop's secret service (libsecret). The app has
// one schema, named by its bundle identifier, whose items carry the two
// attributes "service" and "account" exactly as the caller gives them; an
// item's secret is the value's bytes. Nothing is kept here between calls:
// every call asks the service, which keeps the items on disk, so a secret
// outlives the process.
//
// Without a secret service (no session bus, or nothing on it that serves
// secrets) every call fails with errSecNotAvailable, and the failure's
// description names what is missing.
#pragma once

#include <string>

#include "KivoHost/Platform/Keychain.h"

namespace KivoHost {

class SecretServiceKeychain : public Keychain {
 public:
  // The schema's name; empty: "kivo".
  explicit SecretServiceKeychain(std::string schemaName);
  ~SecretServiceKeychain() override;

  OSStatus copyMatching(const KeychainDictionary& query,
                        std::optional<KeychainValue>* result) override;
  OSStatus update(const KeychainDictionary& query, const KeychainDictionary& attributes) override;
  OSStatus add(const KeychainDictionary& attributes) override;
  OSStatus remove(const KeychainDictionary& query) override;
  std::string failureDescription() const override;

  const std::string& schemaName() const { return schemaName_; }

  struct Schema;

 private:
  std::string schemaName_;
  Schema* schema_;
};

}  // namespace KivoHost
