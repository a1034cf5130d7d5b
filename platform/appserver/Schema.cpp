/*
 * Creates the tables of a new SQLite database, adds triggers that hold columns to their declared
 * types, and stamps the result with a version number. CreateSchema does all three in one
 * transaction, so a failure half way leaves no partial schema. The triggers are generated:
 * AddTypeGuards reads the tables back from the catalogue and derives a condition and a message
 * from each column's type, so a table added to the SQL text gets its guards without further work.
 * The tables must exist before the guards are generated.
 */
#include "appserver/Schema.h"

#include "rtl/SysUtils.h"

// Declared types are what the clients see: VARCHAR(n) is text of n characters, SMALLINT a
// 16-bit integer, INTEGER 32-bit, FLOAT a double, DATETIME ISO text to the millisecond.
// Key columns are NOT NULL explicitly: SQLite would otherwise allow nulls in them.
const char* const kPelmoSchemaSql = R"SQL(
CREATE TABLE GN_EMPRE (
  COD_EMPR SMALLINT NOT NULL PRIMARY KEY,
  INI_EMPR VARCHAR(10) NOT NULL,
  NOM_EMPR VARCHAR(80) NOT NULL,
  BMP_REPO BLOB,
  NIT_EMPR FLOAT NOT NULL,
  PAI_EMPR SMALLINT
);

CREATE TABLE GN_USUAR (
  COD_USUA VARCHAR(8) NOT NULL COLLATE NOCASE PRIMARY KEY,
  NOM_USUA VARCHAR(40),
  HAS_USUA VARCHAR(128) NOT NULL,
  TIP_USUA VARCHAR(1) NOT NULL
);

CREATE TABLE GN_UEMPR (
  COD_USUA VARCHAR(8) NOT NULL COLLATE NOCASE,
  COD_EMPR SMALLINT NOT NULL,
  PRIMARY KEY (COD_USUA, COD_EMPR)
);

CREATE TABLE GN_PROGR (
  COD_PROG VARCHAR(30) NOT NULL PRIMARY KEY,
  NOM_PROG VARCHAR(80),
  PAT_PROG VARCHAR(255) NOT NULL
);

CREATE TABLE GN_ERROR (
  COD_USUA VARCHAR(8) NOT NULL COLLATE NOCASE,
  NUM_ERRO INTEGER NOT NULL,
  NOM_PROG VARCHAR(30),
  FEC_ERRO DATETIME,
  DES_ERRO VARCHAR(250),
  PRIMARY KEY (COD_USUA, NUM_ERRO)
);

CREATE TABLE NM_PELMO (
  ACT_USUA VARCHAR(8),
  ACT_HORA DATETIME,
  ACT_ESTA VARCHAR(1),
  COD_EMPR SMALLINT NOT NULL,
  RMT_DIST INTEGER NOT NULL,
  COD_CONT SMALLINT,
  COD_EMPL FLOAT,
  NRO_CONT VARCHAR(12),
  TIP_TERC VARCHAR(1),
  POR_DIST FLOAT,
  FEC_HIST DATETIME NOT NULL,
  VAL_CAM1 VARCHAR(20),
  VAL_CAM2 VARCHAR(20),
  VAL_CAM3 VARCHAR(20),
  VAL_CAM4 VARCHAR(20),
  VAL_CAM5 VARCHAR(20),
  VAL_CAM6 VARCHAR(20),
  VAL_CAM7 VARCHAR(20),
  VAL_CAM8 VARCHAR(20),
  VAL_CAM9 VARCHAR(20),
  VAL_CA10 VARCHAR(20),
  COD_ARBO SMALLINT,
  DIS_FIJA VARCHAR(1),
  FEC_INIC DATETIME,
  FEC_FINA DATETIME,
  PRIMARY KEY (COD_EMPR, RMT_DIST, FEC_HIST)
);

CREATE TABLE NM_NCDIS (
  ACT_USUA VARCHAR(8),
  ACT_HORA DATETIME,
  ACT_ESTA VARCHAR(1),
  COD_EMPR SMALLINT NOT NULL,
  RMT_DIST INTEGER NOT NULL,
  COD_CONT SMALLINT,
  COD_EMPL FLOAT,
  NRO_CONT VARCHAR(12),
  TIP_TERC VARCHAR(1),
  POR_DIST FLOAT,
  VAL_CAM1 VARCHAR(20),
  VAL_CAM2 VARCHAR(20),
  VAL_CAM3 VARCHAR(20),
  VAL_CAM4 VARCHAR(20),
  VAL_CAM5 VARCHAR(20),
  VAL_CAM6 VARCHAR(20),
  VAL_CAM7 VARCHAR(20),
  VAL_CAM8 VARCHAR(20),
  VAL_CAM9 VARCHAR(20),
  VAL_CA10 VARCHAR(20),
  COD_ARBO SMALLINT,
  DIS_FIJA VARCHAR(1),
  FEC_INIC DATETIME,
  FEC_FINA DATETIME,
  PRIMARY KEY (COD_EMPR, RMT_DIST)
);
-- The proportion rule and gauge sum by company, accounting code and person.
CREATE INDEX NM_NCDIS_PERSONA ON NM_NCDIS (COD_EMPR, COD_CONT, COD_EMPL);

CREATE TABLE NM_NCCON (
  COD_EMPR SMALLINT NOT NULL,
  COD_CONT SMALLINT NOT NULL,
  NOM_CONT VARCHAR(40),
  TIP_CONT VARCHAR(1),
  PRIMARY KEY (COD_EMPR, COD_CONT)
);

CREATE TABLE NM_NCCDI (
  COD_EMPR SMALLINT NOT NULL,
  COD_CONT SMALLINT NOT NULL,
  SEC_CAMP SMALLINT NOT NULL,
  COD_CAMP VARCHAR(8) NOT NULL,
  PRIMARY KEY (COD_EMPR, COD_CONT, SEC_CAMP)
);

CREATE TABLE BI_EMPLE (
  COD_EMPR SMALLINT NOT NULL,
  COD_EMPL FLOAT NOT NULL,
  NOM_EMPL VARCHAR(25),
  APE_EMPL VARCHAR(25),
  COD_INTE VARCHAR(6),
  PRIMARY KEY (COD_EMPR, COD_EMPL)
);

CREATE TABLE NM_CONTR (
  COD_EMPR SMALLINT NOT NULL,
  COD_EMPL FLOAT NOT NULL,
  NRO_CONT VARCHAR(12) NOT NULL,
  COD_ARBO SMALLINT,
  RMT_NIVE INTEGER,
  IDE_ARBO VARCHAR(2),
  COD_TNOM SMALLINT,
  COD_GPRO SMALLINT,
  COD_CCOS SMALLINT,
  FEC_INGR DATETIME,
  PRIMARY KEY (COD_EMPR, COD_EMPL, NRO_CONT)
);

CREATE TABLE NM_PREIN (
  COD_EMPR SMALLINT NOT NULL,
  RMT_PREI INTEGER NOT NULL,
  COD_EMPL FLOAT NOT NULL,
  NRO_CONT VARCHAR(12) NOT NULL,
  COD_CONC SMALLINT,
  VAL_PREI FLOAT,
  FEC_PREI DATETIME,
  PRIMARY KEY (COD_EMPR, RMT_PREI)
);
CREATE INDEX NM_PREIN_EMPLEADO ON NM_PREIN (COD_EMPR, COD_EMPL);

CREATE TABLE GN_TERCE (
  COD_EMPR SMALLINT NOT NULL,
  COD_TERC FLOAT NOT NULL,
  NOM_TERC VARCHAR(40),
  APE_TERC VARCHAR(40),
  PRIMARY KEY (COD_EMPR, COD_TERC)
);

CREATE TABLE NM_TNOMI (
  COD_EMPR SMALLINT NOT NULL,
  COD_TNOM SMALLINT NOT NULL,
  NOM_TNOM VARCHAR(40),
  PRIMARY KEY (COD_EMPR, COD_TNOM)
);

CREATE TABLE NM_GPROT (
  COD_EMPR SMALLINT NOT NULL,
  COD_GPRO SMALLINT NOT NULL,
  NOM_GPRO VARCHAR(40),
  PRIMARY KEY (COD_EMPR, COD_GPRO)
);

CREATE TABLE GN_CCOST (
  COD_EMPR SMALLINT NOT NULL,
  COD_CCOS SMALLINT NOT NULL,
  NOM_CCOS VARCHAR(90),
  PRIMARY KEY (COD_EMPR, COD_CCOS)
);

CREATE TABLE NM_GACON (
  COD_EMPR SMALLINT NOT NULL,
  COD_GAST SMALLINT NOT NULL,
  NOM_GAST VARCHAR(40),
  PRIMARY KEY (COD_EMPR, COD_GAST)
);

CREATE TABLE NM_UNEST (
  COD_EMPR SMALLINT NOT NULL,
  COD_UNES SMALLINT NOT NULL,
  NOM_UNES VARCHAR(40),
  PRIMARY KEY (COD_EMPR, COD_UNES)
);

-- Trees of branches (TAR_CODI 2), areas (1) and projects (4); ARB_PADR is the parent node.
CREATE TABLE IC_ARBOL (
  EMP_CODI SMALLINT NOT NULL,
  TAR_CODI SMALLINT NOT NULL,
  ARB_CODI VARCHAR(20) NOT NULL,
  ARB_NOMB VARCHAR(40),
  ARB_PADR VARCHAR(20),
  ARB_NIVE SMALLINT,
  PRIMARY KEY (EMP_CODI, TAR_CODI, ARB_CODI)
);

-- Dependencies: a tree, its nodes by level, and the numbered entries that contracts point to.
CREATE TABLE GN_ARBOL (
  COD_EMPR SMALLINT NOT NULL,
  COD_ARBO SMALLINT NOT NULL,
  IDE_ARBO VARCHAR(2) NOT NULL,
  NOM_ARBO VARCHAR(40),
  PRIMARY KEY (COD_EMPR, COD_ARBO, IDE_ARBO)
);

CREATE TABLE GN_NIVEL (
  COD_EMPR SMALLINT NOT NULL,
  COD_ARBO SMALLINT NOT NULL,
  IDE_ARBO VARCHAR(2) NOT NULL,
  NUM_NIVE SMALLINT NOT NULL,
  COD_NIVE VARCHAR(10) NOT NULL,
  NOM_NIVE VARCHAR(40),
  PRIMARY KEY (COD_EMPR, COD_ARBO, IDE_ARBO, NUM_NIVE, COD_NIVE)
);

CREATE TABLE GN_ANIVE (
  COD_EMPR SMALLINT NOT NULL,
  COD_ARBO SMALLINT NOT NULL,
  IDE_ARBO VARCHAR(2) NOT NULL,
  RMT_ANIV INTEGER NOT NULL,
  NUM_NIVE SMALLINT NOT NULL,
  COD_NIVE VARCHAR(10) NOT NULL,
  RMT_PADR INTEGER,
  PRIMARY KEY (COD_EMPR, COD_ARBO, IDE_ARBO, RMT_ANIV)
);
CREATE INDEX GN_ANIVE_REGISTRO ON GN_ANIVE (COD_EMPR, RMT_ANIV);

CREATE TABLE NM_PARIC (
  COD_EMPR SMALLINT NOT NULL PRIMARY KEY,
  DIS_CCOS VARCHAR(1),
  VDS_PRNO VARCHAR(1)
);

CREATE TABLE GN_NOTAS (
  NOM_PROG VARCHAR(30) NOT NULL,
  NOM_CAMP VARCHAR(30) NOT NULL,
  VAL_LLAV VARCHAR(80) NOT NULL,
  TXT_NOTA VARCHAR(2000),
  COD_USUA VARCHAR(8),
  FEC_NOTA DATETIME,
  PRIMARY KEY (NOM_PROG, NOM_CAMP, VAL_LLAV)
);
)SQL";

namespace {

// What a column of the declared type may hold, over NEW.column; empty for any value.
std::string TypeCondition(const TTableColumn& c) {
  // The result is SQL text, evaluated by SQLite inside a trigger whenever a row is written. An
  // empty result tells AddTypeGuards to leave the column unguarded.
  const std::string x = "NEW." + QuoteIdent(c.Name);
  switch (c.DataType) {
    // For text, length() counts characters and not bytes, so an accented letter takes one place of
    // the limit. With a size of zero only the kind of value is checked.
    case TFieldType::ftString:
      return "typeof(" + x + ") = 'text'" + (c.Size > 0 ? " AND length(" + x + ") <= " + IntToStr(c.Size) : "");
    // The type asked for is that of the value, not of the column: 1.5 is 'real' and is refused,
    // while 40000 is an integer but fails the range.
    case TFieldType::ftSmallint:
      return "typeof(" + x + ") = 'integer' AND " + x + " BETWEEN -32768 AND 32767";
    case TFieldType::ftInteger:
      return "typeof(" + x + ") = 'integer' AND " + x + " BETWEEN -2147483648 AND 2147483647";
    case TFieldType::ftLargeint:
    case TFieldType::ftBoolean:
      return "typeof(" + x + ") = 'integer'";
    // A whole number such as 50 may arrive as an integer, so both numeric kinds pass.
    case TFieldType::ftFloat:
      return "typeof(" + x + ") IN ('real', 'integer')";
    case TFieldType::ftBlob:
      return "typeof(" + x + ") = 'blob'";
    // The round trip through julianday refuses days that do not exist: "2024-02-30" comes back as
    // "2024-03-01" and differs from its first ten characters. The GLOB patterns then fix the
    // length and the separators, so "2024-01-05 10:30" without seconds is refused. The backslashes
    // before question marks keep the compiler from reading a trigraph; SQLite sees plain question
    // marks.
    case TFieldType::ftDateTime:
      // The forms the server reads back: a day, with a time to the second, to the millisecond.
      return "typeof(" + x + ") = 'text' AND date(julianday(" + x + ")) = substr(" + x + ", 1, 10) AND (length(" + x +
             ") = 10 OR time(" + x + ") = substr(" + x + ", 12, 8)) AND (length(" + x + ") = 10 OR " + x + " GLOB '?\?\?\?-?\?-?\?[ T][0-2][0-9]:[0-5][0-9]:[0-5][0-9]' OR " + x +
             " GLOB '?\?\?\?-?\?-?\?[ T][0-2][0-9]:[0-5][0-9]:[0-5][0-9].[0-9][0-9][0-9]')";
    default:
      return {};
  }
}

// Completes the phrase "debe ser" in the trigger's message. Its cases mirror those of
// TypeCondition, and a limit changed in one must be changed in the other, or users would be told a
// rule that is not the one applied.
std::string TypeName(const TTableColumn& c) {
  switch (c.DataType) {
    case TFieldType::ftString: return c.Size > 0 ? "texto de hasta " + IntToStr(c.Size) + " caracteres" : "texto";
    case TFieldType::ftSmallint: return "un entero entre -32768 y 32767";
    case TFieldType::ftInteger: return "un entero de 32 bits";
    case TFieldType::ftLargeint:
    case TFieldType::ftBoolean: return "un entero";
    case TFieldType::ftFloat: return "un número";
    case TFieldType::ftBlob: return "datos binarios";
    case TFieldType::ftDateTime: return "una fecha y hora (AAAA-MM-DD HH:MM:SS.mmm)";
    default: return "de su tipo";
  }
}

// Makes an SQL literal, outer quotes included, by doubling each apostrophe: d'or becomes 'd''or'.
// The message has to be part of the trigger's text, which cannot hold bound parameters, and a
// single apostrophe would end the literal early.
std::string SqlText(const std::string& s) {
  std::string r = "'";
  for (char ch : s) r += ch == '\'' ? std::string("''") : std::string(1, ch);
  return r + "'";
}

}  // namespace

// SQLite keeps any value in any column; these triggers keep each column to its declared type,
// so that no other tool can store a row the server cannot read back.
void AddTypeGuards(TSqliteDatabase& db) {
  // The name filter skips SQLite's internal tables, which do not accept triggers.
  TDataPacket tables = db.Query(
      "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name", {}, "Esquema");
  std::string script;
  for (const auto& row : tables.Rows) {
    const std::string table = row[0].AsString();
    const std::vector<TTableColumn>* cols = db.TableColumns(table);
    if (!cols) continue;
    std::string body;
    // Adds one SELECT per guarded column. They run in column order, so a row with several bad
    // values is refused with the message of the first.
    for (const TTableColumn& c : *cols) {
      const std::string cond = TypeCondition(c);
      if (cond.empty()) continue;
      const std::string msg = "El valor de " + table + "." + c.Name + " debe ser " + TypeName(c);
      // Nulls are let through here and left to the column's own NOT NULL rule. An unreadable date
      // makes the condition null, not false; coalesce turns that into 0, so the value is refused.
      // Without it the WHERE would be null and the bad value would be stored.
      body += "  SELECT RAISE(ABORT, " + SqlText(msg) + ") WHERE NEW." + QuoteIdent(c.Name) + " IS NOT NULL AND NOT coalesce(" +
              cond + ", 0);\n";
    }
    // A trigger needs at least one statement in its body, so a table with nothing to check gets
    // none.
    if (body.empty()) continue;
    // For NM_PELMO this gives NM_PELMO_TIPOS_INSERT and NM_PELMO_TIPOS_UPDATE. The update trigger
    // lists no columns, so it checks the whole new row, including columns the statement did not
    // set.
    for (const char* when : {"INSERT", "UPDATE"})
      script += "CREATE TRIGGER " + QuoteIdent(table + "_TIPOS_" + when) + " BEFORE " + when + " ON " +
                QuoteIdent(table) + " BEGIN\n" + body + "END;\n";
  }
  db.ExecScript(script, "Esquema");
}

// Meant for a database that does not hold these tables yet: the CREATE statements have no IF NOT
// EXISTS and fail on a table that is already there.
void CreateSchema(TSqliteDatabase& db) {
  TTransaction tx(db);
  db.ExecScript(kPelmoSchemaSql, "Esquema");
  AddTypeGuards(db);
  db.Execute("PRAGMA user_version = " + IntToStr(kPelmoSchemaVersion));
  tx.Commit();
}

// A database that was never stamped answers 0, SQLite's default for user_version.
int SchemaVersion(TSqliteDatabase& db) {
  return static_cast<int>(db.Query("PRAGMA user_version", {}, "Esquema").Rows.at(0).at(0).AsInt64());
}
