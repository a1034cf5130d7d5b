#pragma once
// The tables of the module and of the login, as one script.
#include "appserver/SqliteBackend.h"

extern const char* const kPelmoSchemaSql;

// The schema's version, kept in the file's user_version. 0 is the schema before the type
// guards: its columns may hold values of any type.
inline constexpr int kPelmoSchemaVersion = 1;

// Creates every table and index on an empty database, with the type guards, in one transaction.
void CreateSchema(TSqliteDatabase& db);
// Adds to every table the triggers that refuse a value of another type than its column's.
void AddTypeGuards(TSqliteDatabase& db);
int SchemaVersion(TSqliteDatabase& db);
