// The component tree of TDtmNmPelmo, as its form resource holds it.
#include <initializer_list>

#include "components/SDCOMConnection.h"
#include "records/DNmPelmo.h"
#include "records/RptNmPelmo.h"
#include "vcl/Fixups.h"

namespace {

// One query parameter as the tables below write it. The place in the braces matters more than the
// name: the first entry becomes Params()[0], the second Params()[1], and so on, so a new parameter
// in the middle shifts the later ones.
struct TParamDecl {
  const char* Name;
  TFieldType Type;
};

// The connection and the company list live on the screen, which is created after us.
constexpr const char* kScreen = "FrmNmPelmo";

// Builds one client dataset, owned by the data module, from a provider name, its SQL lines and its
// parameter list. Two empty lists give a dataset with neither text nor parameters, as for
// QryTemporal. The paramType argument applies to the whole list, so one query cannot mix
// directions through this helper.
SClientDataSet* NewQuery(TDtmNmPelmo* dm, const char* name, const char* provider,
                         std::initializer_list<const char*> sql, std::initializer_list<TParamDecl> params,
                         TParamType paramType = TParamType::ptInput) {
  auto* ds = new SClientDataSet(dm);
  // The name has to be set before the dataset's fields are made, because NewField reads it back as
  // the prefix of each field's name.
  ds->SetName(name);
  ds->SetProviderName(provider);
  ds->SetCompany(0);
  ds->SetSAuditFields(false);
  for (const char* line : sql) ds->SQL().Add(line);
  // The resource stores the parameters after the text: exactly these, in this order, since
  // ReConsultar passes its values by position.
  ds->Params().Clear();
  // Parameters are created by hand from the list, so adding a placeholder to a query's text also
  // means adding an entry, with its type, at the matching position.
  for (const TParamDecl& p : params) ds->Params().CreateParam(p.Type, p.Name, paramType);
  // The dataset has no remote server until this callback runs, so nothing may open it earlier. The
  // callback keeps the raw pointer ds, which must still be alive then. If the component found is
  // not an SDCOMConnection, the cast yields null and the server is set to null.
  AddFixup(dm, kScreen, "DCOMCnction",
           [ds](TComponent* c) { ds->SetRemoteServer(dynamic_cast<SDCOMConnection*>(c)); });
  return ds;
}

// Creates a persistent field and attaches it to the dataset. The component name is the dataset
// name plus the column name: QryNmPelmo with COD_EMPR gives QryNmPelmoCOD_EMPR, the same as the
// member that holds it. The owner is the dataset's owner, that is the data module, so these names
// must be unique across the whole module.
template <class F>
F* NewField(SClientDataSet* ds, const char* fieldName, const char* label = "", int size = 0,
            TFieldKind kind = TFieldKind::fkData) {
  auto* f = new F(ds->Owner());
  f->SetName(ds->Name() + fieldName);
  f->SetFieldName(fieldName);
  // Zero means the caller gave no size and the field class keeps its own, which is what the
  // numeric, date and blob fields rely on.
  if (size > 0) f->SetSize(size);
  if (*label) f->SetDisplayLabel(label);
  f->SetFieldKind(kind);
  // Attaching comes last so that the dataset receives a field whose name, size and kind are
  // already settled. The order of the NewField calls is thus also the order of the fields in the
  // dataset.
  f->SetDataSet(ds);
  return f;
}

// Text fields take the size ahead of the label, the reverse of NewField, since a string field
// needs its width while many here have no caption. The width should cover the column, or longer
// values do not fit.
TStringField* NewText(SClientDataSet* ds, const char* fieldName, int size, const char* label = "",
                      TFieldKind kind = TFieldKind::fkData) {
  return NewField<TStringField>(ds, fieldName, label, size, kind);
}

// Marks a column as part of the row's key for the provider: it is written on update, used in the
// WHERE clause and identifies the record. QryNmPelmo gives it to COD_EMPR, RMT_DIST and FEC_HIST,
// so the three together locate a row.
constexpr TProviderFlags kKeyFlags = pfInUpdate | pfInWhere | pfInKey;

}  // namespace

// The whole tree exists when the constructor returns, so an owner may use the dataset pointers at
// once, though the links to the screen are still waiting for their fixups.
TDtmNmPelmo::TDtmNmPelmo(TComponent* AOwner) : TDataModule(AOwner) { CreateComponents(); }

// Builds datasets first and the report last, since the report wraps three of the datasets. The
// members are plain pointers to components that the module owns, so nobody else should delete
// them.
void TDtmNmPelmo::CreateComponents() {
  SetName("DtmNmPelmo");
  // Only binds the handler. No dataset has been created at this line, so the event must not fire
  // before CreateComponents has finished.
  OnCreate = [this](TComponent* Sender) { DataModuleCreate(Sender); };

  constexpr auto SI = TFieldType::ftSmallint;
  constexpr auto I32 = TFieldType::ftInteger;
  // Employee and third-party codes travel as floating point, in parameters as well as fields. A
  // double holds whole numbers exactly up to 2^53, far past the range of a 32-bit integer; keep
  // both sides the same type when changing one.
  constexpr auto FL = TFieldType::ftFloat;
  constexpr auto ST = TFieldType::ftString;

  // ---- QryNmPelmo ----------------------------------------------------------------------
  QryNmPelmo = NewQuery(this, "QryNmPelmo", "DtsPNmPelmo", {"SELECT * FROM NM_PELMO"}, {});
  // Of all the datasets built here, only this one is given a main table.
  QryNmPelmo->SetSMainTable("NM_PELMO");
  QryNmPelmoACT_USUA = NewText(QryNmPelmo, "ACT_USUA", 8, "Usuario");
  QryNmPelmoACT_HORA = NewField<TDateTimeField>(QryNmPelmo, "ACT_HORA", "Fecha");
  QryNmPelmoACT_ESTA = NewText(QryNmPelmo, "ACT_ESTA", 1, "Operacion");
  QryNmPelmoCOD_EMPR = NewField<TSmallintField>(QryNmPelmo, "COD_EMPR", "Codigo Empresa");
  QryNmPelmoCOD_EMPR->SetProviderFlags(kKeyFlags);
  QryNmPelmoRMT_DIST = NewField<TIntegerField>(QryNmPelmo, "RMT_DIST", "Consecutivo");
  QryNmPelmoRMT_DIST->SetProviderFlags(kKeyFlags);
  QryNmPelmoCOD_CONT = NewField<TSmallintField>(QryNmPelmo, "COD_CONT", "Código de contabilización");
  QryNmPelmoCOD_EMPL = NewField<TFloatField>(QryNmPelmo, "COD_EMPL", "Codigo Empleado");
  QryNmPelmoNRO_CONT = NewText(QryNmPelmo, "NRO_CONT", 12, "Numero Contrato");
  QryNmPelmoTIP_TERC = NewText(QryNmPelmo, "TIP_TERC", 1, "Tipo Tercero");
  QryNmPelmoPOR_DIST = NewField<TFloatField>(QryNmPelmo, "POR_DIST", "Pendiente");
  QryNmPelmoFEC_HIST = NewField<TDateTimeField>(QryNmPelmo, "FEC_HIST", "Fecha Historico");
  QryNmPelmoFEC_HIST->SetProviderFlags(kKeyFlags);
  // Ten text columns of equal width hold the slot values. The names are not regular: slots 1 to 9
  // are VAL_CAM1 to VAL_CAM9, but slot 10 is VAL_CA10, which keeps eight characters. Code that
  // forms the name from the number must treat ten apart, since "VAL_CAM" plus 10 names no field.
  QryNmPelmoVAL_CAM1 = NewText(QryNmPelmo, "VAL_CAM1", 20);
  QryNmPelmoVAL_CAM2 = NewText(QryNmPelmo, "VAL_CAM2", 20);
  QryNmPelmoVAL_CAM3 = NewText(QryNmPelmo, "VAL_CAM3", 20);
  QryNmPelmoVAL_CAM4 = NewText(QryNmPelmo, "VAL_CAM4", 20);
  QryNmPelmoVAL_CAM5 = NewText(QryNmPelmo, "VAL_CAM5", 20);
  QryNmPelmoVAL_CAM6 = NewText(QryNmPelmo, "VAL_CAM6", 20);
  QryNmPelmoVAL_CAM7 = NewText(QryNmPelmo, "VAL_CAM7", 20);
  QryNmPelmoVAL_CAM8 = NewText(QryNmPelmo, "VAL_CAM8", 20);
  QryNmPelmoVAL_CAM9 = NewText(QryNmPelmo, "VAL_CAM9", 20);
  QryNmPelmoVAL_CA10 = NewText(QryNmPelmo, "VAL_CA10", 20);
  QryNmPelmoCOD_ARBO = NewField<TSmallintField>(QryNmPelmo, "COD_ARBO", "Arbol");
  QryNmPelmoDIS_FIJA = NewText(QryNmPelmo, "DIS_FIJA", 1, "Distribucion fija");
  QryNmPelmoFEC_INIC = NewField<TDateTimeField>(QryNmPelmo, "FEC_INIC", "Fecha Inicial");
  QryNmPelmoFEC_FINA = NewField<TDateTimeField>(QryNmPelmo, "FEC_FINA", "Fecha Final");

  constexpr auto LK = TFieldKind::fkLookup;
  constexpr auto CA = TFieldKind::fkCalculated;
  // A lookup field stores nothing in NM_PELMO: the row's COD_EMPR is searched among the COD_EMPR
  // values of the lookup dataset, and NOM_EMPR of the match is shown.
  QryNmPelmoDtfNmbEmpresa = NewText(QryNmPelmo, "DtfNmbEmpresa", 200, "Nombre Empresa", LK);
  QryNmPelmoDtfNmbEmpresa->SetKeyFields("COD_EMPR");
  QryNmPelmoDtfNmbEmpresa->SetLookupKeyFields("COD_EMPR");
  QryNmPelmoDtfNmbEmpresa->SetLookupResultField("NOM_EMPR");
  // The company list belongs to the screen, so the lookup stays without a dataset until the fixup
  // delivers one. The capture copies the field pointer itself, so the callback does not go through
  // the module's member.
  AddFixup(this, kScreen, "CdsGnEmpre", [f = QryNmPelmoDtfNmbEmpresa](TComponent* c) {
    f->SetLookupDataSet(dynamic_cast<TDataSet*>(c));
  });
  // From here on the fields are calculated: they have no column in the table and hold only what
  // the OnCalcFields handler puts in them. Their widths equal those of name fields in the queries
  // below, such as 90 for both DtfNmbCodCcos and nom_ccos, so widen the two together.
  QryNmPelmoDtfNmbContabiliz = NewText(QryNmPelmo, "DtfNmbContabiliz", 40, "Nombre Contabilización", CA);
  QryNmPelmoDtfNmbEmple = NewText(QryNmPelmo, "DtfNmbEmple", 25, "Nombres Empleado", CA);
  QryNmPelmoDtfApeEmpl = NewText(QryNmPelmo, "DtfApeEmpl", 25, "Apellidos Empleado", CA);
  QryNmPelmoDtfCodInte = NewText(QryNmPelmo, "DtfCodInte", 6, "Código Interno", CA);
  QryNmPelmoDtfNmbClaseNomina = NewText(QryNmPelmo, "DtfNmbClaseNomina", 40, "Clase Nomina", CA);
  QryNmPelmoDtfNmbGrupoPro = NewText(QryNmPelmo, "DtfNmbGrupoPro", 40, "Grupo Prototipo", CA);
  QryNmPelmoDtfNmbCodCcos = NewText(QryNmPelmo, "DtfNmbCodCcos", 90, "Nombre Centro de Costo", CA);
  QryNmPelmoDtfNmGastoCont = NewText(QryNmPelmo, "DtfNmGastoCont", 40, "Gasto Contable", CA);
  QryNmPelmoDtfNmbDependen = NewText(QryNmPelmo, "DtfNmbDependen", 40, "Dependencia", CA);
  QryNmPelmoDtfNmbUnidNegoc = NewText(QryNmPelmo, "DtfNmbUnidNegoc", 40, "Unidad de Negocio", CA);
  QryNmPelmoDtfNmbSucur = NewText(QryNmPelmo, "DtfNmbSucur", 40, "Nombre Sucursal", CA);
  QryNmPelmoDtfNmbAreas = NewText(QryNmPelmo, "DtfNmbAreas", 40, "Nombre Area", CA);
  QryNmPelmoDtfNmbProye = NewText(QryNmPelmo, "DtfNmbProye", 40, "Nombre Proyecto", CA);

  // After-scroll is bound by DataModuleCreate alone; before-post here and there.
  QryNmPelmo->OnNewRecord = [this](TDataSet* DataSet) { QryNmPelmoNewRecord(DataSet); };
  // Each handler is a thin lambda that forwards to a method of this module and captures this, so
  // the dataset must not raise events once the module is gone.
  QryNmPelmo->AfterInsert = [this](TDataSet* DataSet) { QryNmPelmoAfterInsert(DataSet); };
  QryNmPelmo->AfterEdit = [this](TDataSet* DataSet) { QryNmPelmoAfterEdit(DataSet); };
  QryNmPelmo->BeforePost = [this](TDataSet* DataSet) { QryNmPelmoBeforePost(DataSet); };
  QryNmPelmo->AfterCancel = [this](TDataSet* DataSet) { QryNmPelmoAfterCancel(DataSet); };
  QryNmPelmo->BeforeRefresh = [this](TDataSet* DataSet) { QryNmPelmoBeforeRefresh(DataSet); };
  QryNmPelmo->AfterOpen = [this](TDataSet* DataSet) { QryNmPelmoAfterOpen(DataSet); };
  // This event fires for each record as it is fetched, and again during edits, so work done in the
  // handler is multiplied by the number of rows. It may only set calculated fields, not move or
  // post this dataset.
  QryNmPelmo->OnCalcFields = [this](TDataSet* DataSet) { QryNmPelmoCalcFields(DataSet); };

  // ---- names and existence of the accounting code, person and contract ---------------
  QryNmNccon = NewQuery(this, "QryNmNccon", "DtsPNmNccon",
                        {"SELECT NOM_CONT, TIP_CONT",
                         "FROM NM_NCCON",
                         "WHERE COD_EMPR = :PCODEMPR AND",
                         "               COD_CONT = :PCODCONT"},
                        {{"PCODEMPR", SI}, {"PCODCONT", SI}});
  // Once a dataset has persistent fields, only those are visible. A column added to the SELECT
  // therefore stays unreachable until it also gets a NewField or NewText here, and a field whose
  // column leaves the SELECT makes the open fail.
  QryNmNcconNOM_CONT = NewText(QryNmNccon, "NOM_CONT", 40);
  QryNmNcconTIP_CONT = NewText(QryNmNccon, "TIP_CONT", 1);

  QryBiEmple = NewQuery(this, "QryBiEmple", "DtsPBiEmple",
                        {"select nom_empl, ape_empl, cod_inte",
                         "from bi_emple",
                         "where cod_empr = :codempr",
                         "  and cod_empl = :codempl"},
                        {{"codempr", SI}, {"codempl", FL}});
  QryBiEmplenom_empl = NewText(QryBiEmple, "nom_empl", 25);
  QryBiEmpleape_empl = NewText(QryBiEmple, "ape_empl", 25);
  QryBiEmplecod_inte = NewText(QryBiEmple, "cod_inte", 6);

  QryGnTerce = NewQuery(this, "QryGnTerce", "DtsPGnTerce",
                        {"select cod_terc, nom_terc, ape_terc",
                         "from gn_terce",
                         "where cod_empr = :codempr",
                         "  and cod_terc = :codterc"},
                        {{"codempr", SI}, {"codterc", FL}});
  QryGnTercecod_terc = NewField<TFloatField>(QryGnTerce, "cod_terc");
  QryGnTercenom_terc = NewText(QryGnTerce, "nom_terc", 40);
  QryGnTerceape_terc = NewText(QryGnTerce, "ape_terc", 40);

  QryNmContr = NewQuery(this, "QryNmContr", "DtsPNmContr",
                        {"select cod_empl, nro_cont, cod_arbo, rmt_nive, ide_arbo, cod_tnom,",
                         "cod_gpro, cod_ccos",
                         "from nm_contr",
                         "where cod_empr = :codempr and",
                         "           cod_empl = :codempl and",
                         "           nro_cont = :nrocont"},
                        {{"codempr", SI}, {"codempl", FL}, {"nrocont", ST}});
  // The contract's cod_arbo, rmt_nive and ide_arbo match in type the tree parameters of
  // QryDepenEmpl, but the order differs: that query takes cod_arbo, then ide_arbo, then rmt_aniv.
  // Passing them by position in the order selected here would swap the last two.
  QryNmContrcod_empl = NewField<TFloatField>(QryNmContr, "cod_empl");
  QryNmContrnro_cont = NewText(QryNmContr, "nro_cont", 12);
  QryNmContrcod_arbo = NewField<TSmallintField>(QryNmContr, "cod_arbo");
  QryNmContrrmt_nive = NewField<TIntegerField>(QryNmContr, "rmt_nive");
  QryNmContride_arbo = NewText(QryNmContr, "ide_arbo", 2);
  QryNmContrcod_tnom = NewField<TSmallintField>(QryNmContr, "cod_tnom");
  QryNmContrcod_gpro = NewField<TSmallintField>(QryNmContr, "cod_gpro");
  QryNmContrcod_ccos = NewField<TSmallintField>(QryNmContr, "cod_ccos");

  // Only whether it answers a row counts.
  QryExisDepen = NewQuery(this, "QryExisDepen", "DtsPExisDepen",
                          {"SELECT COD_CAMP FROM NM_NCCDI",
                           "WHERE COD_EMPR = :PCODEMPR AND",
                           "               COD_CAMP = 'RMT_NIVE' AND",
                           "               COD_CONT = :PCODCONT"},
                          {{"PCODEMPR", SI}, {"PCODCONT", SI}});

  // Finds the name of a tree node in two steps: rmt_aniv picks the row in gn_anive, and its
  // company, tree, level number and level code lead to the name in gn_nivel. All five join columns
  // are needed; dropping one would let nodes of other trees or levels match.
  QryDepenEmpl = NewQuery(this, "QryDepenEmpl", "DtsPDepenEmpl",
                          {"select nom_nive",
                           "from gn_anive, gn_nivel",
                           "where gn_anive.cod_empr = gn_nivel.cod_empr and",
                           "           gn_anive.cod_arbo = gn_nivel.cod_arbo and",
                           "           gn_anive.ide_arbo = gn_nivel.ide_arbo and",
                           "           gn_anive.num_nive = gn_nivel.num_nive and",
                           "           gn_anive.cod_nive = gn_nivel.cod_nive and",
                           "           gn_anive.cod_empr = :pcodempr and",
                           "           gn_anive.cod_arbo = :cod_arbo and",
                           "           gn_anive.ide_arbo = :ide_arbo and",
                           "           gn_anive.rmt_aniv = :rmt_aniv"},
                          {{"pcodempr", SI}, {"cod_arbo", SI}, {"ide_arbo", ST}, {"rmt_aniv", I32}});
  QryDepenEmplnom_nive = NewText(QryDepenEmpl, "nom_nive", 40);

  // ---- names of slot values, one dataset per kind ------------------------------------
  QryTnomi = NewQuery(this, "QryTnomi", "DtsPTnomi",
                      {"select nom_tnom ",
                       "from nm_tnomi",
                       "where cod_empr = :pcodempr and",
                       "           cod_tnom = :pcodtnom"},
                      {{"pcodempr", SI}, {"pcodtnom", SI}});
  QryTnominom_tnom = NewText(QryTnomi, "nom_tnom", 40);

  QryNmGprot = NewQuery(this, "QryNmGprot", "DtsPNmGprot",
                        {"select nom_gpro",
                         "from nm_gprot",
                         "where cod_empr = :pcodempr and",
                         "           cod_gpro = :pcodgpro"},
                        {{"pcodempr", SI}, {"pcodgpro", SI}});
  QryNmGprotnom_gpro = NewText(QryNmGprot, "nom_gpro", 40);

  // The cost centre name is the widest of these, 90 characters against 40 for its neighbours.
  QryGnCcost = NewQuery(this, "QryGnCcost", "DtsPGnCcost",
                        {"select nom_ccos",
                         "from gn_ccost",
                         "where cod_empr = :codempr and",
                         "           cod_ccos = :codccos"},
                        {{"codempr", SI}, {"codccos", SI}});
  QryGnCcostnom_ccos = NewText(QryGnCcost, "nom_ccos", 90);

  QryNmGacon = NewQuery(this, "QryNmGacon", "DtsPNmGacon",
                        {"select nom_gast",
                         "from nm_gacon",
                         "where cod_empr = :pcodempr and",
                         "           cod_gast = :pcodgast"},
                        {{"pcodempr", SI}, {"pcodgast", SI}});
  QryNmGaconnom_gast = NewText(QryNmGacon, "nom_gast", 40);

  // Resembles QryDepenEmpl but needs less: the tree type is fixed to 'BI' and cod_arbo is part of
  // the answer instead of a condition, so company and rmt_aniv are enough. Nothing is selected
  // from gn_arbol; joining it keeps only nodes whose tree has a row there.
  QryDependencia = NewQuery(this, "QryDependencia", "DtsPDependencia",
                            {"select a.cod_arbo, b.nom_nive",
                             "from gn_anive a, gn_nivel b, gn_arbol c",
                             "where a.cod_empr = b.cod_empr and",
                             "           a.cod_arbo = b.cod_arbo and",
                             "           a.ide_arbo = b.ide_arbo and",
                             "           a.num_nive = b.num_nive and",
                             "           a.cod_nive = b.cod_nive and",
                             "           a.cod_empr = c.cod_empr and",
                             "           a.cod_arbo = c.cod_arbo and",
                             "           a.ide_arbo = c.ide_arbo and",
                             "           a.ide_arbo = 'BI' and",
                             "           a.cod_empr = :pcodempr  and",
                             "           a.rmt_aniv = :prmtaniv"},
                            {{"pcodempr", SI}, {"prmtaniv", I32}});
  // Tells the caller which tree the node was found in, as that is not known beforehand.
  QryDependenciacod_arbo = NewField<TSmallintField>(QryDependencia, "cod_arbo");
  QryDependencianom_nive = NewText(QryDependencia, "nom_nive", 40);

  QryNmUnest = NewQuery(this, "QryNmUnest", "DtsPNmUnest",
                        {"select nom_unes",
                         "from nm_unest",
                         "where cod_empr = :pcodempr and",
                         "           cod_unes = :pcodunes"},
                        {{"pcodempr", SI}, {"pcodunes", SI}});
  QryNmUnestnom_unes = NewText(QryNmUnest, "nom_unes", 40);

  // Branch, area and project: one tree table, told apart by the tree type.
  QryIcArbSu = NewQuery(this, "QryIcArbSu", "DtsPIcArbSu",
                        {"SELECT ARB_NOMB",
                         "FROM IC_ARBOL",
                         "WHERE EMP_CODI = :CODEMPR AND",
                         "              TAR_CODI = 2 AND",
                         "               ARB_CODI = :ARBCODI"},
                        {{"CODEMPR", SI}, {"ARBCODI", ST}});
  // The code is compared as text, unlike the numeric codes of the other slot kinds, so its
  // parameter is a string in all three tree queries.
  QryIcArbSuARB_NOMB = NewText(QryIcArbSu, "ARB_NOMB", 40);

  // The text differs from QryIcArbSu only in TAR_CODI, 1 here and 2 there. The same ARBCODI value
  // therefore asks for a different row in each query, and a fix to one text usually belongs in all
  // three.
  QryIcArbAr = NewQuery(this, "QryIcArbAr", "DtsPIcArbAr",
                        {"SELECT ARB_NOMB",
                         "FROM IC_ARBOL",
                         "WHERE EMP_CODI = :CODEMPR AND",
                         "               TAR_CODI = 1 AND",
                         "               ARB_CODI = :ARBCODI"},
                        {{"CODEMPR", SI}, {"ARBCODI", ST}});
  QryIcArbArARB_NOMB = NewText(QryIcArbAr, "ARB_NOMB", 40);

  QryIcArbPr = NewQuery(this, "QryIcArbPr", "DtsPIcArbPr",
                        {"SELECT ARB_NOMB",
                         "FROM IC_ARBOL",
                         "WHERE EMP_CODI = :CODEMPR AND",
                         "               TAR_CODI = 4 AND",
                         "               ARB_CODI = :ARBCODI"},
                        {{"CODEMPR", SI}, {"ARBCODI", ST}});
  QryIcArbPrARB_NOMB = NewText(QryIcArbPr, "ARB_NOMB", 40);

  // ---- slot layout, numbering, proportions ---------------------------------------------
  QryNmNccdi = NewQuery(this, "QryNmNccdi", "DtsPNmNccdi",
                        {"SELECT COD_CAMP FROM NM_NCCDI",
                         "WHERE COD_EMPR = :PCODEMPR AND",
                         "               COD_CONT = :PCODCONT",
                         "ORDER BY SEC_CAMP "},
                        {{"PCODEMPR", SI}, {"PCODCONT", SI}});
  // ORDER BY SEC_CAMP matters, because SQL promises no row order without it and a slot layout is
  // meaningless if its rows move about. Eight characters are enough for a column name such as
  // RMT_NIVE, the value QryExisDepen tests for.
  QryNmNccdiCOD_CAMP = NewText(QryNmNccdi, "COD_CAMP", 8);

  // Fields from the answer: the numbering reads RMT_DIST by name.
  QryRmt = NewQuery(this, "QryRmt", "DtsPRmt",
                    {"SELECT MAX(RMT_DIST) AS RMT_DIST",
                     "  FROM NM_PELMO",
                     " WHERE COD_EMPR = :PSMCOD_EMPR"},
                    {{"PSMCOD_EMPR", SI}});

  // Adds up the shares stored in NM_NCDIS for one company, accounting code, employee and contract.
  // An aggregate without GROUP BY answers one row even when nothing matches, and the sum is then
  // null, so test the field for null, not the dataset for emptiness. The same holds for the MAX in
  // QryRmt before a company has its first row.
  QryDistProp = NewQuery(this, "QryDistProp", "DtsPDistProp",
                         {"SELECT",
                          "  sum(a.POR_DIST) as POR_DIST",
                          "FROM NM_NCDIS a",
                          "WHERE",
                          "  a.COD_EMPR = :cod_empr",
                          "  and a.COD_CONT = :cod_cont",
                          "  and a.COD_EMPL = :cod_empl",
                          "  and a.NRO_CONT = :nro_cont"},
                         {{"cod_empr", SI}, {"cod_cont", SI}, {"cod_empl", FL}, {"nro_cont", ST}},
                         TParamType::ptUnknown);
  // The parameters are declared with an unknown direction and start with a value each. The indexes
  // follow the list above: 0 is cod_empr, 1 cod_cont, 2 cod_empl and 3 nro_cont, the last a string
  // to suit its type. Reordering the list means reordering these lines.
  QryDistProp->Params()[0].SetValue(Variant(0));
  QryDistProp->Params()[1].SetValue(Variant(0));
  QryDistProp->Params()[2].SetValue(Variant(0));
  QryDistProp->Params()[3].SetValue(Variant(std::string()));
  QryDistPropPOR_DIST = NewField<TFloatField>(QryDistProp, "POR_DIST");

  // The proportion rule writes its text and parameters before each read.
  QryTemporal = NewQuery(this, "QryTemporal", "DtsPTemporal", {}, {});

  // ---- read by the screen --------------------------------------------------------------
  QryNmParic = NewQuery(this, "QryNmParic", "DtsPNmParic",
                        {"SELECT COD_EMPR, DIS_CCOS, VDS_PRNO",
                         "FROM NM_PARIC",
                         "WHERE COD_EMPR = :CODEMPR"},
                        {{"CODEMPR", SI}});
  QryNmParicCOD_EMPR = NewField<TSmallintField>(QryNmParic, "COD_EMPR");
  QryNmParicDIS_CCOS = NewText(QryNmParic, "DIS_CCOS", 1);
  QryNmParicVDS_PRNO = NewText(QryNmParic, "VDS_PRNO", 1);

  QryTipCont = NewQuery(this, "QryTipCont", "DtsPTipCont",
                        {"SELECT TIP_CONT",
                         "  FROM NM_NCCON",
                         " WHERE COD_EMPR = :PSMCOD_EMPR",
                         "   AND COD_CONT = :PSMCOD_CONT"},
                        {{"PSMCOD_EMPR", SI}, {"PSMCOD_CONT", SI}});
  // Same table and key as QryNmNccon, but in a dataset of its own, so reopening one with another
  // code leaves the parameters and current row of the other untouched.
  QryTipContTIP_CONT = NewText(QryTipCont, "TIP_CONT", 1);

  // The provider holds the query; only the parameter goes from here.
  QryGnEmpre = NewQuery(this, "QryGnEmpre", "DtsGnEmpre", {}, {{"PSM_COD_EMPR", SI}});
  // These fields have to agree with the columns that the provider's query returns, as there is no
  // text here to compare them with.
  QryGnEmpreCOD_EMPR = NewField<TSmallintField>(QryGnEmpre, "COD_EMPR");
  QryGnEmpreCOD_EMPR->SetRequired(true);
  QryGnEmpreINI_EMPR = NewText(QryGnEmpre, "INI_EMPR", 10);
  QryGnEmpreINI_EMPR->SetRequired(true);
  QryGnEmpreNOM_EMPR = NewText(QryGnEmpre, "NOM_EMPR", 80);
  QryGnEmpreNOM_EMPR->SetRequired(true);
  // The report's logo picture reads this field by its name, BMP_REPO, so renaming it also means
  // changing DataField there.
  QryGnEmpreBMP_REPO = NewField<TBlobField>(QryGnEmpre, "BMP_REPO");
  QryGnEmpreNIT_EMPR = NewField<TFloatField>(QryGnEmpre, "NIT_EMPR");
  QryGnEmpreNIT_EMPR->SetRequired(true);
  QryGnEmprePAI_EMPR = NewField<TSmallintField>(QryGnEmpre, "PAI_EMPR");

  // Must stay after the datasets: the report components take the pointers QryGnEmpre, QryNmPelmo
  // and QryNmNccdi as they are at this moment.
  CreateReportComponents();
}

// ---- the report frxRptNmPelmo ------------------------------------------------------------

namespace {

// Adds a band to the page. The name is more than a label, since expressions can refer to it, as
// COUNT(MasterData1) does. Heights and positions are in millimetres, like the paper size.
TfrxBand* NewBand(TfrxReportPage* page, TfrxBandKind kind, const char* name, double height) {
  auto* b = new TfrxBand(page, kind);
  b->SetName(name);
  b->Height = height;
  return b;
}

// A black Arial text of the given size and style.
TfrxMemoView* NewMemo(TfrxBand* band, const char* name, double left, double top, double width, double height,
                      int points, TFontStyles style, const char* text) {
  // The band is the memo's parent, so left and top count from the band's corner, not from the
  // page's.
  auto* m = new TfrxMemoView(band);
  m->SetName(name);
  m->SetBounds(left, top, width, height);
  m->Font.SetName("Arial");
  m->Font.SetSize(points);
  m->Font.SetStyle(style);
  m->Font.SetColor(clBlack);
  // The text is a template: parts in square brackets are evaluated each time the band prints, and
  // the rest is printed as it stands.
  m->Text = text;
  return m;
}

}  // namespace

// Wraps the datasets for the report, then sets up the PDF export, the report's events and
// variables, and finally the page with its bands. The wrappers come first because the report
// registers them and the bands refer to them.
void TDtmNmPelmo::CreateReportComponents() {
  frxDBGnEmpre = new TfrxDBDataset(this);
  frxDBGnEmpre->SetName("frxDBGnEmpre");
  // Report expressions find a dataset by UserName, not by component name: [QryGnEmpre."NOM_EMPR"]
  // works through this string. Changing it breaks the memos that use it without any compile error.
  frxDBGnEmpre->UserName = "QryGnEmpre";
  frxDBGnEmpre->SetDataSet(QryGnEmpre);
  frxDBNmPelmo = new TfrxDBDataset(this);
  frxDBNmPelmo->SetName("frxDBNmPelmo");
  frxDBNmPelmo->UserName = "QryNmPelmo";
  frxDBNmPelmo->SetDataSet(QryNmPelmo);
  frxDBNmNccdi = new TfrxDBDataset(this);
  frxDBNmNccdi->SetName("frxDBNmNccdi");
  frxDBNmNccdi->UserName = "QryNmNccdi";
  frxDBNmNccdi->SetDataSet(QryNmNccdi);

  frxPDFExport1 = new TfrxPDFExport(this);
  frxPDFExport1->SetName("frxPDFExport1");
  frxPDFExport1->Quality = 95;
  frxPDFExport1->HTMLTags = true;
  frxPDFExport1->Outline = false;
  frxPDFExport1->Background = false;
  frxPDFExport1->PrintOptimized = false;
  frxPDFExport1->Transparency = false;
  frxPDFExport1->PDFA = false;
  // Finished pages are kept in a temporary file during the export instead of in memory, which
  // matters for long reports.
  frxPDFExport1->UseFileCache = true;
  frxPDFExport1->ShowProgress = true;
  // An existing file of the same name is replaced without asking the user.
  frxPDFExport1->OverwritePrompt = false;
  frxPDFExport1->Author = "CNmPelmo";
  frxPDFExport1->Subject = "CNmPelmo PDF export";
  frxPDFExport1->ProtectionFlags = ePrint | eModify | eCopy | eAnnot;
  frxPDFExport1->HideToolbar = false;
  frxPDFExport1->HideMenubar = false;
  frxPDFExport1->HideWindowUI = false;
  frxPDFExport1->FitWindow = false;
  frxPDFExport1->CenterWindow = false;
  frxPDFExport1->PrintScaling = false;

  frxRptNmPelmo = new TfrxReport(this);
  TfrxReport* r = frxRptNmPelmo;
  r->SetName("frxRptNmPelmo");
  // The preview is for reading only: editing is off, and the button set below has no edit button
  // either.
  r->PreviewOptions.AllowEdit = false;
  r->PreviewOptions.Zoom = 1.0;
  r->PreviewOptions.Buttons = pbPrint | pbLoad | pbSave | pbExport | pbZoom | pbFind | pbOutline | pbPageSetup |
                              pbTools | pbNavigator | pbExportQuick;
  r->PrintOptions.Printer = "Por defecto";
  // The report calls this for names it cannot resolve itself, and the answer goes back through the
  // Value reference. The variables declared below, such as gStNomProg in the page footer, get
  // their contents this way.
  r->OnGetValue = [this](const std::string& VarName, Variant& Value) { frxRptNmPelmoGetValue(VarName, Value); };
  r->OnUserFunction = [this](const std::string& MethodName, std::vector<Variant>& Params) {
    return frxRptNmPelmoUserFunction(MethodName, Params);
  };
  // Only datasets added here can be used in the report's expressions, so a new wrapper needs its
  // own AddDataSet call.
  r->AddDataSet(frxDBGnEmpre);
  r->AddDataSet(frxDBNmPelmo);
  r->AddDataSet(frxDBNmNccdi);

  // Declared without values: the data module answers them.
  r->Variables.AddCategory(" Globales");
  r->Variables.Add("gStCodUsua");
  r->Variables.Add("gStDateFormat");
  r->Variables.Add("gStNomProg");
  r->Variables.AddCategory(" Reporte");
  r->Variables.Add("gSmCodEmpr");

  // These five are seeded as strings so that the memos naming them always find a variable.
  // gStTipTerc is printed by the group header and the other four by the master band, so each must
  // be set before its band's memos are evaluated.
  for (const char* v : {"gStTipTerc", "gStNomCamp", "gStValCamp", "gStNombreEmpl", "gStContrato"})
    r->ScriptVariables[v] = Variant("");

  auto* page = new TfrxReportPage(r);
  page->SetName("Page1");
  // Letter paper in millimetres. With margins of 10 on every side, 195.9 by 259.4 remain. Header,
  // column header and footer take 25 + 3 + 4, a group header 5, so 222.4 is left and six master
  // bands of 37 (222) fit, provided the header does not grow.
  page->PaperWidth = 215.9;
  page->PaperHeight = 279.4;
  page->Orientation = TfrxOrientation::poPortrait;
  page->LeftMargin = page->RightMargin = page->TopMargin = page->BottomMargin = 10;

  constexpr TFontStyles B = fsBold;

  TfrxBand* header = NewBand(page, TfrxBandKind::PageHeader, "PageHeader1", 25);
  // Lets the header grow when a memo inside needs more height, for instance a company name that
  // wraps onto a second line.
  header->Stretched = true;
  auto* logo = new TfrxPictureView(header);
  logo->SetName("PicBmpRepo");
  logo->SetBounds(0, 0, 40, 25);
  logo->DataSet = frxDBGnEmpre;
  logo->DataField = "BMP_REPO";
  logo->Center = true;
  // Starts at 40, where the logo ends. It may stretch downwards, and the memos below with
  // smWhenOverlapped move only if it reaches them.
  NewMemo(header, "MemNomEmpr", 40, 0, 120, 5, 10, B, "[QryGnEmpre.\"NOM_EMPR\"]")->StretchMode =
      TfrxStretchMode::smMaxHeight;
  NewMemo(header, "MemNitEmpr", 110, 8, 50, 4, 8, B, "NIT: [QryGnEmpre.\"NIT_EMPR\"]")->ShiftMode =
      TfrxShiftMode::smWhenOverlapped;
  TfrxMemoView* titulo = NewMemo(header, "MemTitulo", 40, 11.97, 120, 4, 8, B, "NOMINA - Distribución Interfaz Contable");
  titulo->StretchMode = TfrxStretchMode::smMaxHeight;
  titulo->ShiftMode = TfrxShiftMode::smWhenOverlapped;
  NewMemo(header, "MemPagina", 170, 8, 26, 4, 6, B, "Página: [PAGE#]")->VAlign = TfrxVAlign::vaCenter;
  NewMemo(header, "MemFecha", 170, 12, 26, 4, 6, B, "Fecha: [DATE]")->VAlign = TfrxVAlign::vaCenter;
  NewMemo(header, "MemHora", 170, 16, 26, 4, 6, B, "Hora: [TIME]")->VAlign = TfrxVAlign::vaCenter;

  TfrxBand* columns = NewBand(page, TfrxBandKind::ColumnHeader, "ColumnHeader1", 3);
  auto* line = new TfrxLineView(columns);
  line->SetName("LinColumnas");
  // Zero height makes the line horizontal. The width is read once, here, so paper size and margins
  // must already be set.
  line->SetBounds(0, 1, page->BandWidth(), 0);
  line->FrameWidth = 2;
  line->Color = clBlack;

  TfrxBand* group = NewBand(page, TfrxBandKind::GroupHeader, "GroupHeader1", 5);
  // A new group starts whenever the value differs from that of the previous record, with no
  // sorting by the report. Rows arriving as A, B, A would print three headers, so the dataset
  // should be ordered by TIP_TERC before printing.
  group->Condition = "QryNmPelmo.\"TIP_TERC\"";
  // Runs before the band's memos are evaluated, which is the moment to fill the variable shown in
  // this header.
  group->OnBeforePrint = RptNmPelmo::GroupHeader1OnBeforePrint;
  NewMemo(group, "MemTipoTercero", 1, 0, 25, 4, 8, B, "Tipo de Tercero:");
  NewMemo(group, "MemTipTerc", 27, 0, 25, 4, 8, B, "[gStTipTerc]");

  TfrxBand* master = NewBand(page, TfrxBandKind::MasterData, "MasterData1", 37);
  // The band prints once per record of QryNmPelmo. Printing moves the cursor of that same dataset,
  // so its scroll events fire along the way.
  master->DataSet = frxDBNmPelmo;
  master->OnBeforePrint = RptNmPelmo::MasterData1OnBeforePrint;
  // The memos form three rows, at tops 1, 6 and 11, each 4 high. The first row is packed across
  // the page and ends at 163 + 32 = 195, inside the 195.9 available, so widening one memo means
  // narrowing another.
  NewMemo(master, "MemIdentificacion", 1, 1, 21, 4, 8, B, "Identificación:");
  NewMemo(master, "MemCodEmpl", 23, 1, 17, 4, 8, 0, "[QryNmPelmo.\"COD_EMPL\"]");
  NewMemo(master, "MemNombreEmpl", 41, 1, 58, 4, 8, 0, "[gStNombreEmpl]");
  NewMemo(master, "MemContrato", 100, 1, 25, 4, 8, B, "[gStContrato]");
  NewMemo(master, "MemNroCont", 126, 1, 6, 4, 8, 0, "[QryNmPelmo.\"NRO_CONT\"]");
  NewMemo(master, "MemContabilizacion", 133, 1, 23, 4, 8, B, "Contabilización:");
  NewMemo(master, "MemCodCont", 156, 1, 6, 4, 8, 0, "[QryNmPelmo.\"COD_CONT\"]");
  // A calculated field, so it prints what the OnCalcFields handler set for the record being
  // printed.
  NewMemo(master, "MemNmbContabiliz", 163, 1, 32, 4, 8, 0, "[QryNmPelmo.\"DtfNmbContabiliz\"]");
  NewMemo(master, "MemNomCamp", 1, 6, 25, 4, 8, B, "[gStNomCamp]");
  NewMemo(master, "MemValCamp", 27, 6, 72, 4, 8, 0, "[gStValCamp]");
  NewMemo(master, "MemDistribucionFija", 1, 11, 25, 4, 8, B, "Distribución fija: ");
  NewMemo(master, "MemDisFija", 27, 11, 25, 4, 8, 0, "[QryNmPelmo.\"DIS_FIJA\"]");

  // Holds no memos; it only leaves a gap of one millimetre after each group.
  NewBand(page, TfrxBandKind::GroupFooter, "GroupFooter1", 1);

  TfrxBand* summary = NewBand(page, TfrxBandKind::ReportSummary, "ReportSummary1", 10);
  NewMemo(summary, "MemRegistros", 135, 3, 43, 4, 8, 0, "Número de Registros de Detalle:");
  // Counts the printed master bands by the band's name. Standing in the report summary, it gives
  // the total over all groups, not that of the last one.
  NewMemo(summary, "MemCuenta", 179, 3, 14, 4, 8, 0, "[COUNT(MasterData1)]");

  TfrxBand* footer = NewBand(page, TfrxBandKind::PageFooter, "PageFooter1", 4);
  // Right-aligned inside its 40 millimetres, so the program name ends at the same place whatever
  // its length.
  NewMemo(footer, "MemPrograma", 0, 0, 40, 4, 8, 0, "Vardel: [gStNomProg]")->HAlign = TfrxHAlign::haRight;
  NewMemo(footer, "MemUsuario", 60, 0, 50, 4, 8, 0, "Usuario: [gStCodUsua]");
  NewMemo(footer, "MemCredito", 110, 0, 50, 4, 8, 0, "Nómina y Gestión Humana");
  NewMemo(footer, "MemCreditoModulo", 160, 0, 36, 4, 8, fsItalic, "Distribución Contable");
}
