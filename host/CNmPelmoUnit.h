#pragma once
// Inside the module's entry unit: what the exports share, and what the tests reach in-process.
#include <string>

class TFrmNmPelmo;

// The main form, once the four objects exist; empty before the load and after the unload.
extern TFrmNmPelmo* gFrmPrincipal;

// Splits the extra parameter text (changed in place) into gSlParams and the filter passage.
void ProcesarParametros(std::string& text);
// Client version before the first ";", client date up to the next one.
void DividirVersionFecha(const std::string& param, std::string& version, std::string& fecha);
// Creates the data module, the general data module, the main form and the lookup dialog.
void CrearFormas();
