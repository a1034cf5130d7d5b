/*
 * Turns passwords into Argon2id strings, stores users with the companies they may open, and checks
 * a login against those rows. The strings made by HashPassword go into GN_USUAR through AddUser;
 * CheckLogin reads one back and hands it to VerifyPassword. Both hashing and verifying start
 * libsodium first. Failures are raised as EDatabaseError, so a TLoggedUser is returned only after
 * the password matched.
 */
#include "appserver/Login.h"

#include <sodium.h>

#include "rtl/SysUtils.h"

namespace {

void InitSodium() {
  // The static makes this run once per process, even with several threads. sodium_init answers 1
  // when the library was already started, so only a negative result is a failure.
  static const int rc = sodium_init();
  if (rc < 0) throw EDatabaseError("No se pudo iniciar la biblioteca criptográfica");
}

}  // namespace

std::string HashPassword(std::string_view password) {
  return HashPassword(password, crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
}

std::string HashPassword(std::string_view password, unsigned long long opsLimit, size_t memLimit) {
  InitSodium();
  char out[crypto_pwhash_STRBYTES];
  // The string written here carries its own random salt and cost limits, so VerifyPassword needs
  // nothing else and strings of different costs can share the table.
  if (crypto_pwhash_str(out, password.data(), password.size(), opsLimit, memLimit) != 0)
    throw EDatabaseError("No se pudo calcular el resumen de la contraseña (memoria insuficiente)");
  return out;
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
  InitSodium();
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void AddUser(TSqliteDatabase& db, const std::string& code, const std::string& name, const std::string& hash,
             const std::string& userType, const std::vector<int>& companies) {
  db.Execute(
      "INSERT INTO GN_USUAR (COD_USUA, NOM_USUA, HAS_USUA, TIP_USUA) VALUES (:COD_USUA, :NOM_USUA, :HAS_USUA, "
      ":TIP_USUA)",
      {{"COD_USUA", TFieldType::ftString, Variant(code)},
       {"NOM_USUA", TFieldType::ftString, Variant(name)},
       {"HAS_USUA", TFieldType::ftString, Variant(hash)},
       {"TIP_USUA", TFieldType::ftString, Variant(userType)}});
  // No transaction is opened here: a caller who needs the user and the company rows as one unit
  // must open it.
  for (int company : companies)
    db.Execute(
        "INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES (:COD_USUA, :COD_EMPR)",
        {{"COD_USUA", TFieldType::ftString, Variant(code)}, {"COD_EMPR", TFieldType::ftSmallint, Variant(company)}});
}

TLoggedUser CheckLogin(TSqliteDatabase& db, const std::string& user, const std::string& password) {
  // One message for both cases: the answer does not tell which users exist.
  static const char* const kRefused = "Usuario o contraseña no válidos";
  if (Trim(user).empty()) throw EDatabaseError(kRefused);
  TDataPacket p = db.Query("SELECT COD_USUA, HAS_USUA, TIP_USUA FROM GN_USUAR WHERE COD_USUA = :COD_USUA",
                           {{"COD_USUA", TFieldType::ftString, Variant(user)}}, "Ingreso");
  if (p.Rows.empty()) {
    // An unknown user costs one hash check too, so the time of the answer does not tell
    // which users exist. The hash is of a random password nobody kept.
    static const std::string kDummyHash =
        "$argon2id$v=19$m=65536,t=2,p=1$kKQSgyo7uyfbS1AHJsbM4g$laQjsKzWCqgDAQVOYn12KZw9IIY7nENgpkCwxAOhSBQ";
    (void)VerifyPassword(kDummyHash, password);
    throw EDatabaseError(kRefused);
  }
  if (!VerifyPassword(p.Rows[0][1].AsString(), password)) throw EDatabaseError(kRefused);
  return {p.Rows[0][0].AsString(), p.Rows[0][2].AsString()};
}
