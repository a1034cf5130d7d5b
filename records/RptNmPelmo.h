#pragma once
// The script of the report frxRptNmPelmo: its procedures run before their bands print and set
// the script's variables that the bands' texts show.
#include "report/Report.h"

namespace RptNmPelmo {

// gStTipTerc: the person type of the group starting.
void GroupHeader1OnBeforePrint(TfrxComponent* Sender);
// gStNomCamp and gStValCamp: the record's dimension; gStNombreEmpl: the person's names;
// gStContrato: the contract number's caption, for employees only.
void MasterData1OnBeforePrint(TfrxComponent* Sender);

}  // namespace RptNmPelmo
