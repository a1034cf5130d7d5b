/*
 * Loads the module in-process and unloads it after each test, giving derived tests its record
 * dataset, its fields and the messages shown. SetUp only registers the server and clears old
 * messages; a test calls Cargar itself, so it can choose the password, company or parameters and
 * check the returned handle.
 */
#pragma once
// The module loaded in-process through its export, on a fresh fixture database, as a host
// loads it: the screen started with the fixture's login and company 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture_db.h"
#include "host/CNmPelmo.h"
#include "records/DNmPelmo.h"
#include "rtl/HostStrings.h"
#include "screen/UNmPelmo.h"

class LoadedModule : public ::testing::Test {
protected:
  TFixtureDb Db;
  void SetUp() override {
    RegisterPelmoServer();
    Application->Headless()->Messages.clear();
  }
  void TearDown() override { VOpUnLoadDll(); }
  // The defaults are a login that works; a test overrides only the argument it is about.
  HWND32 Cargar(const std::string& clave = kFixturePassword, const std::string& empresa = "1",
                const std::string& parametros = "") {
    auto w = [](const std::string& s) { return Utf8ToUtf16(s); };
    std::u16string p2 = w("sqlite"), p3 = w("DBVardel"), p4 = w(Db.Path), p5 = w(kFixtureUser), p6 = w(clave),
                   p7 = w(empresa), p8 = w(parametros), p9 = w("20.0.1.2;2026-12-01");
    return VOpLoadDllW(0, p2.c_str(), p3.c_str(), p4.c_str(), p5.c_str(), p6.c_str(), p7.c_str(), p8.c_str(),
                       p9.c_str());
  }
  // Reads the module's global data module, so this and Campo need a Cargar that succeeded first.
  SClientDataSet* Registros() const { return DtmNmPelmo->QryNmPelmo; }
  TField* Campo(const char* name) const { return DtmNmPelmo->QryNmPelmo->FieldByName(name); }
  const std::vector<THeadlessWidgetSet::TMessage>& Messages() const { return Application->Headless()->Messages; }
  std::vector<std::string> Texts() const {
    std::vector<std::string> v;
    for (const auto& m : Messages()) v.push_back(m.Text);
    return v;
  }
};
