/*
 * Answers keychain calls with blocking libsecret requests, one item per service and account pair.
 * Each of the four operations clears the thread's failure text, reduces the caller's dictionary to
 * that pair, and passes it to the service as lookup attributes. Adding and updating look the item
 * up first, since a libsecret store by itself creates or replaces without saying which. Service
 * errors all go through one function that picks the status and leaves a description, which has to
 * be read on the same thread before the next operation.
 */
#include "KivoHost/Platform/WebKitGTK/SecretService.h"

#include <libsecret/secret.h>

#include <memory>
#include <vector>

namespace KivoHost {

// The header only declares this type by name, so its users do not need libsecret's own headers.
struct SecretServiceKeychain::Schema {
  SecretSchema schema;
};

namespace {

// The description of the last failure, per thread (every call of the host
// runs on the main thread; a test may call from another).
thread_local std::string t_failure;

struct Name {
  std::string service, account;
};

// Null means either that the key is absent or that its value is not a string. The pointer leads
// into the dictionary and lives no longer than that entry.
const std::string* textOf(const KeychainDictionary& d, const char* key) {
  auto it = d.find(key);
  if (it == d.end()) return nullptr;
  return std::get_if<std::string>(&it->second);
}

// The generic-password item a query names; none for any other query.
std::optional<Name> nameOf(const KeychainDictionary& d) {
  const std::string* cls = textOf(d, kSecClass);
  if (!cls || *cls != kSecClassGenericPassword) return std::nullopt;
  const std::string* service = textOf(d, kSecAttrService);
  const std::string* account = textOf(d, kSecAttrAccount);
  // A missing part becomes an empty string, not a wildcard: a query with only the account "ann"
  // names the item with service "" and account "ann".
  return Name{service ? *service : "", account ? *account : ""};
}

// The table has no free functions and only borrows its keys and values, so the Name must outlive
// it and keep its strings unchanged.
struct Attributes {
  GHashTable* table;
  explicit Attributes(const Name& n) : table(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(n.service.c_str()));
    g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(n.account.c_str()));
  }
  ~Attributes() { g_hash_table_unref(table); }
};

// A failure of the service as the keychain's status, with its description
// kept for failureDescription.
OSStatus failed(GError* error) {
  // This status stands for a null error and for errors that no branch below recognises.
  OSStatus status = errSecInternalComponent;
  std::string message = error && error->message ? error->message : "unknown failure";
  // The domain is compared along with the code, because error codes are only unique within their
  // domain.
  if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
    status = errSecInteractionNotAllowed;
    t_failure = "the keyring is locked (" + message + ")";
  } else if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    status = errSecUserCanceled;
    t_failure = "the request was dismissed (" + message + ")";
  } else if (error && (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
                       error->domain == G_SPAWN_ERROR)) {
    // No bus to reach, or no one on it serving secrets.
    status = errSecNotAvailable;
    t_failure = "no secret service on the session bus (" + message + ")";
  } else {
    t_failure = "the secret service failed (" + message + ")";
  }
  // The error is owned here. Its message was copied above, so the description outlives it.
  if (error) g_error_free(error);
  return status;
}

OSStatus ok() {
  t_failure.clear();
  return errSecSuccess;
}

OSStatus notFound() {
  t_failure.clear();
  return errSecItemNotFound;
}

// Whether the item exists: errSecSuccess, errSecItemNotFound or a failure.
// Its value, when asked for, goes to `value`.
OSStatus lookup(const SecretSchema* schema, const Name& n, std::vector<uint8_t>* value) {
  Attributes attrs(n);
  GError* error = nullptr;
  SecretValue* v = secret_password_lookupv_binary_sync(schema, attrs.table, nullptr, &error);
  // A null value alone cannot tell a missing item from a failed call, so the error is checked
  // first.
  if (error) return failed(error);
  if (!v) return notFound();
  if (value) {
    gsize length = 0;
    const gchar* bytes = secret_value_get(v, &length);
    // The length comes from the service, so zero bytes inside the secret are kept.
    value->assign(bytes, bytes + length);
  }
  secret_value_unref(v);  // its memory is wiped as it is freed
  return ok();
}

OSStatus store(const SecretSchema* schema, const Name& n, const std::vector<uint8_t>& data) {
  Attributes attrs(n);
  // An empty vector may have a null data pointer, so an empty literal with length 0 takes its
  // place.
  SecretValue* v = secret_value_new(data.empty() ? "" : reinterpret_cast<const gchar*>(data.data()),
                                    static_cast<gssize>(data.size()), "application/octet-stream");
  // The label is what keyring programs display, such as "mail: ann"; lookups go by the attributes
  // alone.
  std::string label = n.service + ": " + n.account;
  GError* error = nullptr;
  gboolean stored = secret_password_storev_binary_sync(
      schema, attrs.table, SECRET_COLLECTION_DEFAULT, label.c_str(), v, nullptr, &error);
  secret_value_unref(v);
  if (!stored || error) return failed(error);
  return ok();
}

const std::vector<uint8_t>* dataOf(const KeychainDictionary& d) {
  auto it = d.find(kSecValueData);
  if (it == d.end()) return nullptr;
  return std::get_if<std::vector<uint8_t>>(&it->second);
}

}  // namespace

SecretServiceKeychain::SecretServiceKeychain(std::string schemaName)
    : schemaName_(schemaName.empty() ? "kivo" : std::move(schemaName)), schema_(new Schema{}) {
  SecretSchema& s = schema_->schema;
  // The schema borrows this pointer, so schemaName_ must not change while schema_ exists.
  s.name = schemaName_.c_str();
  // Without flags the schema's name takes part in matching, so equal attributes stored under
  // another schema name are not found.
  s.flags = SECRET_SCHEMA_NONE;
  s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
  s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
  // An entry with a null name ends the attribute list.
  s.attributes[2] = {nullptr, SecretSchemaAttributeType(0)};
}

SecretServiceKeychain::~SecretServiceKeychain() { delete schema_; }

std::string SecretServiceKeychain::failureDescription() const { return t_failure; }

OSStatus SecretServiceKeychain::copyMatching(const KeychainDictionary& query,
                                             std::optional<KeychainValue>* result) {
  t_failure.clear();
  // Resetting first means that the caller finds no old value after a failure, or after a query
  // that did not ask for data.
  if (result) result->reset();
  auto n = nameOf(query);
  if (!n) return errSecParam;
  auto r = query.find(kSecReturnData);
  bool wantData = r != query.end() && r->second == KeychainValue(true);
  std::vector<uint8_t> value;
  OSStatus status = lookup(&schema_->schema, *n, wantData ? &value : nullptr);
  if (status == errSecSuccess && wantData && result) *result = std::move(value);
  return status;
}

OSStatus SecretServiceKeychain::update(const KeychainDictionary& query,
                                       const KeychainDictionary& attributes) {
  t_failure.clear();
  auto n = nameOf(query);
  if (!n || attributes.count(kSecClass)) return errSecParam;
  // Without this check, updating a missing item would create it instead of returning
  // errSecItemNotFound.
  OSStatus status = lookup(&schema_->schema, *n, nullptr);
  if (status != errSecSuccess) return status;
  const std::vector<uint8_t>* data = dataOf(attributes);
  if (!data) return ok();  // nothing of the item that this store keeps changes
  return store(&schema_->schema, *n, *data);
}

OSStatus SecretServiceKeychain::add(const KeychainDictionary& attributes) {
  t_failure.clear();
  auto n = nameOf(attributes);
  if (!n) return errSecParam;
  OSStatus status = lookup(&schema_->schema, *n, nullptr);
  if (status == errSecSuccess) return errSecDuplicateItem;
  // Only a definite "not found" goes on to store; a locked keyring or an absent service is
  // reported as it is.
  if (status != errSecItemNotFound) return status;
  const std::vector<uint8_t>* data = dataOf(attributes);
  return store(&schema_->schema, *n, data ? *data : std::vector<uint8_t>{});
}

OSStatus SecretServiceKeychain::remove(const KeychainDictionary& query) {
  t_failure.clear();
  auto n = nameOf(query);
  if (!n) return errSecParam;
  Attributes attrs(*n);
  GError* error = nullptr;
  gboolean removed = secret_password_clearv_sync(&schema_->schema, attrs.table, nullptr, &error);
  if (error) return failed(error);
  // No error and nothing removed means that no item matched.
  return removed ? ok() : notFound();
}

}  // namespace KivoHost
