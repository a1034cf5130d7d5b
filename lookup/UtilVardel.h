#pragma once
// Switches chosen columns of a data grid between an editable and a read-only look.
#include <array>
#include <string>
#include <vector>

#include "rtl/Variants.h"

class TVardelDBgrid;

// [0]: whether pStValor is in pArValores (exact, case-sensitive); [1]: the position of its
// first entry, counted from 0. When not found [1] stays pVaPosicion, as the caller passed it.
std::array<Variant, 2> BuscarEnArreglo(const std::string& pStValor, const std::vector<std::string>& pArValores,
                                       const Variant& pVaPosicion = Variant());

// Makes the grid's columns of the named fields editable (clInfoBk) or read-only (clBtnFace);
// stops once as many columns were switched as there are names.
void ActivarColumnas(bool pBoActivar, const std::vector<std::string>& pArCampos, TVardelDBgrid* pGrid);
