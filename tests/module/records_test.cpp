// The data module's tree (datasets, texts, parameters, fields, events), its references to the
// screen, its reads on a real fixture database, the numbering, the 100 % proportion rule and
// the proportion gauge's value.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "module_fixture.h"

namespace {

// Short names for the field types, so that a row of the parameter and field tables below fits on
// one line.
constexpr TFieldType kSmall = TFieldType::ftSmallint;
constexpr TFieldType kInt = TFieldType::ftInteger;
constexpr TFieldType kFloat = TFieldType::ftFloat;
constexpr TFieldType kText = TFieldType::ftString;
constexpr TFieldType kDate = TFieldType::ftDateTime;
constexpr TFieldType kBlob = TFieldType::ftBlob;

using RecordsTest = ModuleTest;

// Ties a dataset member to its expected component name and provider. The member is held as a
// pointer to member, not as a dataset pointer, because the table is built before any data module
// exists; a test applies it to the module of its own fixture with Dtm->*s.Member.
struct TDataSetSpec {
  SClientDataSet* TDtmNmPelmo::*Member;
  const char* Name;
  const char* Provider;
};
// The providers are written out because they don't all follow from the dataset's name: QryTnomi
// has DtsPTnomi, but QryGnEmpre has DtsGnEmpre, without the P. A dataset added to the data module
// needs a row here and a new count in the test below.
const TDataSetSpec kDataSets[] = {
    {&TDtmNmPelmo::QryNmPelmo, "QryNmPelmo", "DtsPNmPelmo"},
    {&TDtmNmPelmo::QryNmNccon, "QryNmNccon", "DtsPNmNccon"},
    {&TDtmNmPelmo::QryBiEmple, "QryBiEmple", "DtsPBiEmple"},
    {&TDtmNmPelmo::QryGnTerce, "QryGnTerce", "DtsPGnTerce"},
    {&TDtmNmPelmo::QryNmContr, "QryNmContr", "DtsPNmContr"},
    {&TDtmNmPelmo::QryExisDepen, "QryExisDepen", "DtsPExisDepen"},
    {&TDtmNmPelmo::QryDepenEmpl, "QryDepenEmpl", "DtsPDepenEmpl"},
    {&TDtmNmPelmo::QryTnomi, "QryTnomi", "DtsPTnomi"},
    {&TDtmNmPelmo::QryNmGprot, "QryNmGprot", "DtsPNmGprot"},
    {&TDtmNmPelmo::QryGnCcost, "QryGnCcost", "DtsPGnCcost"},
    {&TDtmNmPelmo::QryNmGacon, "QryNmGacon", "DtsPNmGacon"},
    {&TDtmNmPelmo::QryDependencia, "QryDependencia", "DtsPDependencia"},
    {&TDtmNmPelmo::QryNmUnest, "QryNmUnest", "DtsPNmUnest"},
    {&TDtmNmPelmo::QryIcArbSu, "QryIcArbSu", "DtsPIcArbSu"},
    {&TDtmNmPelmo::QryIcArbAr, "QryIcArbAr", "DtsPIcArbAr"},
    {&TDtmNmPelmo::QryIcArbPr, "QryIcArbPr", "DtsPIcArbPr"},
    {&TDtmNmPelmo::QryNmNccdi, "QryNmNccdi", "DtsPNmNccdi"},
    {&TDtmNmPelmo::QryRmt, "QryRmt", "DtsPRmt"},
    {&TDtmNmPelmo::QryDistProp, "QryDistProp", "DtsPDistProp"},
    {&TDtmNmPelmo::QryTemporal, "QryTemporal", "DtsPTemporal"},
    {&TDtmNmPelmo::QryNmParic, "QryNmParic", "DtsPNmParic"},
    {&TDtmNmPelmo::QryTipCont, "QryTipCont", "DtsPTipCont"},
    {&TDtmNmPelmo::QryGnEmpre, "QryGnEmpre", "DtsGnEmpre"},
};

// Collects the datasets among the components the module owns. The cast is a filter, since the
// module also owns the field objects. The pointers stay the module's property and dangle once it
// is freed.
std::vector<SClientDataSet*> OwnedDataSets(const TDtmNmPelmo& dm) {
  std::vector<SClientDataSet*> list;
  for (int i = 0; i < dm.ComponentCount(); ++i)
    if (auto* ds = dynamic_cast<SClientDataSet*>(dm.Components(i))) list.push_back(ds);
  return list;
}

// The count and the table work together: the loop shows that each listed dataset exists, and the
// count of 23 fails when the module owns one that the table doesn't list.
TEST_F(RecordsTest, TreeHoldsTheTwentyThreeDatasetsWithTheirProvidersAndSettings) {
  EXPECT_EQ(Dtm->Name(), "DtmNmPelmo");
  EXPECT_EQ(OwnedDataSets(*Dtm).size(), 23u);
  for (const TDataSetSpec& s : kDataSets) {
    SCOPED_TRACE(s.Name);
    SClientDataSet* ds = Dtm->*s.Member;
    ASSERT_NE(ds, nullptr);
    // Finding the component by name and comparing it with the member catches a member that points
    // to another dataset than the one its name says.
    EXPECT_EQ(Dtm->FindComponent(s.Name), ds);
    EXPECT_EQ(ds->ProviderName(), s.Provider);
    EXPECT_EQ(ds->Company(), 0);
    EXPECT_FALSE(ds->SAuditFields());
    EXPECT_EQ(ds->SMainTable(), ds == Dtm->QryNmPelmo ? "NM_PELMO" : "");
    EXPECT_FALSE(ds->Active());
  }
}

// The expected text of QryRmt is spelled out to pin the joining rule itself: a CR LF follows each
// line, the last one included. The remaining cases go through CommandText. Datasets without a case
// here, such as QryBiEmple or QryGnCcost, have their texts exercised by the test that opens the
// reads.
TEST_F(RecordsTest, QueryTextsAreTheLinesJoinedByCrLf) {
  // Written out once with its breaks, the rest through the joining rule.
  EXPECT_EQ(Dtm->QryRmt->CommandText(),
            "SELECT MAX(RMT_DIST) AS RMT_DIST\r\n  FROM NM_PELMO\r\n WHERE COD_EMPR = :PSMCOD_EMPR\r\n");
  // Blanks count, both the leading runs and the trailing ones, as in "select nom_tnom ". Tidying a
  // query in the data module therefore breaks this test even if the SQL means the same.
  // QryTemporal and QryGnEmpre hold no text in the tree.
  const struct {
    SClientDataSet* DataSet;
    std::vector<std::string> Lines;
  } cases[] = {
      {Dtm->QryNmPelmo, {"SELECT * FROM NM_PELMO"}},
      {Dtm->QryNmNccon,
       {"SELECT NOM_CONT, TIP_CONT", "FROM NM_NCCON", "WHERE COD_EMPR = :PCODEMPR AND",
        "               COD_CONT = :PCODCONT"}},
      {Dtm->QryNmContr,
       {"select cod_empl, nro_cont, cod_arbo, rmt_nive, ide_arbo, cod_tnom,", "cod_gpro, cod_ccos", "from nm_contr",
        "where cod_empr = :codempr and", "           cod_empl = :codempl and", "           nro_cont = :nrocont"}},
      {Dtm->QryTnomi,
       {"select nom_tnom ", "from nm_tnomi", "where cod_empr = :pcodempr and", "           cod_tnom = :pcodtnom"}},
      {Dtm->QryDependencia,
       {"select a.cod_arbo, b.nom_nive", "from gn_anive a, gn_nivel b, gn_arbol c",
        "where a.cod_empr = b.cod_empr and", "           a.cod_arbo = b.cod_arbo and",
        "           a.ide_arbo = b.ide_arbo and", "           a.num_nive = b.num_nive and",
        "           a.cod_nive = b.cod_nive and", "           a.cod_empr = c.cod_empr and",
        "           a.cod_arbo = c.cod_arbo and", "           a.ide_arbo = c.ide_arbo and",
        "           a.ide_arbo = 'BI' and", "           a.cod_empr = :pcodempr  and",
        "           a.rmt_aniv = :prmtaniv"}},
      // The branch's tree-type line has one blank less than the area's and the project's.
      {Dtm->QryIcArbSu,
       {"SELECT ARB_NOMB", "FROM IC_ARBOL", "WHERE EMP_CODI = :CODEMPR AND", "              TAR_CODI = 2 AND",
        "               ARB_CODI = :ARBCODI"}},
      {Dtm->QryIcArbAr,
       {"SELECT ARB_NOMB", "FROM IC_ARBOL", "WHERE EMP_CODI = :CODEMPR AND", "               TAR_CODI = 1 AND",
        "               ARB_CODI = :ARBCODI"}},
      {Dtm->QryIcArbPr,
       {"SELECT ARB_NOMB", "FROM IC_ARBOL", "WHERE EMP_CODI = :CODEMPR AND", "               TAR_CODI = 4 AND",
        "               ARB_CODI = :ARBCODI"}},
      {Dtm->QryNmNccdi,
       {"SELECT COD_CAMP FROM NM_NCCDI", "WHERE COD_EMPR = :PCODEMPR AND", "               COD_CONT = :PCODCONT",
        "ORDER BY SEC_CAMP "}},
      {Dtm->QryDistProp,
       {"SELECT", "  sum(a.POR_DIST) as POR_DIST", "FROM NM_NCDIS a", "WHERE", "  a.COD_EMPR = :cod_empr",
        "  and a.COD_CONT = :cod_cont", "  and a.COD_EMPL = :cod_empl", "  and a.NRO_CONT = :nro_cont"}},
      {Dtm->QryTipCont,
       {"SELECT TIP_CONT", "  FROM NM_NCCON", " WHERE COD_EMPR = :PSMCOD_EMPR", "   AND COD_CONT = :PSMCOD_CONT"}},
      {Dtm->QryTemporal, {}},
      {Dtm->QryGnEmpre, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.DataSet->Name());
    // The number of lines is checked apart from the joined text, because one long line with breaks
    // inside it could give the same joined text.
    EXPECT_EQ(c.DataSet->SQL().Count(), static_cast<int>(c.Lines.size()));
    EXPECT_EQ(c.DataSet->CommandText(), CommandText(c.Lines));
  }
}

// Order is part of the contract: callers hand ReConsultar a plain list of values without names, so
// swapping two parameters would send the company where the code is expected. The letter case of
// the names differs between datasets and is compared exactly.
TEST_F(RecordsTest, ParametersHaveTheDeclaredNamesTypesAndOrder) {
  struct TParamSpec {
    const char* Name;
    TFieldType Type;
  };
  const struct {
    SClientDataSet* DataSet;
    std::vector<TParamSpec> Params;
  } cases[] = {
      {Dtm->QryNmPelmo, {}},
      {Dtm->QryNmNccon, {{"PCODEMPR", kSmall}, {"PCODCONT", kSmall}}},
      {Dtm->QryBiEmple, {{"codempr", kSmall}, {"codempl", kFloat}}},
      {Dtm->QryGnTerce, {{"codempr", kSmall}, {"codterc", kFloat}}},
      {Dtm->QryNmContr, {{"codempr", kSmall}, {"codempl", kFloat}, {"nrocont", kText}}},
      {Dtm->QryExisDepen, {{"PCODEMPR", kSmall}, {"PCODCONT", kSmall}}},
      {Dtm->QryDepenEmpl, {{"pcodempr", kSmall}, {"cod_arbo", kSmall}, {"ide_arbo", kText}, {"rmt_aniv", kInt}}},
      {Dtm->QryTnomi, {{"pcodempr", kSmall}, {"pcodtnom", kSmall}}},
      {Dtm->QryNmGprot, {{"pcodempr", kSmall}, {"pcodgpro", kSmall}}},
      {Dtm->QryGnCcost, {{"codempr", kSmall}, {"codccos", kSmall}}},
      {Dtm->QryNmGacon, {{"pcodempr", kSmall}, {"pcodgast", kSmall}}},
      {Dtm->QryDependencia, {{"pcodempr", kSmall}, {"prmtaniv", kInt}}},
      {Dtm->QryNmUnest, {{"pcodempr", kSmall}, {"pcodunes", kSmall}}},
      {Dtm->QryIcArbSu, {{"CODEMPR", kSmall}, {"ARBCODI", kText}}},
      {Dtm->QryIcArbAr, {{"CODEMPR", kSmall}, {"ARBCODI", kText}}},
      {Dtm->QryIcArbPr, {{"CODEMPR", kSmall}, {"ARBCODI", kText}}},
      {Dtm->QryNmNccdi, {{"PCODEMPR", kSmall}, {"PCODCONT", kSmall}}},
      {Dtm->QryRmt, {{"PSMCOD_EMPR", kSmall}}},
      {Dtm->QryDistProp, {{"cod_empr", kSmall}, {"cod_cont", kSmall}, {"cod_empl", kFloat}, {"nro_cont", kText}}},
      {Dtm->QryTemporal, {}},
      {Dtm->QryNmParic, {{"CODEMPR", kSmall}}},
      {Dtm->QryTipCont, {{"PSMCOD_EMPR", kSmall}, {"PSMCOD_CONT", kSmall}}},
      {Dtm->QryGnEmpre, {{"PSM_COD_EMPR", kSmall}}},
  };
  // Stops the test when a dataset was left out of the table, which the loop alone would not
  // notice.
  ASSERT_EQ(std::size(cases), 23u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.DataSet->Name());
    const TParams& params = c.DataSet->Params();
    // An assertion, not an expectation, because the loop indexes c.Params by the dataset's own
    // count and would run past the list if the dataset had more parameters.
    ASSERT_EQ(params.Count(), static_cast<int>(c.Params.size()));
    for (int i = 0; i < params.Count(); ++i) {
      EXPECT_EQ(params[i].Name(), c.Params[i].Name) << i;
      EXPECT_EQ(params[i].DataType(), c.Params[i].Type) << i;
      // The gauge's parameters were declared without a direction and with starting values.
      if (c.DataSet == Dtm->QryDistProp) {
        EXPECT_EQ(params[i].ParamType(), TParamType::ptUnknown) << i;
        EXPECT_FALSE(params[i].IsNull()) << i;
        // The first three parameters are numbers and start at 0; the fourth, the contract, is text
        // and starts as a string. The other datasets' parameters start null and are declared as
        // input.
        EXPECT_TRUE(params[i].Value() == (i < 3 ? Variant(0) : Variant(std::string()))) << i;
      } else {
        EXPECT_EQ(params[i].ParamType(), TParamType::ptInput) << i;
        EXPECT_TRUE(params[i].IsNull()) << i;
      }
    }
  }
}

// Compares the record's fields by position, so a field inserted in the middle shows up as a
// mismatch in the rows after it. Data fields come first, then the lookup of the company's name,
// then the calculated names.
TEST_F(RecordsTest, RecordFieldsInOrderWithTypesWidthsLabelsAndFlags) {
  constexpr TProviderFlags kDef = pfInUpdate | pfInWhere;
  // The rows with this value, COD_EMPR, RMT_DIST and FEC_HIST, together identify a record when the
  // provider writes it back. Dropping the key flag from one of them would change which rows an
  // update addresses.
  constexpr TProviderFlags kKey = pfInUpdate | pfInWhere | pfInKey;
  constexpr TFieldKind D = TFieldKind::fkData, C = TFieldKind::fkCalculated, L = TFieldKind::fkLookup;
  const struct {
    const char* Name;
    TFieldType Type;
    int Size;
    const char* Label;
    TProviderFlags Flags;
    TFieldKind Kind;
  } fields[] = {
      {"ACT_USUA", kText, 8, "Usuario", kDef, D},
      {"ACT_HORA", kDate, 0, "Fecha", kDef, D},
      {"ACT_ESTA", kText, 1, "Operacion", kDef, D},
      {"COD_EMPR", kSmall, 0, "Codigo Empresa", kKey, D},
      {"RMT_DIST", kInt, 0, "Consecutivo", kKey, D},
      {"COD_CONT", kSmall, 0, "Código de contabilización", kDef, D},
      {"COD_EMPL", kFloat, 0, "Codigo Empleado", kDef, D},
      {"NRO_CONT", kText, 12, "Numero Contrato", kDef, D},
      {"TIP_TERC", kText, 1, "Tipo Tercero", kDef, D},
      {"POR_DIST", kFloat, 0, "Pendiente", kDef, D},
      {"FEC_HIST", kDate, 0, "Fecha Historico", kKey, D},
      {"VAL_CAM1", kText, 20, "VAL_CAM1", kDef, D},
      {"VAL_CAM2", kText, 20, "VAL_CAM2", kDef, D},
      {"VAL_CAM3", kText, 20, "VAL_CAM3", kDef, D},
      {"VAL_CAM4", kText, 20, "VAL_CAM4", kDef, D},
      {"VAL_CAM5", kText, 20, "VAL_CAM5", kDef, D},
      {"VAL_CAM6", kText, 20, "VAL_CAM6", kDef, D},
      {"VAL_CAM7", kText, 20, "VAL_CAM7", kDef, D},
      {"VAL_CAM8", kText, 20, "VAL_CAM8", kDef, D},
      {"VAL_CAM9", kText, 20, "VAL_CAM9", kDef, D},
      {"VAL_CA10", kText, 20, "VAL_CA10", kDef, D},
      {"COD_ARBO", kSmall, 0, "Arbol", kDef, D},
      {"DIS_FIJA", kText, 1, "Distribucion fija", kDef, D},
      {"FEC_INIC", kDate, 0, "Fecha Inicial", kDef, D},
      {"FEC_FINA", kDate, 0, "Fecha Final", kDef, D},
      {"DtfNmbEmpresa", kText, 200, "Nombre Empresa", kDef, L},
      {"DtfNmbContabiliz", kText, 40, "Nombre Contabilización", kDef, C},
      {"DtfNmbEmple", kText, 25, "Nombres Empleado", kDef, C},
      {"DtfApeEmpl", kText, 25, "Apellidos Empleado", kDef, C},
      {"DtfCodInte", kText, 6, "Código Interno", kDef, C},
      {"DtfNmbClaseNomina", kText, 40, "Clase Nomina", kDef, C},
      {"DtfNmbGrupoPro", kText, 40, "Grupo Prototipo", kDef, C},
      {"DtfNmbCodCcos", kText, 90, "Nombre Centro de Costo", kDef, C},
      {"DtfNmGastoCont", kText, 40, "Gasto Contable", kDef, C},
      {"DtfNmbDependen", kText, 40, "Dependencia", kDef, C},
      {"DtfNmbUnidNegoc", kText, 40, "Unidad de Negocio", kDef, C},
      {"DtfNmbSucur", kText, 40, "Nombre Sucursal", kDef, C},
      {"DtfNmbAreas", kText, 40, "Nombre Area", kDef, C},
      {"DtfNmbProye", kText, 40, "Nombre Proyecto", kDef, C},
  };
  SClientDataSet* ds = Dtm->QryNmPelmo;
  // Must hold before the loop, which reads the fields array at each index of the dataset.
  ASSERT_EQ(ds->FieldCount(), static_cast<int>(std::size(fields)));
  for (int i = 0; i < ds->FieldCount(); ++i) {
    const auto& e = fields[i];
    SCOPED_TRACE(e.Name);
    TField* f = ds->Fields(i);
    EXPECT_EQ(f->FieldName(), e.Name);
    // The fields belong to the module, not to the dataset, and component names have to be unique
    // within one owner. COD_EMPR exists in several datasets, so the dataset's name goes in front:
    // QryNmPelmoCOD_EMPR beside QryNmParicCOD_EMPR.
    EXPECT_EQ(f->Owner(), Dtm);
    EXPECT_EQ(f->Name(), std::string("QryNmPelmo") + e.Name);
    EXPECT_EQ(f->DataType(), e.Type);
    EXPECT_EQ(f->Size(), e.Size);
    EXPECT_EQ(f->DisplayLabel(), e.Label);
    EXPECT_EQ(f->FieldKind(), e.Kind);
    EXPECT_EQ(f->ProviderFlags(), e.Flags);
    EXPECT_FALSE(f->Required());
  }
  TField* empresa = ds->FieldByName("DtfNmbEmpresa");
  // The lookup takes the record's COD_EMPR, finds the row of the company list with the same
  // COD_EMPR and shows its NOM_EMPR. Which dataset holds that list is not checked here, because
  // the reference stays open until the screen exists.
  EXPECT_EQ(empresa->KeyFields(), "COD_EMPR");
  EXPECT_EQ(empresa->LookupKeyFields(), "COD_EMPR");
  EXPECT_EQ(empresa->LookupResultField(), "NOM_EMPR");
  // The typed member and the field found by name must be one object; otherwise code that sets
  // values through the member would miss the dataset's field.
  EXPECT_EQ(Dtm->QryNmPelmoVAL_CA10, ds->FieldByName("VAL_CA10"));
  EXPECT_EQ(Dtm->QryNmPelmoDtfNmbEmpresa, empresa);
}

// An empty field list, as for QryExisDepen, QryRmt and QryTemporal, means that the tree declares
// none and the fields come from the opened read. Such values have to be fetched with FieldByName,
// as the numbering test does for RMT_DIST.
TEST_F(RecordsTest, AuxiliaryFieldsHaveTheirTypesAndWidths) {
  struct TFieldSpec {
    const char* Name;
    TFieldType Type;
    int Size;
    // Defaults to false, so that only the required fields, the four marked ones of QryGnEmpre,
    // need a fourth value in their row.
    bool Required = false;
  };
  const struct {
    SClientDataSet* DataSet;
    std::vector<TFieldSpec> Fields;
  } cases[] = {
      {Dtm->QryNmNccon, {{"NOM_CONT", kText, 40}, {"TIP_CONT", kText, 1}}},
      {Dtm->QryBiEmple, {{"nom_empl", kText, 25}, {"ape_empl", kText, 25}, {"cod_inte", kText, 6}}},
      {Dtm->QryGnTerce, {{"cod_terc", kFloat, 0}, {"nom_terc", kText, 40}, {"ape_terc", kText, 40}}},
      {Dtm->QryNmContr,
       {{"cod_empl", kFloat, 0}, {"nro_cont", kText, 12}, {"cod_arbo", kSmall, 0}, {"rmt_nive", kInt, 0},
        {"ide_arbo", kText, 2}, {"cod_tnom", kSmall, 0}, {"cod_gpro", kSmall, 0}, {"cod_ccos", kSmall, 0}}},
      {Dtm->QryExisDepen, {}},
      {Dtm->QryDepenEmpl, {{"nom_nive", kText, 40}}},
      {Dtm->QryTnomi, {{"nom_tnom", kText, 40}}},
      {Dtm->QryNmGprot, {{"nom_gpro", kText, 40}}},
      {Dtm->QryGnCcost, {{"nom_ccos", kText, 90}}},
      {Dtm->QryNmGacon, {{"nom_gast", kText, 40}}},
      {Dtm->QryDependencia, {{"cod_arbo", kSmall, 0}, {"nom_nive", kText, 40}}},
      {Dtm->QryNmUnest, {{"nom_unes", kText, 40}}},
      {Dtm->QryIcArbSu, {{"ARB_NOMB", kText, 40}}},
      {Dtm->QryIcArbAr, {{"ARB_NOMB", kText, 40}}},
      {Dtm->QryIcArbPr, {{"ARB_NOMB", kText, 40}}},
      {Dtm->QryNmNccdi, {{"COD_CAMP", kText, 8}}},
      {Dtm->QryRmt, {}},
      {Dtm->QryDistProp, {{"POR_DIST", kFloat, 0}}},
      {Dtm->QryTemporal, {}},
      {Dtm->QryNmParic, {{"COD_EMPR", kSmall, 0}, {"DIS_CCOS", kText, 1}, {"VDS_PRNO", kText, 1}}},
      {Dtm->QryTipCont, {{"TIP_CONT", kText, 1}}},
      {Dtm->QryGnEmpre,
       {{"COD_EMPR", kSmall, 0, true}, {"INI_EMPR", kText, 10, true}, {"NOM_EMPR", kText, 80, true},
        {"BMP_REPO", kBlob, 0}, {"NIT_EMPR", kFloat, 0, true}, {"PAI_EMPR", kSmall, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.DataSet->Name());
    ASSERT_EQ(c.DataSet->FieldCount(), static_cast<int>(c.Fields.size()));
    for (int i = 0; i < c.DataSet->FieldCount(); ++i) {
      TField* f = c.DataSet->Fields(i);
      EXPECT_EQ(f->FieldName(), c.Fields[i].Name);
      EXPECT_EQ(f->Name(), c.DataSet->Name() + c.Fields[i].Name);
      EXPECT_EQ(f->DataType(), c.Fields[i].Type) << f->FieldName();
      EXPECT_EQ(f->Size(), c.Fields[i].Size) << f->FieldName();
      EXPECT_EQ(f->Required(), c.Fields[i].Required) << f->FieldName();
      EXPECT_EQ(f->FieldKind(), TFieldKind::fkData);
    }
  }
}

TEST_F(RecordsTest, EventMapBindsTheRecordEventsAndNothingElse) {
  // Gives one flag per event in a fixed order, with AfterScroll last. Comparing whole vectors lets
  // a failure show which position differs.
  const auto recordEvents = [](const SClientDataSet* q) {
    return std::vector<bool>{bool(q->OnNewRecord),  bool(q->AfterInsert), bool(q->AfterEdit),
                             bool(q->BeforePost),   bool(q->AfterCancel), bool(q->BeforeRefresh),
                             bool(q->AfterOpen),    bool(q->OnCalcFields), bool(q->AfterScroll)};
  };
  // The events that must stay free on the datasets, folded into one flag. An event newly bound on
  // purpose has to move from here to the list above.
  const auto otherEvents = [](const SClientDataSet* q) {
    return bool(q->BeforeOpen) || bool(q->AfterClose) || bool(q->BeforeClose) || bool(q->BeforeInsert) ||
           bool(q->BeforeEdit) || bool(q->AfterPost) || bool(q->BeforeCancel) || bool(q->BeforeDelete) ||
           bool(q->AfterDelete) || bool(q->BeforeScroll) || bool(q->AfterRefresh);
  };
  // The tree alone: every resource binding, after-scroll still waiting for the creation handler.
  TComponent other(nullptr);
  // Built with plain new instead of Create, so the creation handler has not run yet and the state
  // left by the tree alone can be seen: eight events bound, AfterScroll free. AfterConstruction
  // then runs the handler and the ninth flag turns true. The local owner frees this module at the
  // end of the test.
  auto* treeOnly = new TDtmNmPelmo(&other);
  EXPECT_TRUE(bool(treeOnly->OnCreate));
  EXPECT_EQ(recordEvents(treeOnly->QryNmPelmo),
            (std::vector<bool>{true, true, true, true, true, true, true, true, false}));
  treeOnly->AfterConstruction();
  EXPECT_EQ(recordEvents(treeOnly->QryNmPelmo), std::vector<bool>(9, true));

  for (SClientDataSet* ds : OwnedDataSets(*Dtm)) {
    SCOPED_TRACE(ds->Name());
    EXPECT_FALSE(otherEvents(ds));
    // The record dataset's nine events were checked above, so it leaves the loop here, after the
    // check of its other events. That also skips its fields, which is why their OnChange has a
    // loop of its own below.
    if (ds == Dtm->QryNmPelmo) continue;
    EXPECT_EQ(recordEvents(ds), std::vector<bool>(9, false));
    for (int i = 0; i < ds->FieldCount(); ++i) EXPECT_FALSE(bool(ds->Fields(i)->OnChange));
  }
  for (int i = 0; i < Dtm->QryNmPelmo->FieldCount(); ++i) EXPECT_FALSE(bool(Dtm->QryNmPelmo->Fields(i)->OnChange));
}

// Follows the references from pending to resolved. OwnPendingFixups subtracts what was pending
// before the fixture made its module, so references left by other trees don't disturb the numbers.
TEST_F(RecordsTest, ScreenReferencesWaitForTheFormNamedFrmNmPelmo) {
  // 23 connections and the company list, pending; nothing can be read yet.
  EXPECT_EQ(OwnPendingFixups(), 24);
  for (SClientDataSet* ds : OwnedDataSets(*Dtm)) EXPECT_EQ(ds->RemoteServer(), nullptr) << ds->Name();
  EXPECT_EQ(Dtm->QryNmPelmoDtfNmbEmpresa->LookupDataSet(), nullptr);
  // Without a connection the open has to fail with a database error and leave the dataset closed,
  // not half open.
  EXPECT_THROW(Dtm->QryNmPelmo->Open(), EDatabaseError);
  EXPECT_FALSE(Dtm->QryNmPelmo->Active());

  // Another form with the same components is not the screen.
  Create<TTestFrmNmPelmo>(&Owner, Db.Login(), "FrmOtra");
  // The match goes by the form's name, not by its class or components: FrmOtra resolves its own
  // references on creation and the 24 remain.
  EXPECT_EQ(OwnPendingFixups(), 24);

  BuildScreen();
  EXPECT_EQ(OwnPendingFixups(), 0);
  for (SClientDataSet* ds : OwnedDataSets(*Dtm)) {
    EXPECT_EQ(ds->RemoteServer(), Frm->DCOMCnction) << ds->Name();
    // Resolving only assigns the connection and the list; it opens nothing. Tests therefore open
    // what they read after BuildScreen.
    EXPECT_FALSE(ds->Active()) << ds->Name();
  }
  EXPECT_EQ(Dtm->QryNmPelmoDtfNmbEmpresa->LookupDataSet(), Frm->CdsGnEmpre);
  EXPECT_FALSE(Frm->CdsGnEmpre->Active());

  // A data module freed before any screen takes its pending references with it.
  TComponent other(nullptr);
  // The screen exists by now, yet the new module's 24 references are pending again: creating the
  // module doesn't look for a form already there. They take effect when ResolveFixups is called
  // with the form, so the screen is expected to come after the module.
  Create<TDtmNmPelmo>(&other);
  EXPECT_EQ(OwnPendingFixups(), 24);
}

TEST_F(RecordsTest, DataModuleFreedBeforeTheScreenLeavesNothingPending) {
  // Deleted by hand although Owner owns it; a component leaves its owner's list when destroyed, so
  // it is not freed a second time. The form created afterwards resolves references by name in its
  // AfterConstruction, and by then none may be left that leads into the deleted module.
  delete Dtm;
  Dtm = nullptr;
  EXPECT_EQ(OwnPendingFixups(), 0);
  // Nothing left to assign into freed datasets.
  auto* otra = Create<TTestFrmNmPelmo>(&Owner, Db.Login());
  EXPECT_TRUE(otra->Created());
}

TEST_F(RecordsTest, CompanyNameLooksUpTheScreensCompanyList) {
  {
    // The raw connection lives in a block of its own, so it is gone before the module reads
    // through the server.
    auto raw = Db.OpenRaw();
    InsertRow(*raw, "NM_PELMO", {"COD_EMPR", "RMT_DIST", "FEC_HIST"}, {3, 1, FixtureHist1()});
  }
  BuildScreen();
  // BuildScreen leaves the company list closed, and the lookup needs its rows. The record dataset
  // is read afterwards.
  Frm->CdsGnEmpre->Open();
  DtmGnLibre->ReConsultar(Dtm->QryNmPelmo, {});
  // The three records of the fixture plus the one inserted above for company 3.
  ASSERT_EQ(Dtm->QryNmPelmo->RecordCount(), 4);
  const std::map<int, std::string> expected = {{1, "Empresa Uno S.A."}, {2, "Empresa Dos Ltda."}, {3, ""}};
  for (Dtm->QryNmPelmo->First(); !Dtm->QryNmPelmo->Eof(); Dtm->QryNmPelmo->Next()) {
    // The company picks the expected name from the map. For a company missing there, at() throws
    // and fails the test instead of passing over the record. Company 3 gets a blank name, not an
    // error.
    const int empresa = Dtm->QryNmPelmoCOD_EMPR->AsInteger();
    // Company 3 is not the user's, so the list does not hold it.
    EXPECT_EQ(Dtm->QryNmPelmoDtfNmbEmpresa->AsString(), expected.at(empresa)) << empresa;
  }
}

// Runs each dataset's real SQL against the fixture, so a wrong table, column or parameter fails
// here even where the text isn't compared elsewhere. Values are given in parameter order. Some
// numeric parameters get text, such as "101" for codccos, because the record keeps its slot values
// in text fields.
TEST_F(RecordsTest, EveryReadOpensOnTheFixtureWithItsValues) {
  BuildScreen();
  const struct {
    SClientDataSet* DataSet;
    std::vector<Variant> Values;
    int Rows;
    const char* Field;  // of the first row
    Variant Expected;
  } cases[] = {
      {Dtm->QryNmPelmo, {}, 3, "RMT_DIST", Variant(1)},
      {Dtm->QryNmNccon, {1, 10}, 1, "TIP_CONT", Variant("C")},
      {Dtm->QryNmNccon, {1, 20}, 1, "NOM_CONT", Variant("Aportes")},
      {Dtm->QryBiEmple, {1, 1001.0}, 1, "ape_empl", Variant("Pérez Gómez")},
      {Dtm->QryGnTerce, {1, 900100200.0}, 1, "nom_terc", Variant("Proveedora Andina")},
      {Dtm->QryNmContr, {1, 1001.0, "C-02"}, 1, "rmt_nive", Variant(6)},
      {Dtm->QryNmContr, {1, 1001.0, "C-09"}, 0, nullptr, Variant()},
      {Dtm->QryExisDepen, {1, 10}, 1, "COD_CAMP", Variant("RMT_NIVE")},
      {Dtm->QryExisDepen, {1, 20}, 0, nullptr, Variant()},
      {Dtm->QryDepenEmpl, {1, 1, "BI", 6}, 1, "nom_nive", Variant("Contabilidad")},
      {Dtm->QryTnomi, {1, "1"}, 1, "nom_tnom", Variant("Nómina quincenal")},
      {Dtm->QryNmGprot, {1, "1"}, 1, "nom_gpro", Variant("Administrativo")},
      {Dtm->QryGnCcost, {1, "101"}, 1, "nom_ccos", Variant("Gerencia general")},
      {Dtm->QryNmGacon, {1, "1"}, 1, "nom_gast", Variant("Gasto de personal")},
      {Dtm->QryDependencia, {1, "6"}, 1, "nom_nive", Variant("Contabilidad")},
      {Dtm->QryNmUnest, {1, "1"}, 1, "nom_unes", Variant("Unidad norte")},
      {Dtm->QryIcArbSu, {1, "S01"}, 1, "ARB_NOMB", Variant("Sucursal Centro")},
      {Dtm->QryIcArbSu, {1, "A10"}, 0, nullptr, Variant()},  // an area, not a branch
      {Dtm->QryIcArbAr, {1, "A10"}, 1, "ARB_NOMB", Variant("Área contable")},
      {Dtm->QryIcArbPr, {1, "P01"}, 1, "ARB_NOMB", Variant("Proyecto Alfa")},
      {Dtm->QryNmNccdi, {1, 10}, 3, "COD_CAMP", Variant("COD_TNOM")},
      {Dtm->QryNmNccdi, {1, 20}, 0, nullptr, Variant()},
      {Dtm->QryRmt, {1}, 1, "RMT_DIST", Variant(2)},
      {Dtm->QryDistProp, {1, 10, 1001.0, "C-01"}, 1, "POR_DIST", Variant(75.5)},
      {Dtm->QryNmParic, {1}, 1, "DIS_CCOS", Variant("S")},
      {Dtm->QryTipCont, {1, 20}, 1, "TIP_CONT", Variant("P")},
      {Dtm->QryGnEmpre, {1}, 1, "NOM_EMPR", Variant("Empresa Uno S.A.")},
      {Dtm->QryGnEmpre, {2}, 1, "NIT_EMPR", Variant(900200300.0)},
  };
  for (const auto& c : cases) {
    // The last value is added to the dataset's name because several datasets appear more than
    // once, with different keys.
    SCOPED_TRACE(c.DataSet->Name() + " " + (c.Values.empty() ? "" : c.Values.back().AsString()));
    const int declared = c.DataSet->FieldCount();
    ASSERT_NO_THROW(DtmGnLibre->ReConsultar(c.DataSet, c.Values));
    EXPECT_EQ(c.DataSet->RecordCount(), c.Rows);
    // Datasets without declared fields take them from the result, so their count goes from 0 to
    // that of the columns and is not compared.
    if (declared > 0) {
      EXPECT_EQ(c.DataSet->FieldCount(), declared);  // the declared fields stay
    }
    if (c.Field) {
      const Variant v = c.DataSet->FieldByName(c.Field)->Value();
      EXPECT_TRUE(v == c.Expected) << v.AsString();
    }
  }
  // The slot kinds come in slot order.
  DtmGnLibre->ReConsultar(Dtm->QryNmNccdi, {1, 10});
  std::vector<std::string> kinds;
  for (; !Dtm->QryNmNccdi->Eof(); Dtm->QryNmNccdi->Next()) kinds.push_back(Dtm->QryNmNccdiCOD_CAMP->AsString());
  EXPECT_EQ(kinds, (std::vector<std::string>{"COD_TNOM", "RMT_NIVE", "COD_CCOS"}));
  DtmGnLibre->ReConsultar(Dtm->QryGnEmpre, {1});
  // The length of 8 is given because the third byte is zero; without it the string would end after
  // "BM". The blob must come back whole, with the bytes behind the zero.
  EXPECT_EQ(Dtm->QryGnEmpreBMP_REPO->AsBlob().Bytes, std::string("BM\x00\x01logo", 8));
}

// The next number is the highest RMT_DIST of the login's company plus one. MAX over no rows still
// gives one row holding null, and null counts as 0, so company 3 starts at 1.
TEST_F(RecordsTest, NumberingDrawsTheNextNumberOfTheLoginCompany) {
  BuildScreen();
  // Company 3 has no record: one row, null.
  DtmGnLibre->ReConsultar(Dtm->QryRmt, {3});
  ASSERT_EQ(Dtm->QryRmt->RecordCount(), 1);
  EXPECT_TRUE(Dtm->QryRmt->FieldByName("RMT_DIST")->IsNull());
  Application->SetTag(3);
  EXPECT_EQ(TDtmNmPelmoAccess::ObtConsecutivo(*Dtm), 1);

  {
    // Company 1 holds 1 and 2; 7 has the earliest history date of all.
    auto raw = Db.OpenRaw();
    // Number 7 leaves a gap after 2 and carries the oldest date. The expected 8 shows that the
    // highest number counts, that the gap is not filled and that the date plays no part. It also
    // shows that the maximum is read anew on each call, since the rows were added after the first
    // one.
    InsertRow(*raw, "NM_PELMO", {"COD_EMPR", "RMT_DIST", "FEC_HIST"}, {1, 7, EncodeDateTime(2020, 1, 1, 0, 0, 0, 0)});
    InsertRow(*raw, "NM_PELMO", {"COD_EMPR", "RMT_DIST", "FEC_HIST"}, {2, 50, FixtureHist2()});
  }
  Application->SetTag(1);
  EXPECT_EQ(TDtmNmPelmoAccess::ObtConsecutivo(*Dtm), 8);
  Application->SetTag(2);
  EXPECT_EQ(TDtmNmPelmoAccess::ObtConsecutivo(*Dtm), 51);
  // Assigning the company must not change the parameter's declared type.
  EXPECT_EQ(Dtm->QryRmt->Params()[0].DataType(), kSmall);
}

// ---- the proportion rule ---------------------------------------------------------------

struct TNcdisRow {
  double Por;
  const char* NroCont = "C-01";
  int Cont = 20;
  int Empr = 1;
  int Rmt = 0;  // 0: a number of its own
  bool NullPor = false;
};

// What the rule does to the user: Silent is neither message nor exception, Warning shows a message
// and lets the post go on, Refused raises an exception and shows no message.
enum class TOutcome { Silent, Warning, Refused };

const std::string kRuleError = "El Porcentaje de Proporción Sobrepasa el 100% para este Tercero";
const std::string kRuleWarning = "Cuidado. El Porcentaje de Proporción es Menor al 100% para este Tercero";

// The rule adds the record's own percentage to the stored ones: above 100.001 it refuses, below
// 100 it warns. So 60 + 30 = 90 warns, 60 + 40 = 100 is silent and 60 + 40.002 = 100.002 is
// refused. The totals near 100.001 pin the precision: 60 + 40.001 passes but a lone 100.001 does
// not, so holding the sum in another type can change the outcome.
TEST_F(RecordsTest, ProportionRuleAgainstTheBoundAndTheFloor) {
  const Variant kNull = Variant::Null();
  // Several cases are built so that a wrong filter changes the result. With its own number
  // counted, 60 + 100 would be refused; with contract C-02 counted, 60 + 60 + 40 would be too. For
  // a third party, reading just its own contract would give 30 + 10 = 40 and a warning instead of
  // silence.
  const struct {
    const char* What;
    std::vector<TNcdisRow> Rows;
    Variant Tip;
    const char* NroCont;
    Variant Por;
    TOutcome Expected;
  } cases[] = {
      {"alone 100", {}, "E", "C-01", 100.0, TOutcome::Silent},
      {"alone 80", {}, "E", "C-01", 80.0, TOutcome::Warning},
      {"alone 120", {}, "E", "C-01", 120.0, TOutcome::Refused},
      {"60 + 40", {{60}}, "E", "C-01", 40.0, TOutcome::Silent},
      {"60 + 40.0005", {{60}}, "E", "C-01", 40.0005, TOutcome::Silent},
      {"60 + 40.001: the extended sum lies below the bound", {{60}}, "E", "C-01", 40.001, TOutcome::Silent},
      {"60 + 40.002", {{60}}, "E", "C-01", 40.002, TOutcome::Refused},
      {"60 + 30", {{60}}, "E", "C-01", 30.0, TOutcome::Warning},
      {"lone 100.001: the double lies above the bound", {}, "E", "C-01", 100.001, TOutcome::Refused},
      {"no proportion counts 0", {{50}, {0, "C-01", 20, 1, 0, true}}, "E", "C-01", kNull, TOutcome::Warning},
      {"no proportion on 100", {{100}}, "E", "C-01", kNull, TOutcome::Silent},
      {"the record's own number is left out", {{60, "C-01", 20, 1, 50}}, "E", "C-01", 100.0, TOutcome::Silent},
      {"employee: only its contract", {{60, "C-01"}, {60, "C-02"}}, "E", "C-01", 40.0, TOutcome::Silent},
      {"employee: other codes and companies", {{60, "C-01", 21}, {60, "C-01", 20, 2}}, "E", "C-01", 40.0,
       TOutcome::Warning},
      {"third party: every contract", {{60, "C-01"}, {30, " "}}, "T", " ", 10.0, TOutcome::Silent},
      {"third party over the bound", {{60, "C-01"}, {30, " "}}, "T", " ", 10.01, TOutcome::Refused},
      {"blank type is a third party", {{60, "C-01"}, {30, " "}}, " ", " ", 10.0, TOutcome::Silent},
      {"null type is a third party", {{60, "C-01"}, {30, " "}}, kNull, " ", 10.0, TOutcome::Silent},
      {"lower-case e is a third party", {{60, "C-01"}, {30, " "}}, "e", " ", 10.0, TOutcome::Silent},
  };
  {
    auto raw = Db.OpenRaw();
    // Numbers start at 100 to stay clear of 50, the number of the record under test, whose stored
    // row the rule leaves out.
    int rmt = 100;
    // Rows of all cases go in at once; the employee number 7000 + i keeps each case's rows apart.
    // They are stored with type E even for the third-party cases, since the type that matters is
    // the one on the record being validated.
    for (size_t i = 0; i < std::size(cases); ++i)
      for (const TNcdisRow& r : cases[i].Rows)
        InsertRow(*raw, "NM_NCDIS", {"COD_EMPR", "RMT_DIST", "COD_CONT", "COD_EMPL", "NRO_CONT", "TIP_TERC", "POR_DIST"},
                  {r.Empr, r.Rmt ? r.Rmt : rmt++, r.Cont, 7000.0 + static_cast<double>(i), r.NroCont, "E",
                   r.NullPor ? Variant::Null() : Variant(r.Por)});
  }
  // The two texts differ in the contract line alone, which an employee has and a third party
  // lacks. That line also explains the five parameters against four.
  const std::string employeeText = CommandText({"SELECT SUM(POR_DIST) AS POR_DIST FROM NM_NCDIS",
                                                "WHERE COD_EMPR = :CODEMPR", "  AND COD_EMPL = :CODEMPL",
                                                "  AND NRO_CONT = :NROCONT", "  AND RMT_DIST <> :RMTDIST",
                                                "  AND COD_CONT = :CODCONT"});
  const std::string thirdPartyText =
      CommandText({"SELECT SUM(POR_DIST) AS POR_DIST FROM NM_NCDIS", "WHERE COD_EMPR = :CODEMPR",
                   "  AND COD_EMPL = :CODEMPL", "  AND RMT_DIST <> :RMTDIST", "  AND COD_CONT = :CODCONT"});

  // Builds the screen and opens its datasets while the login is still in company 1; the calls
  // inside the loop find them open and just replace the record.
  InsertRecord();
  // The login is in company 2: the rule reads the record's own company.
  Application->SetTag(2);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.What);
    // Cancels the previous case's record and starts a new one, so nothing is posted and the stored
    // rows stay as inserted above.
    InsertRecord();
    Dtm->QryNmPelmoCOD_EMPR->SetAsInteger(1);
    Dtm->QryNmPelmoRMT_DIST->SetAsInteger(50);
    Dtm->QryNmPelmoCOD_CONT->SetAsInteger(20);
    Dtm->QryNmPelmoCOD_EMPL->SetAsFloat(7000.0 + static_cast<double>(i));
    Dtm->QryNmPelmoNRO_CONT->SetAsString(c.NroCont);
    // Set as a variant because some cases need null here, which is a different input from a blank
    // type.
    Dtm->QryNmPelmoTIP_TERC->SetValue(c.Tip);
    Dtm->QryNmPelmoPOR_DIST->SetValue(c.Por);
    // Cleared after the fields are filled, so that only messages from the rule itself are counted.
    Application->Headless()->Messages.clear();

    std::string error;
    try {
      TDtmNmPelmoAccess::ValidarDistProp(*Dtm);
    } catch (const Exception& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, c.Expected == TOutcome::Refused ? kRuleError : "");
    if (c.Expected == TOutcome::Warning) {
      ASSERT_EQ(Messages().size(), 1u);
      EXPECT_EQ(Messages()[0].Kind, TMsgDlgType::mtWarning);
      EXPECT_EQ(Messages()[0].Text, kRuleWarning);
      EXPECT_EQ(Messages()[0].Buttons, static_cast<TMsgDlgButtons>(mbOK));
    } else {
      EXPECT_TRUE(Messages().empty());
    }
    const bool employee = c.Tip == Variant("E");
    // The rule leaves its text in QryTemporal, which shows which of the two queries was chosen.
    // Just an exact "E" counts as an employee; null, blank and "e" take the other one.
    EXPECT_EQ(Dtm->QryTemporal->CommandText(), employee ? employeeText : thirdPartyText);
    EXPECT_EQ(Dtm->QryTemporal->Params().Count(), employee ? 5 : 4);
  }
}

// A lone 100 % would pass silently, so the exception can only come from the failed read. The rule
// must not take an unreadable sum for zero and let the post through. The gauge behaves the other
// way, as the last test shows.
TEST_F(RecordsTest, ProportionRuleReadFailureRefusesThePost) {
  InsertRecord();
  Dtm->QryNmPelmoTIP_TERC->SetAsString("E");
  Dtm->QryNmPelmoPOR_DIST->SetAsFloat(100);
  // Closing first makes the next read connect again, now with a login to a database file that does
  // not exist.
  Frm->DCOMCnction->Close();
  Frm->DCOMCnction->SetLogin(TLoginInfo{"sqlite", "", Db.Dir + "/no-existe.db", kFixtureUser, kFixturePassword});
  EXPECT_THROW(TDtmNmPelmoAccess::ValidarDistProp(*Dtm), EDatabaseError);
  EXPECT_TRUE(Messages().empty());
}

// ---- the gauge's value -------------------------------------------------------------------

TEST_F(RecordsTest, GaugeRoundsWhatIsAlreadyDistributedHalfToEven) {
  const struct {
    const char* What;
    std::vector<TNcdisRow> Rows;
    const char* NroCont;
    int Expected;
  } cases[] = {
      {"99.5", {{99.5}}, "C-01", 100},
      {"100.5", {{100.5}}, "C-01", 100},
      {"0.5", {{0.5}}, "C-01", 0},
      {"1.5", {{1.5}}, "C-01", 2},
      {"150", {{150}}, "C-01", 150},
      {"beyond 16 bits", {{40000}}, "C-01", 32767},
      {"beyond 16 bits below", {{-40000}}, "C-01", -32768},
      {"at the edge", {{32767.4}}, "C-01", 32767},
      {"a sum of rows", {{40.25}, {20.5}}, "C-01", 61},
      {"nothing distributed", {}, "C-01", 0},
      {"only the record's contract", {{60, "C-01"}, {30, "C-02"}}, "C-02", 30},
      {"other codes and companies", {{60, "C-01", 21}, {60, "C-01", 20, 2}, {5}}, "C-01", 5},
  };
  {
    auto raw = Db.OpenRaw();
    // Here the numbers come straight from the counter; the Rmt and NullPor members of the rows are
    // not used.
    int rmt = 100;
    for (size_t i = 0; i < std::size(cases); ++i)
      for (const TNcdisRow& r : cases[i].Rows)
        InsertRow(*raw, "NM_NCDIS", {"COD_EMPR", "RMT_DIST", "COD_CONT", "COD_EMPL", "NRO_CONT", "POR_DIST"},
                  {r.Empr, rmt++, r.Cont, 8000.0 + static_cast<double>(i), r.NroCont, r.Por});
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.What);
    InsertRecord();
    // The record says company 2; the gauge reads the login's, company 1.
    Dtm->QryNmPelmoCOD_EMPR->SetAsInteger(2);
    Dtm->QryNmPelmoCOD_CONT->SetAsInteger(20);
    Dtm->QryNmPelmoCOD_EMPL->SetAsFloat(8000.0 + static_cast<double>(i));
    Dtm->QryNmPelmoNRO_CONT->SetAsString(c.NroCont);
    // A third party, to show the contrast with the rule: the gauge filters by contract whatever
    // the type, so the C-02 case gives 30 and not 90.
    Dtm->QryNmPelmoTIP_TERC->SetAsString("T");
    EXPECT_EQ(TDtmNmPelmoAccess::ValorDistProp(*Dtm), c.Expected);
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(RecordsTest, GaugeWithoutItsKeyFieldsOrServerGivesZero) {
  int reads = 0;
  // Counts attempts to open, since the event fires before the read and so also when the read then
  // fails. The tree binds nothing to this event, so no handler is displaced.
  Dtm->QryDistProp->BeforeOpen = [&reads](TDataSet*) { ++reads; };
  const auto fill = [this] {
    InsertRecord();
    Dtm->QryNmPelmoCOD_CONT->SetAsInteger(10);
    Dtm->QryNmPelmoCOD_EMPL->SetAsFloat(1001);
    Dtm->QryNmPelmoNRO_CONT->SetAsString("C-01");
  };
  fill();
  // The sum 75.5 lies halfway and goes to the even 76. This first call also leaves an open result
  // behind, which the next cases need.
  ASSERT_EQ(TDtmNmPelmoAccess::ValorDistProp(*Dtm), 76);  // 60 + 15.5 in the fixture
  ASSERT_EQ(reads, 1);

  // The three fields are cast to their common base so that the braced list has a single element
  // type.
  for (TField* missing : {static_cast<TField*>(Dtm->QryNmPelmoCOD_CONT), static_cast<TField*>(Dtm->QryNmPelmoCOD_EMPL),
                          static_cast<TField*>(Dtm->QryNmPelmoNRO_CONT)}) {
    SCOPED_TRACE(missing->FieldName());
    fill();
    missing->Clear();
    // With a key field null the gauge gives 0 without reading, although the dataset still holds
    // the 75.5 of the first call; returning that old sum would show another record's share.
    EXPECT_EQ(TDtmNmPelmoAccess::ValorDistProp(*Dtm), 0);
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(Dtm->QryDistProp->Active());  // left on the last sum
  }

  // The server cannot be reached: 0, and nobody is told.
  fill();
  Frm->DCOMCnction->Close();
  Frm->DCOMCnction->SetLogin(TLoginInfo{"sqlite", "", Db.Dir + "/no-existe.db", kFixtureUser, kFixturePassword});
  EXPECT_EQ(TDtmNmPelmoAccess::ValorDistProp(*Dtm), 0);
  // The second attempt proves that this 0 comes from a failed read and not from the shortcut for
  // missing keys.
  EXPECT_EQ(reads, 2);
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
