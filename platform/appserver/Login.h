#pragma once
// Users are kept as salted password hashes (libsodium's Argon2id string form), never the password.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "appserver/SqliteBackend.h"

// The hash string of a password with the interactive cost limits.
std::string HashPassword(std::string_view password);
// With explicit limits; cheap ones are for test fixtures only.
std::string HashPassword(std::string_view password, unsigned long long opsLimit, size_t memLimit);
bool VerifyPassword(const std::string& hash, std::string_view password);

// Adds a user with an already computed hash, allowed in the given companies.
void AddUser(TSqliteDatabase& db, const std::string& code, const std::string& name, const std::string& hash,
             const std::string& userType, const std::vector<int>& companies);

struct TLoggedUser {
  std::string Code;  // as the users table writes it
  std::string Type;
};

// Checks user and password against the users table; raises EDatabaseError
// "Usuario o contraseña no válidos" for an unknown user or a wrong password alike.
TLoggedUser CheckLogin(TSqliteDatabase& db, const std::string& user, const std::string& password);
