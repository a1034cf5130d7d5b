#pragma once
// The tables of the module and of the login, as one script.
#include "appserver/SqliteBackend.h"

extern const char* const kPelmoSchemaSql;

// Creates every table and index on an empty database, in one transaction.
void CreateSchema(TSqliteDatabase& db);
