// Computing the names of one employee record with ten filled slots (the module loaded as the
// host loads it) against the same sixteen reads as prepared statements stepped on sqlite3.
// Compare Names_Module with Names_Sqlite; run with --benchmark_enable_random_interleaving=true
// so that their repetitions interleave.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "fixture_db.h"
#include "host/CNmPelmo.h"
#include "records/DNmPelmo.h"
#include "rtl/HostStrings.h"
#include "screen/UNmPelmo.h"

namespace {

// The fixture's rows, with code 40 of the ten kinds and record 3 filling every slot of it.
struct TNamesDb {
  TFixtureDb Db;
  TNamesDb() {
    auto db = Db.OpenRaw();
    const char* tipos[] = {"COD_TNOM", "COD_GPRO", "COD_CCOS", "COD_GAST", "RMT_NIVE",
                           "TIP_MANO", "COD_UNID", "ARB_SUCU", "ARB_AREA", "ARB_PROY"};
    InsertRow(*db, "NM_NCCON", {"COD_EMPR", "COD_CONT", "NOM_CONT", "TIP_CONT"}, {1, 40, "Diez campos", "C"});
    for (int i = 0; i < 10; ++i)
      InsertRow(*db, "NM_NCCDI", {"COD_EMPR", "COD_CONT", "SEC_CAMP", "COD_CAMP"}, {1, 40, i + 1, tipos[i]});
    InsertRow(*db, "NM_PELMO",
              {"COD_EMPR", "RMT_DIST", "COD_CONT", "COD_EMPL", "NRO_CONT", "TIP_TERC", "POR_DIST", "FEC_HIST",
               "VAL_CAM1", "VAL_CAM2", "VAL_CAM3", "VAL_CAM4", "VAL_CAM5", "VAL_CAM6", "VAL_CAM7", "VAL_CAM8",
               "VAL_CAM9", "VAL_CA10", "DIS_FIJA"},
              {1, 3, 40, 1001.0, "C-01", "E", 10.0, EncodeDate(2024, 5, 31), "1", "1", "101", "1", "5", "A", "1",
               "S01", "A10", "P01", "N"});
  }
};

TNamesDb& Db() {
  static TNamesDb db;
  return db;
}

// The module loaded for one run of the benchmark (others load it too), on the record before
// the one computed.
void Cargar() {
  RegisterPelmoServer();
  auto w = [](const std::string& s) { return Utf8ToUtf16(s); };
  std::u16string p2 = w("sqlite"), p3 = w("DBVardel"), p4 = w(Db().Db.Path), p5 = w(kFixtureUser),
                 p6 = w(kFixturePassword), p7 = w("1"), p8 = w(""), p9 = w("20.0.1.2;2026-12-01");
  if (!VOpLoadDllW(0, p2.c_str(), p3.c_str(), p4.c_str(), p5.c_str(), p6.c_str(), p7.c_str(), p8.c_str(),
                   p9.c_str()))
    throw Exception("no se cargó el módulo");
}

int FilaDelRegistro(int rmt) {
  SClientDataSet* q = DtmNmPelmo->QryNmPelmo;
  q->First();
  if (!q->Locate("RMT_DIST", rmt)) throw Exception("no está el registro");
  const int fila = q->RecNo();
  q->First();
  return fila;
}

void Names_Module(benchmark::State& state) {
  Cargar();
  SClientDataSet* q = DtmNmPelmo->QryNmPelmo;
  const int fila = FilaDelRegistro(3);
  TDtmNmPelmo* d = DtmNmPelmo;
  const std::vector<TField*> nombres = {
      d->QryNmPelmoDtfNmbContabiliz, d->QryNmPelmoDtfNmbEmple,   d->QryNmPelmoDtfApeEmpl,
      d->QryNmPelmoDtfCodInte,       d->QryNmPelmoDtfNmbClaseNomina, d->QryNmPelmoDtfNmbGrupoPro,
      d->QryNmPelmoDtfNmbCodCcos,    d->QryNmPelmoDtfNmGastoCont, d->QryNmPelmoDtfNmbDependen,
      d->QryNmPelmoDtfNmbUnidNegoc,  d->QryNmPelmoDtfNmbSucur,    d->QryNmPelmoDtfNmbAreas,
      d->QryNmPelmoDtfNmbProye};
  size_t bytes = 0;
  int lecturas = 0;
  for (auto _ : state) {
    q->ViewRecord(fila, [&] {
      for (TField* f : nombres) bytes += f->AsString().size();
    });
  }
  // The reads of one more computing, counted.
  for (int i = 0; i < DtmNmPelmo->ComponentCount(); ++i)
    if (auto* ds = dynamic_cast<SClientDataSet*>(DtmNmPelmo->Components(i)); ds && ds != q)
      ds->BeforeOpen = [&lecturas](TDataSet*) { ++lecturas; };
  q->ViewRecord(fila, [] {});
  for (int i = 0; i < DtmNmPelmo->ComponentCount(); ++i)
    if (auto* ds = dynamic_cast<SClientDataSet*>(DtmNmPelmo->Components(i))) ds->BeforeOpen = nullptr;
  state.counters["reads"] = lecturas;
  benchmark::DoNotOptimize(bytes);
  VOpUnLoadDll();
}
BENCHMARK(Names_Module)->Unit(benchmark::kMicrosecond)->Repetitions(10);

// One prepared statement with its values, read into texts as the datasets read them.
struct TLectura {
  sqlite3_stmt* St = nullptr;
  std::vector<Variant> Valores;
};

void Names_Sqlite(benchmark::State& state) {
  Cargar();  // the same query texts
  TDtmNmPelmo* d = DtmNmPelmo;
  sqlite3* db = nullptr;
  sqlite3_open_v2(Db().Db.Path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  auto preparar = [db](SClientDataSet* ds, std::vector<Variant> valores) {
    TLectura l;
    const std::string texto = ds->CommandText();
    sqlite3_prepare_v3(db, texto.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &l.St, nullptr);
    l.Valores = std::move(valores);
    return l;
  };
  // The reads of the record, in the order the names are computed; the dependency's three
  // twice, for the contract and for the slot.
  std::vector<TLectura> lecturas = {
      preparar(d->QryNmNccon, {1, 40}),
      preparar(d->QryBiEmple, {1, 1001.0}),
      preparar(d->QryNmContr, {1, 1001.0, "C-01"}),
      preparar(d->QryExisDepen, {1, 40}),
      preparar(d->QryDepenEmpl, {1, 1, "BI", 5}),
      preparar(d->QryTnomi, {1, 1}),
      preparar(d->QryNmGprot, {1, 1}),
      preparar(d->QryGnCcost, {1, 101}),
      preparar(d->QryNmGacon, {1, 1}),
      preparar(d->QryNmContr, {1, 1001.0, "C-01"}),
      preparar(d->QryExisDepen, {1, 40}),
      preparar(d->QryDepenEmpl, {1, 1, "BI", 5}),
      preparar(d->QryNmUnest, {1, 1}),
      preparar(d->QryIcArbSu, {1, "S01"}),
      preparar(d->QryIcArbAr, {1, "A10"}),
      preparar(d->QryIcArbPr, {1, "P01"}),
  };
  size_t bytes = 0;
  for (auto _ : state) {
    for (TLectura& l : lecturas) {
      for (size_t i = 0; i < l.Valores.size(); ++i) {
        const Variant& v = l.Valores[i];
        const int p = static_cast<int>(i) + 1;
        if (v.VarType() == TVarType::varString) {
          const std::string s = v.AsString();
          sqlite3_bind_text(l.St, p, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        } else if (v.VarType() == TVarType::varDouble) {
          sqlite3_bind_double(l.St, p, v.AsFloat());
        } else {
          sqlite3_bind_int(l.St, p, v.AsInteger());
        }
      }
      while (sqlite3_step(l.St) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(l.St); ++c) {
          const unsigned char* t = sqlite3_column_text(l.St, c);
          if (t) bytes += std::string(reinterpret_cast<const char*>(t)).size();
        }
      sqlite3_reset(l.St);
    }
  }
  state.counters["reads"] = static_cast<double>(lecturas.size());
  benchmark::DoNotOptimize(bytes);
  for (TLectura& l : lecturas) sqlite3_finalize(l.St);
  sqlite3_close(db);
  VOpUnLoadDll();
}
BENCHMARK(Names_Sqlite)->Unit(benchmark::kMicrosecond)->Repetitions(10);

}  // namespace
