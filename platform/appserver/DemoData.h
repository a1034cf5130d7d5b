#pragma once
// A demo database: three companies with their payroll dimensions, people, accounting codes
// and a distribution history, plus the demo user.
#include <cstdint>
#include <string>

struct TDemoOptions {
  int PelmoRecords = 300;    // rows of NM_PELMO, spread over the companies
  uint32_t Seed = 20240131;  // same seed, same database
  std::string Password;      // of the demo user; required, it is a setting of the installation
};

inline constexpr const char* kDemoUser = "DEMO";
inline constexpr const char* kDemoUserType = "A";

// Creates the file with the schema and the demo rows. Refuses a path that exists, and an empty
// password; on any
// failure the partly written file is removed.
void CreateDemoDatabase(const std::string& path, const TDemoOptions& options = {});

// What the demo command does with its file: creates it when missing; one of an earlier schema
// is renamed aside (FILE.anterior, FILE.anterior2, ...) and created anew; one of this schema
// is left as it is. Answers the message for the user, empty when nothing was done. A file
// that is not a database of this module is refused untouched.
std::string RenewDemoDatabase(const std::string& path, const TDemoOptions& options);

// The demo on a PostgreSQL database that exists and holds no table of the module: the schema
// script with its roles, grants and row-level security, the demo rows, the user DEMO for every
// company and DEMO2 for company 2 only, both with the demo password. Connects as the given
// owner role of that database; the connection string carries no credentials.
inline constexpr const char* kDemoUserOneCompany = "DEMO2";
void CreatePgDemoDatabase(const std::string& conninfo, const std::string& adminRole, const std::string& adminPassword,
                          const TDemoOptions& options);

// A tiny 24-bit BMP image (the report header's company logo).
std::string MakeDemoBitmap(int width, int height, uint32_t rgbA, uint32_t rgbB);
