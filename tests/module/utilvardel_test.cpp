// The grid column switch over a grid with columns of its own, as the screen builds them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/VardelDBgrid.h"
#include "lookup/UtilVardel.h"
#include "vcl/Forms.h"

namespace {

struct Caso {
  const char* Nombre;
  std::vector<std::string> Columnas;  // field names of the grid's columns, in order
  std::vector<std::string> Campos;    // the names handed to ActivarColumnas
  std::vector<bool> Cambiadas;        // which columns end up switched
};

class GridColumnSwitch : public ::testing::TestWithParam<Caso> {};

TEST_P(GridColumnSwitch, SwitchesExactlyTheNamedColumnsUntilTheCountIsReached) {
  const Caso& c = GetParam();
  auto form = std::make_unique<TForm>(nullptr);
  auto* grid = new TVardelDBgrid(form.get());
  for (const auto& n : c.Columnas) grid->Columns().Add()->SetFieldName(n);
  const TColor otro = TColor(0x123456);
  for (int i = 0; i < grid->Columns().Count(); ++i) grid->Columns()[i].SetColor(otro);

  for (bool activar : {false, true, true}) {  // the last one twice: idempotent
    ActivarColumnas(activar, c.Campos, grid);
    for (size_t i = 0; i < c.Columnas.size(); ++i) {
      const TColumn& col = grid->Columns()[static_cast<int>(i)];
      if (c.Cambiadas[i]) {
        EXPECT_EQ(col.Color(), activar ? clInfoBk : clBtnFace) << c.Nombre << " column " << i;
        EXPECT_EQ(col.ReadOnly(), !activar) << c.Nombre << " column " << i;
      } else {
        EXPECT_EQ(col.Color(), otro) << c.Nombre << " column " << i;
        EXPECT_FALSE(col.ReadOnly()) << c.Nombre << " column " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, GridColumnSwitch,
    ::testing::Values(
        Caso{"empty list", {"COD_CONT", "VAL_CAM1"}, {}, {false, false}},
        Caso{"case and blanks", {"VAL_CAM1", "VAL_CAM2"}, {"val_cam1", " VAL_CAM2"}, {false, false}},
        Caso{"listed name without column", {"A", "X", "B", "C"}, {"A", "NOPE", "C"}, {true, false, false, true}},
        // Two columns on A reach the count of two: B further right is left alone.
        Caso{"two columns on one field", {"A", "A", "B"}, {"A", "B"}, {true, true, false}},
        Caso{"name listed twice", {"A", "X", "B"}, {"A", "A", "B"}, {true, false, true}},
        Caso{"stops at the count", {"COD_CONT", "TIP_TERC", "COD_EMPL", "TIP_TERC"}, {"TIP_TERC", "COD_CONT"},
             {true, true, false, false}}),
    [](const auto& info) {
      std::string n = info.param.Nombre;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST(BuscarEnArreglo, FindsTheFirstEqualEntryAndLeavesThePositionWhenNotFound) {
  auto r = BuscarEnArreglo("B", {"A", "B", "B"});
  EXPECT_TRUE(r[0].AsBoolean());
  EXPECT_EQ(r[1].AsInteger(), 1);

  r = BuscarEnArreglo("b", {"A", "B"}, Variant(7));
  EXPECT_FALSE(r[0].AsBoolean());
  EXPECT_EQ(r[1].AsInteger(), 7);

  r = BuscarEnArreglo("A", {});
  EXPECT_FALSE(r[0].AsBoolean());
  EXPECT_TRUE(r[1].IsEmpty());
}

}  // namespace
