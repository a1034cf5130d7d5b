/*
 * Builds a SQLite database of invented payroll data for three companies and replaces one whose
 * schema is out of date. RenewDemoDatabase decides whether anything must be made and hands over to
 * CreateDemoDatabase, which creates the schema and then runs FillDemo inside one transaction.
 * FillDemo writes the fixed catalogues first, then draws employees and contracts, and from those
 * contracts derives the distributions and their history. One generator serves every random choice,
 * so adding, removing or moving a draw changes the data drawn after it.
 */
#include "appserver/DemoData.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "appserver/Login.h"
#include "appserver/Schema.h"
#include "appserver/SqliteBackend.h"
#include "rtl/SysUtils.h"

namespace {

// The demo user's password, as the README states it; only its hash reaches the file.

// Small deterministic generator: the same seed gives the same database on every machine.
class TRandom {
public:
  // Seed 0 gives state 1; without the + 1 it would give 0, a state that the shifts and XORs of
  // Next never leave.
  explicit TRandom(uint32_t seed) : FState(seed * 2654435761u + 1) {}
  uint32_t Next() {
    FState ^= FState << 13;
    FState ^= FState >> 17;
    FState ^= FState << 5;
    return FState;
  }
  // Gives 0 to n - 1; n must be above zero, as it is the divisor.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  // The list must hold at least one entry, since Below(0) would divide by zero. The result refers
  // into v and lives no longer than v does.
  template <class T>
  const T& Pick(const std::vector<T>& v) {
    return v[static_cast<size_t>(Below(static_cast<int>(v.size())))];
  }

private:
  uint32_t FState;
};

// Demo rows through the schema-checked insert of the backend.
class TInserter {
public:
  explicit TInserter(TSqliteDatabase& db) : FDb(db) {}
  void Row(const std::string& table, const std::vector<std::string>& cols, const std::vector<Variant>& values) {
    InsertRow(FDb, table, cols, values);
  }

private:
  TSqliteDatabase& FDb;
};

struct TCompany {
  int Code;
  std::string Initials, Name;
  double Nit;
  uint32_t ColorA, ColorB;
};

struct TNamed {
  int Code;
  std::string Name;
};

// Nodes of one Type form one tree. Parent holds the Code of the node above and is empty at the
// root, which has Level 1.
struct TTreeNode {
  int Type;  // TAR_CODI
  std::string Code, Name, Parent;
  int Level;
};

// Parent holds the Rmt of the level above, not its code, and 0 means none: 010201 has Parent 3,
// which is the entry 0102.
struct TLevel {
  int Rmt, Num;
  std::string Code, Name;
  int Parent;
};

// The order of Slots counts: entry i is stored as SEC_CAMP i + 1, and its value goes into the VAL
// column of the same position. FillDemo keeps ten places, so an account can have ten slots at
// most; account 10 uses them all.
struct TAccount {
  int Code;
  std::string Name;
  Variant Type;  // "C", "P" or null
  std::vector<std::string> Slots;
};

// Kept in memory after the insert, so that pre-entries and distributions name an employee and
// contract number that exist in NM_CONTR.
struct TContract {
  double Empl;
  std::string Nro;
  int Rmt;  // dependency of the contract
  int Tnom, Gpro, Ccos;
};

const std::vector<TCompany> kCompanies = {
    {1, "INDANDINA", "Industrias Andinas S.A.", 890900123, 0x1F4E79, 0xF2C12E},
    {2, "COMCARIBE", "Comercializadora del Caribe Ltda.", 800234567, 0x0B7A75, 0xF7F4EA},
    {3, "SERPACIF", "Servicios Técnicos del Pacífico S.A.S.", 900345678, 0x7A1F3D, 0xD9D9D9},
};

const std::vector<TNamed> kTnomi = {
    {1, "Nómina quincenal"}, {2, "Nómina mensual"}, {3, "Nómina de pensionados"}, {4, "Nómina de aprendices"}};
const std::vector<TNamed> kGprot = {{1, "Administrativo"}, {2, "Operativo"}, {3, "Comercial"}, {4, "Directivo"}};
const std::vector<TNamed> kCcost = {
    {101, "Gerencia general"},         {102, "Contabilidad y finanzas"}, {201, "Producción planta principal"},
    {202, "Mantenimiento industrial"}, {301, "Ventas regionales"},       {302, "Mercadeo y publicidad"},
    {401, "Logística y distribución"}};
const std::vector<TNamed> kGacon = {{1, "Gasto de personal administrativo"},
                                    {2, "Costo de mano de obra directa"},
                                    {3, "Gasto de personal de ventas"},
                                    {4, "Costo indirecto de fabricación"}};
const std::vector<TNamed> kUnest = {{1, "Unidad de alimentos"}, {2, "Unidad de bebidas"}, {3, "Unidad de servicios"}};

const std::vector<TTreeNode> kTrees = {
    {2, "S", "Sucursales", "", 1},
    {2, "S01", "Sucursal Medellín", "S", 2},
    {2, "S02", "Sucursal Bogotá", "S", 2},
    {2, "S03", "Sucursal Cali", "S", 2},
    {2, "S0301", "Punto de venta Cali Norte", "S03", 3},
    {1, "A", "Áreas", "", 1},
    {1, "A10", "Área administrativa", "A", 2},
    {1, "A20", "Área de producción", "A", 2},
    {1, "A2010", "Línea de envasado", "A20", 3},
    {1, "A30", "Área comercial", "A", 2},
    {4, "P", "Proyectos", "", 1},
    {4, "P2023-01", "Ampliación bodega norte", "P", 2},
    {4, "P2024-01", "Modernización de la planta", "P", 2},
    {4, "P2024-02", "Implantación del nuevo ERP", "P", 2},
};

// Contracts draw their dependency as 5 + Below(5), which covers the third-level entries 5 to 9
// here. Renumbering or adding entries means changing that range as well.
const std::vector<TLevel> kLevels = {
    {1, 1, "01", "Presidencia", 0},
    {2, 2, "0101", "Gerencia administrativa", 1},
    {3, 2, "0102", "Gerencia de operaciones", 1},
    {4, 2, "0103", "Gerencia comercial", 1},
    {5, 3, "010101", "Departamento de contabilidad", 2},
    {6, 3, "010102", "Departamento de talento humano", 2},
    {7, 3, "010201", "Departamento de producción", 3},
    {8, 3, "010202", "Departamento de mantenimiento", 3},
    {9, 3, "010301", "Departamento de ventas", 4},
};

const std::vector<TAccount> kAccounts = {
    {10,
     "Sueldos personal administrativo",
     Variant("C"),
     {"COD_TNOM", "COD_GPRO", "COD_CCOS", "COD_GAST", "RMT_NIVE", "TIP_MANO", "COD_UNID", "ARB_SUCU", "ARB_AREA",
      "ARB_PROY"}},
    {20, "Salarios personal de planta", Variant("C"), {"COD_CCOS", "RMT_NIVE", "TIP_MANO"}},
    {30, "Horas extras y recargos", Variant("C"), {"COD_TNOM", "COD_CCOS"}},
    {40, "Prestaciones sociales", Variant("P"), {"COD_GAST", "COD_CCOS", "ARB_SUCU"}},
    {50, "Aportes a seguridad social", Variant("P"), {"COD_UNID", "ARB_AREA", "ARB_PROY"}},
    {60, "Honorarios y servicios", Variant::Null(), {"COD_CCOS", "RMT_NIVE"}},
    {70, "Ajustes de nómina", Variant("C"), {}},
};

const std::vector<std::string> kFirstNames = {"Ana María",      "Carlos Andrés", "Luisa Fernanda",  "Jorge Iván",
                                              "Diana Patricia", "Juan Camilo",   "Paula Andrea",    "Andrés Felipe",
                                              "Sandra Milena",  "Luis Eduardo",  "Claudia Marcela", "Óscar Javier",
                                              "Natalia",        "Hernán Darío",  "Gloria Inés",     "Santiago",
                                              "Martha Lucía",   "Felipe",        "Valentina",       "Ricardo"};
const std::vector<std::string> kSurnames = {"Gómez",     "Rodríguez", "Martínez", "López",     "García",
                                            "Hernández", "Restrepo",  "Ramírez",  "Ospina",    "Castaño",
                                            "Zapata",    "Vargas",    "Moreno",   "Jaramillo", "Quintero",
                                            "Salazar",   "Cárdenas",  "Muñoz",    "Álvarez",   "Rojas"};

// Last is null for a firm, whose whole name stands in Name; for a person it holds the surnames.
struct TThird {
  double Code;
  std::string Name;
  Variant Last;
};
const std::vector<TThird> kThirds = {
    {800456789, "Cooperativa Multiactiva del Valle", Variant::Null()},
    {900567123, "Transportes La Sabana S.A.S.", Variant::Null()},
    {830112233, "Asesorías Contables Integrales Ltda.", Variant::Null()},
    {901234987, "Ferretería El Tornillo", Variant::Null()},
    {52345678, "Camila", Variant("Ortiz Bernal")},
    {79456123, "Mauricio", Variant("Pineda Arango")},
    {43987654, "Laura Cristina", Variant("Beltrán Suárez")},
    {1037654321, "Esteban", Variant("Giraldo Mejía")},
};

// Writes the low byte first, whatever the machine's own byte order: 54 in 4 bytes becomes 36 00 00
// 00 in hex.
void PutLE(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Expects m from 1 to 12. 2024 divides by 4 but not by 100, so its February has 29 days; 1900
// fails both tests and gets 28.
int DaysInMonth(int y, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : d[m - 1];
}

}  // namespace

// Lays out an uncompressed 24-bit BMP: 54 bytes of headers, then the pixel rows. At 48 by 16 a row
// takes 144 bytes, the pixels 2304 and the whole result 2358.
std::string MakeDemoBitmap(int width, int height, uint32_t rgbA, uint32_t rgbB) {
  // The format wants row lengths in multiples of 4: 5 pixels need 15 bytes, and (15 + 3) / 4 * 4
  // makes 16.
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  const uint32_t imageBytes = static_cast<uint32_t>(rowBytes * height);
  std::string s = "BM";
  PutLE(s, 54 + imageBytes, 4);
  PutLE(s, 0, 4);
  PutLE(s, 54, 4);
  PutLE(s, 40, 4);
  PutLE(s, static_cast<uint32_t>(width), 4);
  PutLE(s, static_cast<uint32_t>(height), 4);
  PutLE(s, 1, 2);
  PutLE(s, 24, 2);
  PutLE(s, 0, 4);
  PutLE(s, imageBytes, 4);
  PutLE(s, 2835, 4);
  PutLE(s, 2835, 4);
  PutLE(s, 0, 4);
  PutLE(s, 0, 4);
  // With a positive height BMP stores rows from the bottom up, so y = 0 is the lowest row of the
  // picture.
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      // A band with a diagonal stripe: enough to tell the companies' headers apart.
      const bool stripe = ((x + y) / 4) % 3 == 0 || y < 2 || y >= height - 2;
      const uint32_t c = stripe ? rgbB : rgbA;
      // Colours come as 0xRRGGBB and BMP wants blue first, so the low byte leads: 0x1F4E79 is
      // written 79 4E 1F.
      row += static_cast<char>(c & 0xFF);
      row += static_cast<char>((c >> 8) & 0xFF);
      row += static_cast<char>((c >> 16) & 0xFF);
    }
    row.resize(static_cast<size_t>(rowBytes), '\0');
    s += row;
  }
  return s;
}

namespace {

// Expects the schema in place and runs within the caller's transaction, so an exception from any
// insert can simply pass through.
void FillDemo(TSqliteDatabase& db, const TDemoOptions& options) {
  TInserter ins(db);
  TRandom rnd(options.Seed);

  for (const TCompany& c : kCompanies) {
    ins.Row("GN_EMPRE", {"COD_EMPR", "INI_EMPR", "NOM_EMPR", "BMP_REPO", "NIT_EMPR", "PAI_EMPR"},
            {c.Code, c.Initials, c.Name, TBlob{MakeDemoBitmap(48, 16, c.ColorA, c.ColorB)}, c.Nit, 169});
    // The companies differ in this pair of values: S and N for 1, N and S for 2, S and S for 3.
    ins.Row("NM_PARIC", {"COD_EMPR", "DIS_CCOS", "VDS_PRNO"},
            {c.Code, c.Code == 2 ? "N" : "S", c.Code == 1 ? "N" : "S"});
    for (const TNamed& n : kTnomi) ins.Row("NM_TNOMI", {"COD_EMPR", "COD_TNOM", "NOM_TNOM"}, {c.Code, n.Code, n.Name});
    for (const TNamed& n : kGprot) ins.Row("NM_GPROT", {"COD_EMPR", "COD_GPRO", "NOM_GPRO"}, {c.Code, n.Code, n.Name});
    for (const TNamed& n : kCcost) ins.Row("GN_CCOST", {"COD_EMPR", "COD_CCOS", "NOM_CCOS"}, {c.Code, n.Code, n.Name});
    for (const TNamed& n : kGacon) ins.Row("NM_GACON", {"COD_EMPR", "COD_GAST", "NOM_GAST"}, {c.Code, n.Code, n.Name});
    for (const TNamed& n : kUnest) ins.Row("NM_UNEST", {"COD_EMPR", "COD_UNES", "NOM_UNES"}, {c.Code, n.Code, n.Name});
    for (const TTreeNode& t : kTrees)
      ins.Row("IC_ARBOL", {"EMP_CODI", "TAR_CODI", "ARB_CODI", "ARB_NOMB", "ARB_PADR", "ARB_NIVE"},
              {c.Code, t.Type, t.Code, t.Name, t.Parent.empty() ? Variant::Null() : Variant(t.Parent), t.Level});
    // COD_ARBO 1 and IDE_ARBO BI come back in the level rows below and in NM_CONTR, so a change
    // here has to reach those too.
    ins.Row("GN_ARBOL", {"COD_EMPR", "COD_ARBO", "IDE_ARBO", "NOM_ARBO"},
            {c.Code, 1, "BI", "Estructura organizacional"});
    for (const TLevel& l : kLevels) {
      ins.Row("GN_NIVEL", {"COD_EMPR", "COD_ARBO", "IDE_ARBO", "NUM_NIVE", "COD_NIVE", "NOM_NIVE"},
              {c.Code, 1, "BI", l.Num, l.Code, l.Name});
      // The hierarchy is linked by RMT_ANIV, not by code; a Parent of 0 becomes null because no
      // level has that number.
      ins.Row("GN_ANIVE", {"COD_EMPR", "COD_ARBO", "IDE_ARBO", "RMT_ANIV", "NUM_NIVE", "COD_NIVE", "RMT_PADR"},
              {c.Code, 1, "BI", l.Rmt, l.Num, l.Code, l.Parent ? Variant(l.Parent) : Variant::Null()});
    }
    for (const TAccount& a : kAccounts) {
      ins.Row("NM_NCCON", {"COD_EMPR", "COD_CONT", "NOM_CONT", "TIP_CONT"}, {c.Code, a.Code, a.Name, a.Type});
      for (size_t i = 0; i < a.Slots.size(); ++i)
        ins.Row("NM_NCCDI", {"COD_EMPR", "COD_CONT", "SEC_CAMP", "COD_CAMP"},
                {c.Code, a.Code, static_cast<int>(i + 1), a.Slots[i]});
    }
    for (const TThird& t : kThirds)
      ins.Row("GN_TERCE", {"COD_EMPR", "COD_TERC", "NOM_TERC", "APE_TERC"}, {c.Code, t.Code, t.Name, t.Last});
  }

  // People: employees with one or two contracts, pre-entries for some of them.
  std::map<int, std::vector<TContract>> contracts, preEntries;
  for (const TCompany& c : kCompanies) {
    // Gives 14, 16 and 18 employees. The set of used codes below starts empty for each company, so
    // a code is unique within its company but may recur in another.
    const int employees = 12 + c.Code * 2;
    int prein = 0;
    std::set<double> used;
    for (int e = 0; e < employees; ++e) {
      double empl;
      // Draws again until the set accepts the code as new; codes run from 10000000 to 99999998.
      do empl = 10000000.0 + rnd.Below(89999999);
      while (!used.insert(empl).second);
      const std::string last = rnd.Pick(kSurnames) + " " + rnd.Pick(kSurnames);
      char inte[32];
      std::snprintf(inte, sizeof inte, "E%02d%03d", c.Code, e + 1);
      ins.Row("BI_EMPLE", {"COD_EMPR", "COD_EMPL", "NOM_EMPL", "APE_EMPL", "COD_INTE"},
              {c.Code, empl, rnd.Pick(kFirstNames), last, std::string(inte)});
      // Employees 0, 3, 6 and so on get a second contract, whose FEC_INGR falls in 2022 instead of
      // 2019.
      const int count = e % 3 == 0 ? 2 : 1;
      for (int k = 0; k < count; ++k) {
        char nro[32];
        // Two numbers are reserved per employee, so the tail cannot repeat within a company: in
        // company 1, employee 0 has 1001 and 1002 and employee 1 has 1003. The year in front is
        // drawn separately and may be one later than that of FEC_INGR.
        std::snprintf(nro, sizeof nro, "%d-%04d", 2019 + k * 3 + rnd.Below(2), c.Code * 1000 + e * 2 + k + 1);
        TContract ct{empl, nro, 5 + rnd.Below(5), rnd.Pick(kTnomi).Code, rnd.Pick(kGprot).Code, rnd.Pick(kCcost).Code};
        // Drawing the day from 1 to 28 keeps the date valid in every month.
        ins.Row("NM_CONTR",
                {"COD_EMPR", "COD_EMPL", "NRO_CONT", "COD_ARBO", "RMT_NIVE", "IDE_ARBO", "COD_TNOM", "COD_GPRO",
                 "COD_CCOS", "FEC_INGR"},
                {c.Code, empl, ct.Nro, 1, ct.Rmt, "BI", ct.Tnom, ct.Gpro, ct.Ccos,
                 EncodeDate(2019 + k * 3, 1 + rnd.Below(12), 1 + rnd.Below(28))});
        contracts[c.Code].push_back(ct);
        // Employees with an even index get pre-entries. The loop limit below is drawn anew before
        // each round: p = 0 and 1 always pass, 2 passes only when the draw gives 1, and 3 never
        // does, so a contract gets two or three rows.
        if (e % 2 == 0) {
          preEntries[c.Code].push_back(ct);
          // Several pre-entries per contract: the type "P" list shows each contract once.
          for (int p = 0; p < 2 + rnd.Below(2); ++p)
            ins.Row("NM_PREIN", {"COD_EMPR", "RMT_PREI", "COD_EMPL", "NRO_CONT", "COD_CONC", "VAL_PREI", "FEC_PREI"},
                    {c.Code, ++prein, empl, ct.Nro, 1 + rnd.Below(5), 50000.0 * (1 + rnd.Below(40)),
                     EncodeDate(2024, 1 + rnd.Below(12), 15)});
        }
      }
    }
  }

  // Returns the value of one slot as text. With a contract, COD_TNOM, COD_GPRO and RMT_NIVE repeat
  // what the contract says; without one they are drawn. COD_CCOS is drawn in both cases, so it can
  // differ from the contract's own.
  auto slotValue = [&](const std::string& kind, const TContract* ct) -> std::string {
    if (kind == "COD_TNOM") return IntToStr(ct ? ct->Tnom : rnd.Pick(kTnomi).Code);
    if (kind == "COD_GPRO") return IntToStr(ct ? ct->Gpro : rnd.Pick(kGprot).Code);
    if (kind == "COD_CCOS") return IntToStr(rnd.Pick(kCcost).Code);
    if (kind == "COD_GAST") return IntToStr(rnd.Pick(kGacon).Code);
    if (kind == "RMT_NIVE") return IntToStr(ct ? ct->Rmt : 2 + rnd.Below(8));
    if (kind == "TIP_MANO") return std::string(1, "AVDI"[rnd.Below(4)]);
    if (kind == "COD_UNID") return IntToStr(rnd.Pick(kUnest).Code);
    // Whatever was not matched above is taken as a tree slot, and anything but ARB_SUCU and
    // ARB_AREA ends up in tree 4, so a new kind needs its own line above. Only roots are left out:
    // S03 can be drawn although S0301 hangs below it.
    const int type = kind == "ARB_SUCU" ? 2 : kind == "ARB_AREA" ? 1 : 4;
    std::vector<std::string> leaves;
    for (const TTreeNode& t : kTrees)
      if (t.Type == type && t.Level > 1) leaves.push_back(t.Code);
    return rnd.Pick(leaves);
  };

  // Distributions: each person and accounting code once, split into parts that add up to 100
  // (a few stay under it); NM_NCDIS holds the current parts, NM_PELMO their history.
  const std::vector<std::vector<double>> splits = {{100}, {60, 40}, {50, 30, 20},
                                                   {70},  {75, 25}, {33.33, 33.33, 33.34}};
  // Values are matched to these names by position. The rows built below put eleven values before
  // the ten slots and four after them, so a column added here needs its value at the same place
  // there.
  const std::vector<std::string> pelmoCols = {
      "ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "RMT_DIST", "COD_CONT", "COD_EMPL", "NRO_CONT", "TIP_TERC",
      "POR_DIST", "FEC_HIST", "VAL_CAM1", "VAL_CAM2", "VAL_CAM3", "VAL_CAM4", "VAL_CAM5", "VAL_CAM6", "VAL_CAM7",
      "VAL_CAM8", "VAL_CAM9", "VAL_CA10", "COD_ARBO", "DIS_FIJA", "FEC_INIC", "FEC_FINA"};
  // The same order without FEC_HIST, so the current row is built like a history row with that one
  // value left out.
  std::vector<std::string> ncdisCols;
  for (const std::string& col : pelmoCols)
    if (col != "FEC_HIST") ncdisCols.push_back(col);

  // Rounds up so that the shares cover the request: 100 records over 3 companies give 34 each, and
  // the limit by remaining below cuts the last share to 32.
  const int perCompany =
      (options.PelmoRecords + static_cast<int>(kCompanies.size()) - 1) / static_cast<int>(kCompanies.size());
  int remaining = options.PelmoRecords;
  for (const TCompany& c : kCompanies) {
    // Exactly one of the two pointers is set, and the code below tests Contract to tell the cases
    // apart.
    struct TPerson {
      const TContract* Contract;  // null: third party
      const TThird* Third;
    };
    // Who can be distributed to which code: contracts for "C", pre-entries for "P", third parties otherwise.
    std::vector<std::vector<std::pair<const TAccount*, TPerson>>> byAccount;
    // The choice between contracts and preEntries yields the map's own vector, not a copy, so the
    // addresses stored here stay valid as long as neither list grows again. Both are complete by
    // now.
    for (const TAccount& a : kAccounts) {
      byAccount.emplace_back();
      if (a.Type.IsNull())
        for (const TThird& t : kThirds) byAccount.back().push_back({&a, {nullptr, &t}});
      else
        for (const TContract& ct : a.Type.AsString() == "C" ? contracts[c.Code] : preEntries[c.Code])
          byAccount.back().push_back({&a, {&ct, nullptr}});
    }
    // Round robin over the accounting codes, so that even a small history uses every one.
    std::vector<std::pair<const TAccount*, TPerson>> combos;
    // Round i takes entry i of each list that is long enough: lists a of three and b of one give
    // a0, b0, a1, a2. The first round that finds nothing ends the loop.
    for (size_t i = 0;; ++i) {
      bool any = false;
      for (const auto& list : byAccount)
        if (i < list.size()) {
          combos.push_back(list[i]);
          any = true;
        }
      if (!any) break;
    }
    int target = std::min(perCompany, remaining);
    remaining -= target;
    // Numbers the parts of one company from 1. A part's history rows and its current row carry the
    // same number.
    int rmt = 0;
    // Pass 0 takes the combinations in order; each later pass starts three places further on. A
    // small target can run out within pass 0, before every combination had its turn.
    for (size_t pass = 0; target > 0; ++pass) {
      for (size_t k = 0; k < combos.size() && target > 0; ++k) {
        const auto& [acc, person] = combos[(k + pass * 3) % combos.size()];
        const bool current = pass == 0;  // later passes are older history only
        const std::vector<double>& parts = rnd.Pick(splits);
        for (double part : parts) {
          // The target can run out between two parts, so the last combination may be left with
          // only some of its split.
          if (target <= 0) break;
          ++rmt;
          // Places beyond the account's own slots stay null.
          std::vector<Variant> slots(10, Variant::Null());
          for (size_t s = 0; s < acc->Slots.size(); ++s) slots[s] = Variant(slotValue(acc->Slots[s], person.Contract));
          const Variant empl = person.Contract ? Variant(person.Contract->Empl) : Variant(person.Third->Code);
          // A third party has no contract, so its number is a single blank rather than null, its
          // type is T and its COD_ARBO is null.
          const Variant nro = person.Contract ? Variant(person.Contract->Nro) : Variant(" ");
          const Variant tip = person.Contract ? Variant("E") : Variant("T");
          const Variant arbo = person.Contract ? Variant(1) : Variant::Null();
          const int startYear = 2022 + rnd.Below(2);
          const TDateTime start = EncodeDate(startYear, 1 + rnd.Below(12), 1);
          const Variant fixed = rnd.Below(4) == 0 ? Variant("S") : Variant("N");
          // One to four monthly history cuts, the most recent last.
          const int cuts = std::min(target, 1 + rnd.Below(4));
          // Each pass moves six months further back and starts over after eight: pass 0 gives 0 to
          // 5, pass 1 gives 6 to 11, pass 8 again 0 to 5.
          const int firstMonth = static_cast<int>(pass % 8) * 6 + rnd.Below(6);
          const double por = part;
          for (int h = 0; h < cuts; ++h) {
            // Counts in months, with December 2024 as 2024 * 12 + 11, so stepping back across a
            // year needs no special case. Cuts lie two months apart: three cuts with firstMonth 0
            // fall in August, October and December 2024.
            const int months = 2024 * 12 + 11 - firstMonth - (cuts - 1 - h) * 2;  // back from December 2024
            const int y = months / 12, m = months % 12 + 1;
            // A history date is a day: it carries no time.
            const TDateTime hist = EncodeDate(y, m, DaysInMonth(y, m));
            const TDateTime act =
                EncodeDateTime(y, m, DaysInMonth(y, m), 17, rnd.Below(60), rnd.Below(60), rnd.Below(1000));
            // The first cut of a part is marked A and the later ones M.
            std::vector<Variant> row = {kDemoUser, act, h == 0 ? "A" : "M", c.Code, rmt, acc->Code, empl, nro, tip,
                                        por,       hist};
            row.insert(row.end(), slots.begin(), slots.end());
            // A cut that has a successor gets its own date as FEC_FINA; the last one stays open
            // with null.
            row.insert(row.end(), {arbo, fixed, start, h + 1 < cuts ? Variant(hist) : Variant::Null()});
            ins.Row("NM_PELMO", pelmoCols, row);
            --target;
          }
          // Written once per part, after its history, and not counted against the target, which is
          // about NM_PELMO rows alone. Its percentage and slots are those of the history rows.
          if (current) {
            std::vector<Variant> row = {
                kDemoUser, EncodeDateTime(2024, 12, 31, 9, 0, 0, 0), "A", c.Code, rmt, acc->Code, empl, nro, tip, por};
            row.insert(row.end(), slots.begin(), slots.end());
            row.insert(row.end(), {arbo, fixed, start, Variant::Null()});
            ins.Row("NM_NCDIS", ncdisCols, row);
          }
        }
      }
      // Without combinations the inner loop never lowers the target, and the passes would go on
      // forever.
      if (combos.empty()) break;
    }
  }

  const std::vector<std::pair<std::string, std::string>> programs = {
      {"VBiEmple", "/opt/vardel/modulos/VBiEmple.odvl"}, {"VNmContr", "/opt/vardel/Nómina y Contratos/VNmContr.odvl"},
      {"VGnTerce", "/opt/vardel/modulos/VGnTerce.odvl"}, {"VNmNccon", "/opt/vardel/modulos/VNmNccon.odvl"},
      {"VNmPelmo", "/opt/vardel/modulos/CNmPelmo.odvl"},
  };
  // The code also serves as the program's name. The path is kept separately because the file name
  // need not follow the code, as the entry for VNmPelmo shows.
  for (const auto& [code, path] : programs)
    ins.Row("GN_PROGR", {"COD_PROG", "NOM_PROG", "PAT_PROG"}, {code, code, path});

  std::vector<int> all;
  // Built from kCompanies, so a company added there reaches AddUser without a change here.
  for (const TCompany& c : kCompanies) all.push_back(c.Code);
  AddUser(db, kDemoUser, "Usuario de demostración", HashPassword(options.Password), kDemoUserType, all);
  ins.Row("GN_ERROR", {"COD_USUA", "NUM_ERRO", "NOM_PROG", "FEC_ERRO", "DES_ERRO"},
          {kDemoUser, 1, "VNmPelmo", EncodeDateTime(2024, 11, 30, 10, 15, 0, 0),
           "El Porcentaje de Proporción Sobrepasa el 100% para este Tercero"});
  ins.Row("GN_ERROR", {"COD_USUA", "NUM_ERRO", "NOM_PROG", "FEC_ERRO", "DES_ERRO"},
          {kDemoUser, 2, "VNmPelmo", EncodeDateTime(2024, 12, 2, 16, 40, 0, 0), "Debe seleccionar la contabilización"});
}

}  // namespace

// Leaves either a complete database or none: the password is checked before a file exists, and a
// failure while filling removes what was made.
void CreateDemoDatabase(const std::string& path, const TDemoOptions& options) {
  if (options.Password.empty()) throw EDatabaseError("Falta la contraseña del usuario de demostración");
  // Stands outside the try, so when CreateNew itself fails, nothing at this path is deleted.
  std::unique_ptr<TSqliteDatabase> db = TSqliteDatabase::CreateNew(path);
  try {
    CreateSchema(*db);
    TTransaction tx(*db);
    FillDemo(*db, options);
    tx.Commit();
  } catch (...) {
    // The connection has to be closed before its files are removed. The removals report into ec
    // instead of throwing, so the caller gets the first exception, not one from the clean-up.
    db.reset();
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix, ec);
    throw;
  }
}

// Returns a message for the user when a database was made, and an empty text when the existing one
// is at the current schema version or a newer one.
std::string RenewDemoDatabase(const std::string& path, const TDemoOptions& options) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    CreateDemoDatabase(path, options);
    return "Base de datos de demostración creada: " + path;
  }
  // Lives outside the block because the message at the end still needs it; the block closes the
  // database before the file is renamed.
  int version = 0;
  {
    // Refuses a file that is no database of this module: only ours are ever set aside.
    std::unique_ptr<TSqliteDatabase> db = TSqliteDatabase::OpenExisting(path, "NM_PELMO");
    version = SchemaVersion(*db);
  }
  if (version >= kPelmoSchemaVersion) return {};
  // Checked before the rename, although CreateDemoDatabase checks it too: otherwise a missing
  // password would be noticed only after the old database had left its place.
  if (options.Password.empty()) throw EDatabaseError("Falta la contraseña del usuario de demostración");
  // Never changed in place nor thrown away: kept beside under a free name.
  std::string aside = path + ".anterior";
  // Tries .anterior, then .anterior2, .anterior3 and so on until a name is free, so earlier copies
  // are kept.
  for (int n = 2; fs::exists(aside, ec); ++n) aside = path + ".anterior" + std::to_string(n);
  fs::rename(path, aside, ec);
  if (ec)
    throw EDatabaseError("No se pudo apartar la base de datos \"" + path + "\" de un esquema anterior: " + ec.message());
  // SQLite finds these companions by the database's name, so they move along with it; left behind,
  // they would be taken for the new file's. Often there are none, and the error from that is
  // ignored.
  for (const char* suffix : {"-wal", "-shm"}) fs::rename(path + suffix, aside + suffix, ec);
  CreateDemoDatabase(path, options);
  return "La base de datos \"" + path + "\" era de un esquema anterior (versión " + std::to_string(version) +
         "; la actual es la " + std::to_string(kPelmoSchemaVersion) + "), que admitía valores de otro tipo en sus columnas: " +
         "se guardó como \"" + aside + "\" y se creó de nuevo";
}
