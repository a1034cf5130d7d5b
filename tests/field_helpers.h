#pragma once
// Declares a field of a test dataset, as a form resource would.
#include <string>

#include "db/DataSet.h"
#include "db/Fields.h"

template <class T>
T* AddField(TComponent* owner, TDataSet* ds, const std::string& name, int size = 0,
            TFieldKind kind = TFieldKind::fkData) {
  auto* f = new T(owner);
  f->SetFieldName(name);
  if (size) f->SetSize(size);
  f->SetFieldKind(kind);
  f->SetDataSet(ds);
  return f;
}
