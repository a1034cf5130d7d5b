#include "records/RptNmPelmo.h"

#include <string>

namespace RptNmPelmo {

namespace {

struct TClaseCampo {
  const char* CodCamp;
  const char* Titulo;
  const char* Campo;  // the record's name of the slot value; none for the labour type
};

// The report's own captions: the screen's, but for the labour type, which shows no value.
constexpr TClaseCampo kClases[] = {
    {"COD_TNOM", "Clase de Nómina", "DtfNmbClaseNomina"},
    {"COD_GPRO", "Grupo de Prototipos", "DtfNmbGrupoPro"},
    {"COD_CCOS", "Centro de Costo", "DtfNmbCodCcos"},
    {"COD_GAST", "Gasto Contable", "DtfNmGastoCont"},
    {"RMT_NIVE", "Dependencia", "DtfNmbDependen"},
    {"COD_UNID", "Unidad de Negocio", "DtfNmbUnidNegoc"},
    {"ARB_SUCU", "Sucursal", "DtfNmbSucur"},
    {"ARB_AREA", "Area", "DtfNmbAreas"},
    {"ARB_PROY", "Proyecto", "DtfNmbProye"},
    {"TIP_MANO", "Tipo Mano de Obra", nullptr},
};

std::string Campo(TfrxReport* Report, const std::string& campo) {
  return Report->Calc("QryNmPelmo.\"" + campo + "\"").AsString();
}

}  // namespace

void GroupHeader1OnBeforePrint(TfrxComponent* Sender) {
  TfrxReport* Report = Sender->Report();
  Report->ScriptVariables["gStTipTerc"] = Variant("");
  Report->ScriptVariables["gStTipTerc"] = Variant(Campo(Report, "TIP_TERC") == "E" ? "Empleado" : "Tercero");
}

void MasterData1OnBeforePrint(TfrxComponent* Sender) {
  TfrxReport* Report = Sender->Report();
  Report->ScriptVariables["gStNomCamp"] = Variant("");
  Report->ScriptVariables["gStValCamp"] = Variant("");
  // The slot-kind dataset is read where the screen's slot layout left it: never moved here.
  const std::string codCamp = Report->Calc("QryNmNccdi.\"COD_CAMP\"").AsString();
  for (const TClaseCampo& c : kClases)
    if (codCamp == c.CodCamp) {
      Report->ScriptVariables["gStNomCamp"] = Variant(c.Titulo);
      if (c.Campo) Report->ScriptVariables["gStValCamp"] = Variant(Campo(Report, c.Campo));
      break;
    }
  Report->ScriptVariables["gStNombreEmpl"] =
      Variant(Trim(Campo(Report, "DtfNmbEmple")) + " " + Trim(Campo(Report, "DtfApeEmpl")));
  Report->ScriptVariables["gStContrato"] = Variant(Campo(Report, "TIP_TERC") == "E" ? "Nro. Contrato:" : "");
}

}  // namespace RptNmPelmo
